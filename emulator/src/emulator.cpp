#include "emulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "state_file.h"

namespace qel::emulator {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecentTapeLines = 500;

std::string DeviceFile(const std::string& dir, int device) {
  return (fs::path(dir) / ("device" + std::to_string(device) + ".json")).string();
}

void AppendLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (const std::string& line : lines) out << line << '\n';
}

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
  if (!stateDirectory_.empty()) {
    std::ifstream in(DeviceFile(stateDirectory_, device), std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      StateFromJson(text.str(), &state);  // an unreadable file gives a fresh printer
    }
  }
  auto printer = std::make_unique<Printer>(device, settings_, std::move(state));
  Printer& ref = *printer;
  printers_[device] = std::move(printer);
  return ref;
}

void Emulator::SaveLocked(const Printer& printer) {
  if (stateDirectory_.empty()) return;
  const std::string path = DeviceFile(stateDirectory_, printer.number());
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << StateToJson(printer.state());
    if (!out) return;
  }
  // Written aside and renamed, so a crash never leaves half a state.
  std::error_code ec;
  fs::rename(temp, path, ec);
}

std::vector<std::string> Emulator::TapeLocked(int device, const std::vector<std::string>& lines) {
  std::vector<std::string> utf8;
  utf8.reserve(lines.size());
  for (const std::string& line : lines) utf8.push_back(platform::Cp1251ToUtf8(line));
  if (lines.empty()) return utf8;
  std::deque<std::string>& recent = recentTape_[device];
  for (const std::string& line : utf8) {
    recent.push_back(line);
    if (recent.size() > kRecentTapeLines) recent.pop_front();
  }
  if (!stateDirectory_.empty()) {
    const fs::path dir(stateDirectory_);
    AppendLines(dir / ("tape" + std::to_string(device) + ".txt"), lines);
    AppendLines(dir / ("tape" + std::to_string(device) + ".utf8.txt"), utf8);
  }
  return utf8;
}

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

void Emulator::StallLocked(std::unique_lock<std::mutex>& lock, const char* method) {
  auto it = std::find_if(stalls_.begin(), stalls_.end(), [method](const Stall& s) {
    return s.remaining > 0 && (s.method == "*" || s.method == method);
  });
  if (it == stalls_.end()) return;
  --it->remaining;
  const uint64_t generation = releaseGeneration_;
  ++stalledCalls_;
  // The wait gives up the lock: other devices and the control API go on.
  released_.wait(lock, [&] { return releaseGeneration_ != generation; });
  --stalledCalls_;
}

int Emulator::Run(const char* method, int device, const std::function<int(Printer&)>& work) {
  std::vector<std::string> shipped;
  int code;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    StallLocked(lock, method);
    Fault* fault = nullptr;
    for (Fault& f : faults_) {
      if (f.remaining != 0 && (f.method == "*" || f.method == method)) {
        fault = &f;
        break;
      }
    }
    if (fault && fault->remaining > 0) --fault->remaining;
    if (fault && !fault->lostAnswer) return fault->code;
    Printer& printer = PrinterLocked(device);
    code = work(printer);
    SaveLocked(printer);
    shipped = TapeLocked(device, printer.TakePrinted());
    if (fault) code = fault->code;
  }
  Ship(device, shipped);
  return code;
}

void Emulator::Modify(int device, const std::function<void(Printer&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  Printer& printer = PrinterLocked(device);
  change(printer);
  SaveLocked(printer);
}

void Emulator::AddFault(const std::string& method, int count, int code, bool lostAnswer) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{method, count, code, lostAnswer});
}

void Emulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
  ReleaseStallsLocked();
}

void Emulator::AddStall(const std::string& method, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalls_.push_back(Stall{method, count});
}

void Emulator::ReleaseStallsLocked() {
  stalls_.clear();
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

bool Emulator::SetStateDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!directory.empty()) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory, ec)) return false;
  }
  stateDirectory_ = directory;
  printers_.clear();
  recentTape_.clear();
  return true;
}

void Emulator::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  printers_.clear();
  recentTape_.clear();
  faults_.clear();
  ReleaseStallsLocked();
  if (stateDirectory_.empty()) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(stateDirectory_, ec)) {
    const std::string name = entry.path().filename().string();
    const bool ours = (name.rfind("device", 0) == 0 && entry.path().extension() == ".json") ||
                      (name.rfind("tape", 0) == 0 && entry.path().extension() == ".txt");
    if (ours) fs::remove(entry.path(), ec);
  }
}

void Emulator::Reload() {
  std::lock_guard<std::mutex> lock(mutex_);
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
  const size_t n = count < 0 ? 0 : std::min(recent.size(), static_cast<size_t>(count));
  return std::vector<std::string>(recent.end() - static_cast<std::ptrdiff_t>(n), recent.end());
}

}  // namespace qel::emulator
