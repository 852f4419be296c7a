#pragma once
// The reference POS host: loads the module by name, hands it a HostContext,
// answers its service requests and runs its driver work on the host thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host_thread.h"
#include "qel/host_records.h"
#include "store.h"
#include "terminal.h"

namespace qel::host {

// The module's exports when it is linked into the program instead of loaded
// by name (in-process tests, where the module shares the test's clock).
struct ModuleEntries {
  QEL_INIT_FN init = nullptr;
  QEL_PERFORM_FN perform = nullptr;
  QEL_DIRECT_FN direct = nullptr;
  QEL_GET_ERROR_INFO_FN errorInfo = nullptr;
};

struct HostOptions {
  std::string modulePath;  // empty: the module beside the host program
  std::string dataDir = "qelhost-data";
  uint16_t language = 0x0409;
  std::optional<bool> answer;  // --answer yes|no
  bool quiet = false;          // no tape or log echo
  // --json: the standard output carries one JSON object per step and nothing
  // else; the account for a person goes to the diagnostic stream, and no
  // question is asked (--answer, else No).
  bool json = false;
  std::optional<bool> interactive;  // default: whether stdin is a terminal
  ModuleEntries linkedModule;       // set: used instead of loading modulePath
  // The display the module's dialogs are laid out for: shell width and colour
  // depth (0: the system's on Windows, else 1024 and 32), touch-screen mode.
  int32_t shellWidth = 0;
  int32_t bitsPerPixel = 0;
  bool touchScreen = false;
};

// The outcome of one export call, as the host sees it.
struct StepResult {
  bool returned = false;  // the export's own return value
  __QEL_ERROR_INFO block{};
  bool Ok() const { return returned && block.Result > 0; }
};

// One step as the host reports it: its name, the outcome and the paper tape
// the printer printed since the step before (UTF-8 lines).
struct StepReport {
  std::string step;
  StepResult result;
  std::vector<std::string> tape;
};

// "YYYY-MM-DD HH:MM:SS" of a local date-time (days since 30 December 1899).
std::string DateTimeText(double oleDateTime);

class Host {
 public:
  // `out` is the standard output; with options.json the account for a
  // person goes to `diagnostics` (default: the standard error) instead.
  Host(HostOptions options, std::ostream& out, std::istream& in, std::ostream* diagnostics = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Data directory and databases, then (withModule) emulator and module;
  // false with a message.
  bool Start(std::string* error, bool withModule = true);
  void Stop();

  // Runs `operations` on an operation thread while this thread serves as the
  // host thread.
  int Run(const std::function<int()>& operations) { return thread_.Run(operations); }
  // Runs `task` on the host thread, the one a POS host shows its dialogs on,
  // and waits for it; at once when called there. False when none serves.
  bool RunOnHostThread(const std::function<void()>& task);

  // Export calls (any thread).
  StepResult Init(int32_t objectId, int32_t mode, void* data = nullptr, uint32_t dataSize = 0);
  StepResult Create(int32_t objectId);
  StepResult Perform(int32_t objectId, int32_t operationId, uint8_t phase, void* data, uint32_t dataSize,
                     int32_t userId = 0);
  HostContext MakeContext() const;

  // Prints "step: Result .. ErrorCode .. ErrorClass .. Text .." and tells
  // whether it succeeded. The step takes the tape printed since the step
  // before; with --json it is written out once the next one begins.
  bool Report(const std::string& step, const StepResult& result);
  // A step the host took itself (a fault a scenario injects, a step it could
  // not run): reported like any other, without the printed line.
  void Record(const std::string& step, const StepResult& result);
  // A field of the JSON object of the step reported last ("document",
  // "FiscalSessionID", ...). Before the command reported any step the field
  // is the command's own (see EndCommand).
  void AddDetail(const std::string& key, const nlohmann::ordered_json& value);
  // Called on the reporting thread with every step as it is reported;
  // returns the observer it replaces.
  using StepObserver = std::function<void(const StepReport&)>;
  StepObserver ObserveSteps(StepObserver observer);
  // The command has ended with its exit status: with --json the last step
  // is written out and, for a command that reported no step or added fields
  // of its own, one object for the command (named `command`) with the lines
  // it printed.
  void EndCommand(const std::string& command, int status);
  void PrintLog();
  // One line of output for a person (UTF-8), kept apart from the tape and
  // log echo.
  void Print(const std::string& utf8Line);

  // Tape lines printed since the last call (UTF-8).
  std::vector<std::string> TakeTape();
  // Where the host keeps its information files (message file, password key);
  // ends with a separator.
  std::string InfDirectory() const;
  std::string ProgramDirectory() const;
  // The module loaded (--module, else the one qelhost ships with) and its
  // folder, where its installation defaults qelfpf.ini lie.
  std::string ModulePath() const;
  std::string ModuleDirectory() const;

  Terminal& terminal() { return terminal_; }
  HostStore& store() { return store_; }
  const HostOptions& options() const { return options_; }
  // Whether Start made the workstation's region that of the language (POSIX);
  // on Windows the user's own regional settings hold.
  bool RegionFollowsLanguage() const { return regionFollowsLanguage_; }

 private:
  static bool QEL_CALL ServiceEntry(InitRequest* request, void* data, uint32_t dataSize);
  static bool QEL_CALL PerformEntry(PerformRequest* request, void* data, uint32_t dataSize);
  static bool QEL_CALL ThirdEntry(InitRequest* request, void* data, uint32_t dataSize);

  bool Service(InitRequest& request, void* data, uint32_t dataSize);
  bool PerformDriver(PerformRequest& request, void* data, uint32_t dataSize);
  bool ShowMessageBox(InitRequest& request, const uint8_t* record, uint32_t dataSize);
  bool ShowDialog(InitRequest& request, uint8_t* record, uint32_t dataSize, bool withParameters);

  struct JsonSteps;
  // Under outMutex_.
  void WriteOpenStep();
  void Line(const std::string& utf8Line);

  HostOptions options_;
  std::ostream& out_;   // for a person: the standard output, or the diagnostics with --json
  std::ostream* json_;  // --json: the standard output, else null
  std::mutex outMutex_;
  std::unique_ptr<JsonSteps> steps_;  // under outMutex_
  StepObserver observer_;             // under outMutex_
  Terminal terminal_;
  HostStore store_;
  HostThread thread_;
  std::atomic<uint32_t> hostWindow_{0};  // made on the host thread by the first Create
  void* library_ = nullptr;
  QEL_INIT_FN init_ = nullptr;
  QEL_PERFORM_FN perform_ = nullptr;
  QEL_DIRECT_FN direct_ = nullptr;
  QEL_GET_ERROR_INFO_FN errorInfo_ = nullptr;
  std::vector<std::string> tape_;      // under outMutex_: for TakeTape
  std::vector<std::string> stepTape_;  // under outMutex_: since the last step reported
  bool dataOpen_ = false;
  bool emulatorUp_ = false;
  bool regionFollowsLanguage_ = false;
};

}  // namespace qel::host
