#pragma once
// The printers' files in the state directory: device<N>.json (the state) and
// the paper tape, tape<N>.txt (Windows-1251) and tape<N>.utf8.txt. They are
// written so that a process killed at any moment leaves them agreeing: a
// call's tape lines are appended first, then the state that counts them
// replaces the old state in one step, and loading cuts off any tape the state
// does not count. A call is then on disk in both or in neither.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "printer.h"
#include "state_file.h"

namespace qel::emulator {

class DeviceFiles {
 public:
  // Empty: nothing is kept on disk. The directory must exist.
  void SetDirectory(const std::string& directory) {
    directory_ = directory;
    writers_.clear();
  }
  bool Enabled() const { return !directory_.empty(); }

  // Fills `state` from the device's saved state and cuts its tapes back to
  // what that state counts. No state saved: `state` is left as it is and the
  // tapes are emptied (nothing printed was ever saved). An unreadable state
  // leaves `state` and the tapes as they are.
  void Load(int device, PrinterState* state);
  // Appends the lines one call printed, then saves the state counting them.
  // `tears` are the indexes of the tear lines among them.
  void Save(int device, PrinterState& state, const std::vector<std::string>& cp1251Lines,
            const std::vector<std::string>& utf8Lines, const std::vector<size_t>& tears);
  // Removes the state and tape files of every device.
  void RemoveAll();

  // A power cut for tests: `writes` more file writes reach the disk, the
  // next one only in part (half its bytes; a rename not at all), and none
  // after it until the power is restored.
  void CutPowerAfterWrites(int writes);
  void RestorePower();

 private:
  std::filesystem::path StateFile(int device) const;
  std::filesystem::path TapeFile(int device, bool utf8) const;
  // How many of `size` bytes the power lets through.
  size_t Through(size_t size);
  // Appends the lines to a tape file; returns the file's length after it.
  int64_t Append(const std::filesystem::path& path, const std::vector<std::string>& lines);
  void WriteState(int device, const PrinterState& state);

  std::string directory_;
  std::map<int, StateWriter> writers_;  // per device, from its last load on
  int writesBeforeCut_ = -1;  // -1: no cut coming
  bool powerOff_ = false;
};

}  // namespace qel::emulator
