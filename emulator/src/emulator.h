#pragma once
// The process-wide model: the printers by device number, where their state
// lives, the faults to inject and the tape sink. One mutex guards it all;
// every driver call runs under it (a stalled call waits outside it) and ends
// by saving the printer it touched.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_files.h"
#include "fprnemu/control.h"
#include "printer.h"
#include "settings.h"

namespace qel::emulator {

constexpr int kMinDevice = 1;
constexpr int kMaxDevice = 99;

class Emulator {
 public:
  static Emulator& Instance();

  const Settings& settings() const { return settings_; }

  // One driver method on a device: faults first, then the printer's work,
  // then the state is saved and the printed lines shipped. Returns the code.
  int Run(const char* method, int device, const std::function<int(Printer&)>& work);
  // Read-only access under the lock (loads the printer if needed).
  template <typename F>
  auto Inspect(int device, F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(PrinterLocked(device));
  }
  // Changes made outside a driver call (control API), saved afterwards.
  void Modify(int device, const std::function<void(Printer&)>& change);

  void AddFault(const std::string& method, int count, int code, bool lostAnswer);
  // Faults and stalls alike; stalled calls are let go.
  void ClearFaults();
  // The next `count` calls of the method wait, without the lock, until released.
  void AddStall(const std::string& method, int count);
  void ReleaseStalls();
  int StalledCalls();
  void SetAnswerDelay(int milliseconds) { answerDelayMs_.store(milliseconds > 0 ? milliseconds : 0); }

  bool SetStateDirectory(const std::string& directory);
  void Reset();
  void Reload();
  void SetTapeSink(FprnEmuTapeSink sink, void* context);
  std::vector<std::string> LastTapeLines(int device, int count);  // UTF-8
  // A power cut in the state directory's files (DeviceFiles); the next
  // Reload, Reset or SetStateDirectory restores the power.
  void CutPowerAfterWrites(int writes);

  // The call log and the faults aimed at one of its calls.
  void ClearCallLog();
  int CallCount();
  std::vector<std::string> CallLog();
  void AimFault(int call, int kind, int code);
  // Stalled calls go on without effect, answering `code`.
  void DropStalls(int code);
  // The printer's journal as lines of text (UTF-8): the entries recorded
  // after the last ClearJournal, all it keeps when there was none since the
  // last Reset or SetStateDirectory.
  std::vector<std::string> JournalText(int device);
  void ClearJournal();

 private:
  Emulator();
  struct Fault {
    std::string method;
    int remaining;  // -1: until cleared
    int code;
    bool lostAnswer;
  };
  struct Stall {
    std::string method;
    int remaining;
  };
  struct AimedFault {
    int call;
    int kind;  // FPRNEMU_FAULT_*; 0: none
    int code;
  };
  // Blocks a call that a stall rule takes, until the stalls are released or
  // dropped; false when dropped, with the code to answer.
  bool StallLocked(std::unique_lock<std::mutex>& lock, const char* method, int* dropCode);
  // Waits in a stall; false when the stall was dropped.
  bool WaitInStallLocked(std::unique_lock<std::mutex>& lock, int* dropCode);
  void ReleaseStallsLocked();
  // Counts and logs the call; the fault aimed at it, if any.
  AimedFault LogCallLocked(const char* method);
  Printer& PrinterLocked(int device);
  // Saves the printer with the lines it printed in this call: onto the tape
  // files first, then the state counting them. Returns the lines in UTF-8.
  std::vector<std::string> SaveLocked(Printer& printer);
  void Ship(int device, const std::vector<std::string>& utf8Lines);

  std::mutex mutex_;
  Settings settings_;
  DeviceFiles files_;
  std::map<int, std::unique_ptr<Printer>> printers_;
  std::vector<Fault> faults_;
  std::atomic<int> answerDelayMs_{0};
  std::vector<Stall> stalls_;
  std::condition_variable released_;
  uint64_t releaseGeneration_ = 0;
  bool lastReleaseDrops_ = false;
  int dropCode_ = 0;
  int stalledCalls_ = 0;
  int callCount_ = 0;
  std::vector<std::string> callLog_;
  std::vector<AimedFault> aimed_;
  // Per device: the number of the first journal entry the text form shows;
  // a printer without one shows all, or, after a ClearJournal, what it
  // records from its loading on.
  std::map<int, uint64_t> journalTextFrom_;
  bool journalCleared_ = false;
  std::map<int, std::deque<std::string>> recentTape_;
  FprnEmuTapeSink sink_ = nullptr;
  void* sinkContext_ = nullptr;
};

}  // namespace qel::emulator
