/*
 * Runs driver calls against the modelled printers and applies stalls, faults and lost answers on
 * the way. Run logs the call, lets it wait in a stall, applies a fault, and otherwise loads the
 * printer, does the work and saves it; the sink and the answer delay follow once the mutex is
 * free. Printers are loaded on first use and stay in memory until a reset, a reload or a change of
 * directory. Methods ending in Locked expect mutex_ to be held; it is not recursive, so code
 * holding it must call them and not the public ones.
 */
#include "emulator.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "journal.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecentTapeLines = 500;
constexpr size_t kCallLogNames = 10000;

// Anchor for finding this library's own directory.
void Anchor() {}

}  // namespace

Emulator& Emulator::Instance() {
  static Emulator* instance = new Emulator();  // lives as long as the process: objects may outlive statics
  return *instance;
}

Emulator::Emulator() {
  settings_ = LoadSettings(platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&Anchor)));
  if (!settings_.stateDirectory.empty()) SetStateDirectory(settings_.stateDirectory);
}

Printer& Emulator::PrinterLocked(int device) {
  auto it = printers_.find(device);
  if (it != printers_.end()) return *it->second;
  PrinterState state = Printer::Fresh(device, settings_);
  files_.Load(device, &state);  // an unreadable file gives a fresh printer
  auto printer = std::make_unique<Printer>(device, settings_, std::move(state));
  Printer& ref = *printer;
  printers_[device] = std::move(printer);
  // A printer that lost entries it had not saved goes on from where it is.
  const uint64_t recorded = ref.state().journalRecorded;
  // The mark is the number of the first entry to show. If it stands at 12 and the loaded state has
  // recorded only 9, keeping it would hide the next three new entries, so it drops to 9.
  auto mark = journalTextFrom_.find(device);
  if (mark != journalTextFrom_.end())
    mark->second = std::min(mark->second, recorded);
  else if (journalCleared_)
    journalTextFrom_[device] = recorded;
  return ref;
}

std::vector<std::string> Emulator::SaveLocked(Printer& printer) {
  std::vector<size_t> tears;
  // Taking the lines empties the printer's buffer, so none is saved twice. Each printed line
  // becomes one UTF-8 line, so the tear indexes fit both lists.
  const std::vector<std::string> lines = printer.TakePrinted(&tears);
  std::vector<std::string> utf8;
  utf8.reserve(lines.size());
  for (const std::string& line : lines) utf8.push_back(platform::Cp1251ToUtf8(line));
  std::deque<std::string>& recent = recentTape_[printer.number()];
  for (const std::string& line : utf8) {
    recent.push_back(line);
    if (recent.size() > kRecentTapeLines) recent.pop_front();
  }
  files_.Save(printer.number(), printer.state(), lines, utf8, tears);
  return utf8;
}

// The sink is copied under the lock but called without it, so it may call back into the emulator
// without a deadlock.
void Emulator::Ship(int device, const std::vector<std::string>& utf8Lines) {
  FprnEmuTapeSink sink;
  void* context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
    context = sinkContext_;
  }
  if (!sink) return;
  for (const std::string& line : utf8Lines) sink(context, device, line.c_str());
}

bool Emulator::WaitInStallLocked(std::unique_lock<std::mutex>& lock, int* dropCode) {
  // Waiting for the number to change, not for a flag, means that only a release made after this
  // point ends the wait, and a spurious wake-up goes back to sleep.
  const uint64_t generation = releaseGeneration_;
  ++stalledCalls_;
  // The wait gives up the lock: other devices and the control API go on.
  released_.wait(lock, [&] { return releaseGeneration_ != generation; });
  --stalledCalls_;
  *dropCode = dropCode_;
  return !lastReleaseDrops_;
}

// The first matching rule with calls left takes the call. Unlike a fault's, a negative count here
// matches nothing.
bool Emulator::StallLocked(std::unique_lock<std::mutex>& lock, const char* method, int* dropCode) {
  auto it = std::find_if(stalls_.begin(), stalls_.end(), [method](const Stall& s) {
    return s.remaining > 0 && (s.method == "*" || s.method == method);
  });
  if (it == stalls_.end()) return true;
  --it->remaining;
  return WaitInStallLocked(lock, dropCode);
}

// Calls are numbered from 1, and the count runs on after the log is full, so faults can still be
// aimed at later calls. An aimed fault is removed when it hits and so fires once.
Emulator::AimedFault Emulator::LogCallLocked(const char* method) {
  const int call = ++callCount_;
  if (callLog_.size() < kCallLogNames) callLog_.emplace_back(method);
  for (auto it = aimed_.begin(); it != aimed_.end(); ++it) {
    if (it->call != call) continue;
    const AimedFault fault = *it;
    aimed_.erase(it);
    return fault;
  }
  return AimedFault{call, 0, 0};
}

int Emulator::Run(const char* method, int device, const std::function<int(Printer&)>& work) {
  std::vector<std::string> shipped;
  int code;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const AimedFault aimed = LogCallLocked(method);
    int dropCode = 0;
    // An aimed stall replaces the stall rules for this call, so none of their counts is used up.
    const bool goesOn = aimed.kind == FPRNEMU_FAULT_STALL ? WaitInStallLocked(lock, &dropCode)
                                                          : StallLocked(lock, method, &dropCode);
    if (!goesOn) return dropCode;
    if (aimed.kind == FPRNEMU_FAULT_FAIL) return aimed.code;
    // Looked up after the wait, since the rules may have changed while the lock was free. The
    // pointer into the vector stays valid because the lock is now held to the end of the block.
    Fault* fault = nullptr;
    if (aimed.kind == 0) {
      for (Fault& f : faults_) {
        if (f.remaining != 0 && (f.method == "*" || f.method == method)) {
          fault = &f;
          break;
        }
      }
    }
    if (fault && fault->remaining > 0) --fault->remaining;
    // Without lostAnswer the call ends before the printer is touched. With it the work is done and
    // saved, and just the code is replaced.
    if (fault && !fault->lostAnswer) return fault->code;
    Printer& printer = PrinterLocked(device);
    code = work(printer);
    shipped = SaveLocked(printer);
    if (fault) code = fault->code;
    if (aimed.kind == FPRNEMU_FAULT_LOSE) code = aimed.code;
  }
  Ship(device, shipped);
  // Slept outside the lock, so a slow answer does not hold up other calls.
  if (const int delay = answerDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return code;
}

// Lines printed here reach the tape files and the recent lines, but not the sink.
void Emulator::Modify(int device, const std::function<void(Printer&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  Printer& printer = PrinterLocked(device);
  change(printer);
  SaveLocked(printer);
}

// Rules are tried in the order added, so a "*" rule hides later ones until its count is used up.
void Emulator::AddFault(const std::string& method, int count, int code, bool lostAnswer) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{method, count, code, lostAnswer});
}

void Emulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
  aimed_.clear();
  ReleaseStallsLocked();
}

void Emulator::AddStall(const std::string& method, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalls_.push_back(Stall{method, count});
}

void Emulator::ReleaseStallsLocked() {
  stalls_.clear();
  lastReleaseDrops_ = false;
  ++releaseGeneration_;
  released_.notify_all();
}

void Emulator::DropStalls(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalls_.clear();
  lastReleaseDrops_ = true;
  dropCode_ = code;
  ++releaseGeneration_;
  released_.notify_all();
}

void Emulator::ReleaseStalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  ReleaseStallsLocked();
}

int Emulator::StalledCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stalledCalls_;
}

// An empty name turns saving off. A directory that cannot be made gives false before any member
// has changed. Otherwise the loaded printers are dropped, so the next access reads from the new
// place.
bool Emulator::SetStateDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!directory.empty()) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory, ec)) return false;
  }
  files_.SetDirectory(directory);
  files_.RestorePower();
  printers_.clear();
  recentTape_.clear();
  journalTextFrom_.clear();
  journalCleared_ = false;
  return true;
}

// Printers and files go under one lock, so no save can bring an old state back in between. The
// sink, the settings and the directory stay.
void Emulator::Reset() {
  answerDelayMs_.store(0);
  std::lock_guard<std::mutex> lock(mutex_);
  printers_.clear();
  recentTape_.clear();
  faults_.clear();
  aimed_.clear();
  callCount_ = 0;
  callLog_.clear();
  journalTextFrom_.clear();
  journalCleared_ = false;
  ReleaseStallsLocked();
  files_.RestorePower();
  files_.RemoveAll();
}

// Drops the printers in memory, so the next access takes up what reached the disk. Journal marks
// stay, and PrinterLocked lowers one that is now too high.
void Emulator::Reload() {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.RestorePower();
  printers_.clear();
}

void Emulator::SetTapeSink(FprnEmuTapeSink sink, void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
  sinkContext_ = context;
}

std::vector<std::string> Emulator::LastTapeLines(int device, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::deque<std::string>& recent = recentTape_[device];
  // A negative count gives no lines; one above what is kept gives all of them.
  const size_t n = count < 0 ? 0 : std::min(recent.size(), static_cast<size_t>(count));
  return std::vector<std::string>(recent.end() - static_cast<std::ptrdiff_t>(n), recent.end());
}

void Emulator::CutPowerAfterWrites(int writes) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.CutPowerAfterWrites(writes);
}

void Emulator::ClearCallLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  callCount_ = 0;
  callLog_.clear();
  aimed_.clear();
}

int Emulator::CallCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return callCount_;
}

std::vector<std::string> Emulator::CallLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  return callLog_;
}

void Emulator::AimFault(int call, int kind, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  aimed_.push_back(AimedFault{call, kind, code});
}

std::vector<std::string> Emulator::JournalText(int device) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The printer comes first, because loading it may set or lower the mark read below.
  const PrinterState& state = PrinterLocked(device).state();
  // Entries are numbered from 0: with 12 recorded and 5 kept, the oldest kept is number 7, and a
  // mark of 10 shows the last two.
  const uint64_t first = state.journalRecorded - state.journal.size();
  const auto mark = journalTextFrom_.find(device);
  const uint64_t from = mark == journalTextFrom_.end() ? 0 : mark->second;
  std::vector<std::string> lines;
  for (size_t i = 0; i < state.journal.size(); ++i)
    if (first + i >= from) lines.push_back(JournalLine(state.journal[i]));
  return lines;
}

void Emulator::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the marks move; the printers keep their entries. A printer not loaded now gets its mark
  // in PrinterLocked.
  journalTextFrom_.clear();
  journalCleared_ = true;
  for (const auto& [device, printer] : printers_) journalTextFrom_[device] = printer->state().journalRecorded;
}

}  // namespace qel::emulator
