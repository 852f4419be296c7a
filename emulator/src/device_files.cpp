/*
 * Keeps the printers' states and paper tapes on disk so that loading can bring them back into
 * agreement after an interrupted save. Loading reads the state and trims the tapes to the lengths
 * in it; saving appends the tape lines, puts the new lengths into the state and then replaces the
 * state file. Appends, the temporary state file and its rename first ask Through, which plays the
 * power cut. The class takes no lock, so its caller must keep calls apart.
 */
#include "device_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "file_steps.h"

namespace qel::emulator {
namespace {

namespace fs = std::filesystem;

// An error counts as length 0, so a tape that does not exist yet reads as empty and its tear
// offsets start from 0.
int64_t FileLength(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// Cuts a tape back to the length a state counts; -1 (not known) keeps it.
void CutTape(const fs::path& path, int64_t length) {
  if (length < 0) return;
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  // Only shortens: a tape already below the counted length is left as it is.
  if (FileLength(path) > length) CutFileTo(path, static_cast<uint64_t>(length));
}

}  // namespace

fs::path DeviceFiles::StateFile(int device) const {
  return fs::path(directory_) / ("device" + std::to_string(device) + ".json");
}

fs::path DeviceFiles::TapeFile(int device, bool utf8) const {
  return fs::path(directory_) / ("tape" + std::to_string(device) + (utf8 ? ".utf8.txt" : ".txt"));
}

void DeviceFiles::Load(int device, PrinterState* state) {
  writers_.erase(device);
  if (!Enabled()) return;
  std::ifstream in(StateFile(device), std::ios::binary);
  if (!in) {
    // Lengths of 0, not -1, so that the cuts below empty both tapes.
    state->tape = TapeLength{0, 0, {}};
  } else {
    std::ostringstream text;
    text << in.rdbuf();
    if (!StateFromJson(text.str(), state)) return;
  }
  CutTape(TapeFile(device, false), state->tape.cp1251);
  CutTape(TapeFile(device, true), state->tape.utf8);
}

void DeviceFiles::Save(int device, PrinterState& state, const std::vector<std::string>& cp1251Lines,
                       const std::vector<std::string>& utf8Lines, const std::vector<size_t>& tears) {
  if (!Enabled()) return;
  if (!cp1251Lines.empty()) state.tape.cp1251 = Append(TapeFile(device, false), cp1251Lines);
  if (!utf8Lines.empty()) {
    const fs::path utf8 = TapeFile(device, true);
    // Loading cut the file to what the state accounts for: it ends where
    // these lines begin.
    int64_t at = FileLength(utf8);
    // A single cursor walks `tears`, so the indexes must ascend. The stored offset is where the
    // tear line begins: with 100 bytes in the file and lines of 40 bytes, a tear at index 1 is
    // kept as 100 + 41 = 141.
    size_t next = 0;
    for (size_t i = 0; i < utf8Lines.size(); ++i) {
      if (next < tears.size() && tears[next] == i) {
        state.tape.tears.push_back(at);
        ++next;
      }
      // The extra byte is the line feed Append puts after each line.
      at += static_cast<int64_t>(utf8Lines[i].size()) + 1;
    }
    std::vector<int64_t>& kept = state.tape.tears;
    if (kept.size() > kTapeTears) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kTapeTears));
    state.tape.utf8 = Append(utf8, utf8Lines);
  }
  WriteState(device, state);
}

int64_t DeviceFiles::Append(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  // The lines of one call count as one write, however many they are.
  const size_t through = Through(text.size());
  if (through > 0) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(through));
  }
  return FileLength(path);
}

// A save with lines for both tapes takes four writes: two appends, the temporary file and the
// rename. The early returns leave the old state file in place.
void DeviceFiles::WriteState(int device, const PrinterState& state) {
  const fs::path path = StateFile(device);
  fs::path temp = path;
  temp += ".tmp";
  const std::string text = writers_[device].ToJson(state);
  const size_t through = Through(text.size());
  if (through == 0) return;
  {
    // The block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(through));
    if (!out || through < text.size()) return;
  }
  // A rename happens whole or not at all.
  if (Through(1) == 1) ReplaceAtomically(temp, path);
}

void DeviceFiles::RemoveAll() {
  writers_.clear();
  if (!Enabled()) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory_, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // The temporary file is named device<N>.json.tmp, so its extension is just .tmp.
    const bool ours = (name.rfind("device", 0) == 0 && (extension == ".json" || extension == ".tmp")) ||
                      (name.rfind("tape", 0) == 0 && extension == ".txt");
    if (ours) fs::remove(entry.path(), ec);
  }
}

void DeviceFiles::CutPowerAfterWrites(int writes) {
  writesBeforeCut_ = writes < 0 ? -1 : writes;
  powerOff_ = false;
}

void DeviceFiles::RestorePower() {
  writesBeforeCut_ = -1;
  powerOff_ = false;
}

// With a cut set after 1 write, the first write passes whole, the second by half and later ones
// not at all. A size of 1 halves to 0, which is how WriteState learns that its rename must not
// happen.
size_t DeviceFiles::Through(size_t size) {
  if (powerOff_) return 0;
  if (writesBeforeCut_ < 0) return size;
  if (writesBeforeCut_ > 0) {
    --writesBeforeCut_;
    return size;
  }
  powerOff_ = true;
  return size / 2;
}

}  // namespace qel::emulator
