/*
 * Runs the module in this process: prepares the data directory, texts, database and printer
 * emulator, loads the module's exports, sends it requests and answers those it sends back. Start
 * brings the parts up in a fixed order, and Stop unloads the module before the emulator and
 * database go. Outgoing calls return a result block, which Report prints and Record turns into a
 * step for the JSON output and the observer. Incoming calls enter through static functions that
 * find the host by a global pointer. The output streams, tape buffers and open step are used from
 * several threads under outMutex_.
 */
#include "host.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>

#include "com_register.h"
#include "data_and_texts.h"
#include "emulator_control.h"
#include "host_window.h"
#include "install_layout.h"
#include "qel/platform/com.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "reconciliation.h"
#include "workstation_region.h"

#ifndef QEL_MODULE_FILE_NAME
#define QEL_MODULE_FILE_NAME "qelfpf"
#endif

namespace qel::host {
namespace {

Host* g_host = nullptr;  // the callbacks carry no context; one host per process

namespace fs = std::filesystem;

constexpr const char* kDatabaseFile = "qel.db";
constexpr uint32_t kHostWindow = 0x00010010;  // stands for the host's main window
constexpr uint32_t kHostValue = 0x00000001;

void SetSuccess(__QEL_ERROR_INFO& block) {
  block.Result = 1;
  block.ErrorCode = 0;
  block.ErrorClass = 0;
  block.TextTag = 0;
  std::memset(block.Text, 0, sizeof(block.Text));
}

// Calls an export with its request; the module writes the result block into it.
template <typename Request, typename Export>
StepResult CallExport(Export entry, Request& request, void* data, uint32_t dataSize) {
  // Set before the call, so a block the export leaves alone reads -1 here and not the zero of the
  // cleared request.
  request.Error.ObjectID = -1;
  StepResult result;
  // A missing export counts as one that returned false; the block then keeps Result 0.
  result.returned = entry && entry(&request, data, dataSize);
  result.block = request.Error;
  return result;
}

void SetFailure(__QEL_ERROR_INFO& block, uint32_t code, const char* text) {
  block.Result = -2;
  block.ErrorCode = code;
  block.ErrorClass = 4;
  block.TextTag = 0;
  std::memset(block.Text, 0, sizeof(block.Text));
  // The copy stops one byte short of the cleared field, so a text that is too long is cut and
  // still ends in a zero.
  std::strncpy(block.Text, text, sizeof(block.Text) - 1);
}

// A zero-terminated text of a fixed field, never past the field.
std::string FieldText(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

using ordered_json = nlohmann::ordered_json;

// The keys keep the order in which they are set here, so a step's line starts with its name and
// outcome.
ordered_json StepJson(const StepReport& report, bool ok) {
  const __QEL_ERROR_INFO& block = report.result.block;
  ordered_json step;
  step["step"] = report.step;
  step["ok"] = ok;
  // Copies: a field of the packed record may sit where no reference can.
  step["Result"] = int32_t{block.Result};
  step["ErrorCode"] = uint32_t{block.ErrorCode};
  step["ErrorClass"] = int32_t{block.ErrorClass};
  step["Text"] = platform::Cp1251ToUtf8(FieldText(block.Text, sizeof(block.Text)));
  step["returned"] = report.result.returned;
  step["tape"] = report.tape;
  return step;
}

}  // namespace

std::string DateTimeText(double oleDateTime) {
  const platform::DateTimeParts t = platform::DecodeOleDateTime(oleDateTime);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// The steps of a command on their way to the JSON output. The step reported
// last stays open for the fields its command adds after it (the stored
// document, the FiscalSessionID) and is written when the next one begins or
// the command ends.
struct Host::JsonSteps {
  std::optional<ordered_json> open;
  bool anyStep = false;
  ordered_json command = ordered_json::object();  // fields added before the first step
  std::vector<std::string> lines;                 // every line printed for a person
};

// In JSON mode the given output carries only JSON lines; everything meant for a person, the
// terminal's messages included, goes to the diagnostics stream or, without one, to standard error.
Host::Host(HostOptions options, std::ostream& out, std::istream& in, std::ostream* diagnostics)
    : options_(std::move(options)),
      out_(options_.json ? (diagnostics ? *diagnostics : std::cerr) : out),
      json_(options_.json ? &out : nullptr),
      steps_(std::make_unique<JsonSteps>()),
      // A script's run asks nothing: --answer, else No.
      terminal_(out_, in, !options_.json && options_.interactive.value_or(StdinIsTerminal()),
                !options_.json && StdoutTakesAnsi(), options_.answer) {
  g_host = this;
}

Host::~Host() {
  Stop();
  // A host constructed later has taken the pointer over, and destroying this one must not cut that
  // host off from its callbacks.
  if (g_host == this) g_host = nullptr;
}

// Returns at the first failure without undoing anything: the flags set on the way tell Stop, which
// the destructor also calls, what there is to take down.
bool Host::Start(std::string* error, bool withModule) {
  std::error_code ec;
  const fs::path data(options_.dataDir);
  fs::create_directories(data / "printer", ec);
  fs::create_directories(data / "inf", ec);
  if (ec) {
    *error = "cannot create the data directory " + data.string() + ": " + ec.message();
    return false;
  }
  const std::string kitData = KitDataDirectory(ProgramDirectory());

  // The component's message file travels with qelhost (inf/ beside it, or
  // installed in share/qel/inf/); the host's information directory is the
  // data directory's copy.
  const fs::path builtMessages = fs::path(kitData) / "inf" / kMessageFileName;
  // Unlike the settings file below, this copy is replaced at each start when the source exists, so
  // edits to it in the data directory do not last.
  if (fs::exists(builtMessages, ec))
    fs::copy_file(builtMessages, data / "inf" / kMessageFileName, fs::copy_options::overwrite_existing, ec);
  TextsSetInfDir(InfDirectory());
  // The host's dialog settings file is copied only when missing, so that a
  // look edited in the data directory stays.
  const fs::path settings = data / "inf" / TextsSettingsFileName();
  const fs::path builtSettings = fs::path(kitData) / "inf" / TextsSettingsFileName();
  if (!fs::exists(settings, ec) && fs::exists(builtSettings, ec)) fs::copy_file(builtSettings, settings, ec);
  TextsSetDisplay(options_.shellWidth, options_.bitsPerPixel, options_.touchScreen);
  // The callback holds this host's address, which is why Stop replaces it with null.
  TextsOnModal([this](bool shown) {
    if (!options_.quiet) Print(shown ? "  ui   | modal dialog shown" : "  ui   | modal dialog hidden");
  });

  const std::string database = (data / kDatabaseFile).string();
  if (!DataOpen(database, error)) return false;
  // Set before the store opens the same file, so that Stop still closes the data side if that
  // second opening fails.
  dataOpen_ = true;
  if (!store_.Open(database, error)) return false;

  const bool quiet = options_.quiet;
  if (!EmulatorSetUp((data / "printer").string(),
                     [this, quiet](const std::string& line) {
                       // Every line goes into two buffers with separate readers: TakeTape empties
                       // tape_, while Record moves stepTape_ into the step it reports. Quiet mode
                       // stops only the printing, so both buffers fill regardless.
                       std::lock_guard<std::mutex> lock(outMutex_);
                       tape_.push_back(line);
                       stepTape_.push_back(line);
                       if (!quiet) out_ << "  tape | " << line << '\n' << std::flush;
                     },
                     error))
    return false;
  emulatorUp_ = true;
  // Before anything else is printed: a document left printing by a host
  // that was stopped is settled against what the printer closed.
  if (!SettleInterruptedDocuments(*this, error)) return false;
  // Without the module the host has its database and printer but no entry points; a call made
  // through them would report that it did not return.
  if (!withModule) return true;
  regionFollowsLanguage_ = SetWorkstationRegion(options_.language);

  std::string registerError;
  // Comes before the module is loaded, because the module reaches the printer only through the
  // driver's COM interface.
  if (!EnsureComServerRegistered(KitLibraryDirectory(ProgramDirectory()), &registerError)) {
    *error = "printer emulator not registered: " + registerError;
    return false;
  }

  // A module linked into the program supplies its entry points directly. library_ stays null, so
  // Stop has no library to free.
  if (options_.linkedModule.init) {
    init_ = options_.linkedModule.init;
    perform_ = options_.linkedModule.perform;
    direct_ = options_.linkedModule.direct;
    errorInfo_ = options_.linkedModule.errorInfo;
    return true;
  }
  const std::string modulePath = ModulePath();
  std::string loadError;
  library_ = platform::LoadLibraryFile(modulePath, &loadError);
  if (!library_) {
    *error = "cannot load " + modulePath + ": " + loadError;
    return false;
  }
  init_ = reinterpret_cast<QEL_INIT_FN>(platform::LibrarySymbol(library_, "QELInit"));
  perform_ = reinterpret_cast<QEL_PERFORM_FN>(platform::LibrarySymbol(library_, "QELPerform"));
  direct_ = reinterpret_cast<QEL_DIRECT_FN>(platform::LibrarySymbol(library_, "QELDirectY"));
  errorInfo_ = reinterpret_cast<QEL_GET_ERROR_INFO_FN>(platform::LibrarySymbol(library_, "QELGetErrorInfo"));
  // All four exports are required. On this failure the library stays loaded until Stop frees it.
  if (!init_ || !perform_ || !direct_ || !errorInfo_) {
    *error = modulePath + " lacks one of QELInit, QELPerform, QELDirectY, QELGetErrorInfo";
    return false;
  }
  return true;
}

void Host::Stop() {
  // Unloading destroys the components still alive; their driver objects go
  // before the emulator is shut down.
  if (library_) platform::FreeLibraryFile(library_);
  library_ = nullptr;
  // Cleared with the library, so that a later call finds null in CallExport and does not jump into
  // unloaded code.
  init_ = nullptr;
  perform_ = nullptr;
  direct_ = nullptr;
  errorInfo_ = nullptr;
  TextsOnModal(nullptr);
  if (emulatorUp_) EmulatorShutDown();
  emulatorUp_ = false;
  store_.Close();
  if (dataOpen_) DataClose();
  dataOpen_ = false;
}

HostContext Host::MakeContext() const {
  HostContext context{};
  context.ComponentGUID = kComponentGuid;
  context.KindGUID = kKindGuid;
  context.HostService = &ServiceEntry;
  context.HostPerform = &PerformEntry;
  context.ThirdCallback = reinterpret_cast<void*>(&ThirdEntry);
  // Until a real window exists the context carries the constant kHostWindow, so the module does
  // not see a zero handle.
  const uint32_t window = hostWindow_.load();
  context.HostWindow = window ? window : kHostWindow;
  context.HostValue1 = kHostValue;
  context.HostValue2 = 0;
  context.LanguageID = options_.language;
  return context;
}

StepResult Host::Init(int32_t objectId, int32_t mode, void* data, uint32_t dataSize) {
  InitRequest request{};
  request.Size = sizeof(InitRequest);
  request.Version = 1;
  request.ObjectID = objectId;
  request.Mode = mode;
  return CallExport(init_, request, data, dataSize);
}

// Sends the init request with mode 1. If the host thread takes no task, the window is made on the
// calling thread instead. The context is built afterwards so that it carries the new handle, and
// it is a local variable, so its address holds only for the duration of the call.
StepResult Host::Create(int32_t objectId) {
  // The window lives on the host thread, where the components' dialogs run.
  if (!hostWindow_.load() && !RunOnHostThread([this] { hostWindow_ = MakeHostWindow(); }))
    hostWindow_ = MakeHostWindow();
  HostContext context = MakeContext();
  return Init(objectId, 1, &context, sizeof(context));
}

// Zeroing the request first leaves the fields not set here at 0. SourceID is always 0, and the
// phase is passed on as given.
StepResult Host::Perform(int32_t objectId, int32_t operationId, uint8_t phase, void* data, uint32_t dataSize,
                         int32_t userId) {
  PerformRequest request{};
  request.Size = sizeof(PerformRequest);
  request.Version = 1;
  request.ObjectID = objectId;
  request.SourceID = 0;
  request.UserID = userId;
  request.OperationID = operationId;
  request.PhaseFlags = phase;
  return CallExport(perform_, request, data, dataSize);
}

bool Host::Report(const std::string& step, const StepResult& result) {
  const bool ok = result.Ok();
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    // Result 0 is "nothing done": neither a success nor an error.
    out_ << (ok                                            ? "ok   "
             : result.returned && result.block.Result == 0 ? "none "
                                                           : "FAIL ")
         << step << ": Result " << result.block.Result << "  ErrorCode " << Hex(result.block.ErrorCode)
         << "  ErrorClass " << result.block.ErrorClass << "  Text \""
         << platform::Cp1251ToUtf8(FieldText(result.block.Text, sizeof(result.block.Text))) << "\"";
    if (!result.returned) out_ << "  (the export returned false)";
    out_ << std::endl;
  }
  // Called after the block above has released outMutex_: Record locks it again, and a std::mutex
  // locked twice by one thread would hang.
  Record(step, result);
  return ok;
}

// Takes the tape lines gathered since the previous step, so three lines printed during this
// operation belong to this step and the next one starts empty. The tape is taken even without JSON
// output, since the observer gets it too.
void Host::Record(const std::string& step, const StepResult& result) {
  StepReport report{step, result, {}};
  StepObserver observer;
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    report.tape.swap(stepTape_);
    if (json_) {
      // The previous step is complete once a new one is reported, so it is written before its
      // place is reused.
      WriteOpenStep();
      steps_->open = StepJson(report, result.Ok());
      steps_->anyStep = true;
    }
    observer = observer_;
  }
  // Called on a copy and without the lock, so that the observer may itself print, add details or
  // replace the observer.
  if (observer) observer(report);
}

// A field goes to the step reported last. Before the first step of a command there is none, so it
// is kept in the command's own fields until EndCommand. Without JSON output it is dropped.
void Host::AddDetail(const std::string& key, const nlohmann::ordered_json& value) {
  std::lock_guard<std::mutex> lock(outMutex_);
  if (!json_) return;
  (steps_->open ? *steps_->open : steps_->command)[key] = value;
}

// Hands back the observer that was set before, so that a caller can put it back when done.
Host::StepObserver Host::ObserveSteps(StepObserver observer) {
  std::lock_guard<std::mutex> lock(outMutex_);
  std::swap(observer, observer_);
  return observer;
}

// The caller must hold outMutex_. Indent -1 keeps the object on a single line, and the reset
// afterwards keeps it from being written twice.
void Host::WriteOpenStep() {
  if (!json_ || !steps_->open) return;
  // Texts that are no UTF-8 must not cost the step its line.
  *json_ << steps_->open->dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n' << std::flush;
  steps_->open.reset();
}

// Writes the step still open, then, where needed, an object for the command itself. A command that
// reported two steps and had no fields before the first ends with just its second step written.
// One without steps gets an object of its own: status 0 gives Result 1, any other status gives
// Result -2.
void Host::EndCommand(const std::string& command, int status) {
  std::lock_guard<std::mutex> lock(outMutex_);
  if (!json_) return;
  WriteOpenStep();
  JsonSteps& steps = *steps_;
  if (!steps.anyStep || !steps.command.empty()) {
    StepReport report{command, {}, {}};
    report.result.returned = true;
    report.result.block.Result = status == 0 ? 1 : -2;
    // Tape lines that came after the last step, or without any step, go into the command's object.
    report.tape.swap(stepTape_);
    ordered_json object = StepJson(report, status == 0);
    // A command of the host's own says why it failed in its last line.
    if (status != 0 && !steps.lines.empty()) object["Text"] = steps.lines.back();
    object["lines"] = steps.lines;
    // Added last, so a field from AddDetail replaces a standard key of the same name.
    for (const auto& [key, value] : steps.command.items()) object[key] = value;
    steps.open = std::move(object);
    WriteOpenStep();
  }
  // Fresh state, so that fields, printed lines and the anyStep mark do not carry over into the
  // next command.
  steps_ = std::make_unique<JsonSteps>();
}

// The log is read before the lock is taken. The lock is then held over all lines, so no tape line
// falls between them; for that reason this uses Line, as Print would lock a second time.
void Host::PrintLog() {
  const auto entries = store_.ReadLog();
  std::lock_guard<std::mutex> lock(outMutex_);
  Line("operation log (" + std::to_string(entries.size()) + " lines)");
  for (const LogEntry& e : entries)
    Line("  " + std::to_string(e.id) + "  " + e.at + "  " + platform::Cp1251ToUtf8(e.line));
}

void Host::Print(const std::string& utf8Line) {
  std::lock_guard<std::mutex> lock(outMutex_);
  Line(utf8Line);
}

// The caller must hold outMutex_. The line is also remembered in JSON mode, where EndCommand puts
// it into the command's object.
void Host::Line(const std::string& utf8Line) {
  out_ << utf8Line << std::endl;
  if (json_) steps_->lines.push_back(utf8Line);
}

// Returns the lines printed since the previous call and leaves the buffer empty; the tape of the
// current step is not touched.
std::vector<std::string> Host::TakeTape() {
  std::lock_guard<std::mutex> lock(outMutex_);
  std::vector<std::string> lines;
  lines.swap(tape_);
  return lines;
}

std::string Host::InfDirectory() const { return (fs::path(options_.dataDir) / "inf").string() + "/"; }

std::string Host::ProgramDirectory() const {
  return platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&ServiceEntry));
}

std::string Host::ModulePath() const {
  return options_.modulePath.empty() ? KitLibraryDirectory(ProgramDirectory()) + QEL_MODULE_FILE_NAME
                                     : options_.modulePath;
}

// The path "lib/qelfpf" gives "lib/", while a bare file name has no parent and gives an empty
// string.
std::string Host::ModuleDirectory() const {
  const fs::path module(ModulePath());
  return module.has_parent_path() ? module.parent_path().string() + "/" : std::string();
}

// Static, because the module calls it as a plain function. Without a host, or with a request whose
// Size is below the known structure, it returns false before reading any other field; a larger
// Size is accepted.
bool QEL_CALL Host::ServiceEntry(InitRequest* request, void* data, uint32_t dataSize) {
  if (!g_host || !request || request->Size < sizeof(InitRequest)) return false;
  try {
    return g_host->Service(*request, data, dataSize);
  } catch (...) {
    return false;  // nothing may unwind into the module
  }
}

bool QEL_CALL Host::PerformEntry(PerformRequest* request, void* data, uint32_t dataSize) {
  if (!g_host || !request || request->Size < sizeof(PerformRequest)) return false;
  try {
    return g_host->PerformDriver(*request, data, dataSize);
  } catch (...) {
    return false;
  }
}

bool QEL_CALL Host::ThirdEntry(InitRequest*, void*, uint32_t) { return false; }

// Runs a function of the module on the host thread. True means that the request was answered, with
// the outcome in its error block; false is left for the case where the task could not be queued.
bool Host::PerformDriver(PerformRequest& request, void* data, uint32_t dataSize) {
  const int32_t driverOperation = DataDriverOperationId();
  // The test for -1 stands apart, because a request that itself carries -1 would otherwise match
  // an operation that has no number.
  if (driverOperation == -1 || request.OperationID != driverOperation) {
    SetFailure(request.Error, 1, "host: no such host operation");
    return true;
  }
  if (!data || dataSize < sizeof(QEL_DRIVER_DISPATCH)) {
    // Code 4 stands for data that is present but too short, code 2 for data that is missing.
    SetFailure(request.Error, dataSize < sizeof(QEL_DRIVER_DISPATCH) && data ? 4 : 2,
               "host: driver dispatch record missing");
    return true;
  }
  QEL_DRIVER_DISPATCH dispatch;
  // Copied out because the caller's record may be gone when a queued task runs; the lambda below
  // holds its own copy as well.
  std::memcpy(&dispatch, data, sizeof(dispatch));
  if (!dispatch.Entry) {
    SetFailure(request.Error, 2, "host: driver dispatch entry missing");
    return true;
  }
  // On the host thread the entry has finished when this returns. From another thread it is only
  // queued and nobody waits for it, so success then means accepted, and the component must stay
  // alive until the task has run.
  if (thread_.IsHostThread()) {
    dispatch.Entry(dispatch.Component);
  } else if (!thread_.Post([dispatch] { dispatch.Entry(dispatch.Component); })) {
    return false;  // no host thread to run it
  }
  SetSuccess(request.Error);
  return true;
}

// Answers one request by its Mode. A refused request still returns true with the reason in the
// error block; only an unknown mode both fills the block and returns false.
bool Host::Service(InitRequest& request, void* data, uint32_t dataSize) {
  __QEL_ERROR_INFO& block = request.Error;
  auto* bytes = static_cast<uint8_t*>(data);
  // Fills in the error block itself when it answers false, so the cases below just return true
  // after it. Null data passes when no bytes are needed.
  auto needs = [&](uint32_t size) {
    if (!data && size > 0) {
      SetFailure(block, 2, "host: request data missing");
      return false;
    }
    if (dataSize < size) {
      SetFailure(block, 4, "host: request data too small");
      return false;
    }
    return true;
  };
  // A GUID in, the host's number for it written back beside it.
  auto answerLookup = [&](int32_t (*idOf)(const GUID&)) {
    if (!needs(sizeof(QEL_GUID_LOOKUP))) return true;
    QEL_GUID_LOOKUP lookup;
    std::memcpy(&lookup, bytes, sizeof(lookup));
    const int32_t id = idOf(lookup.Guid);
    // Only the Id is written back, and the GUID stays as sent. An operation that is not found is
    // answered with -1 and still counts as success.
    std::memcpy(bytes + offsetof(QEL_GUID_LOOKUP, Id), &id, sizeof(id));
    SetSuccess(block);
    return true;
  };
  switch (request.Mode) {
    case kServiceOperationId:
      return answerLookup([](const GUID& guid) {
        int32_t id = -1;
        return DataFindOperationId(guid, &id) ? id : -1;
      });
    case kServiceComponentKey:
      return answerLookup(&DataComponentKey);
    case kServiceConfigSize: {
      if (!needs(4)) return true;
      const auto config = store_.LoadConfig(request.ObjectID);
      // No stored configuration reads as size 0, the same as an empty one.
      const int32_t size = config ? static_cast<int32_t>(config->size()) : 0;
      std::memcpy(bytes, &size, sizeof(size));
      SetSuccess(block);
      return true;
    }
    case kServiceConfigRead: {
      const auto config = store_.LoadConfig(request.ObjectID);
      const size_t size = config ? config->size() : 0;
      // A buffer that is too short is not an error: with 100 bytes stored and room for 40, the
      // first 40 are copied. With nothing stored no bytes are needed, so even null data succeeds.
      if (!needs(static_cast<uint32_t>(std::min<size_t>(size, dataSize)))) return true;
      if (size > 0) std::memcpy(bytes, config->data(), std::min<size_t>(size, dataSize));
      SetSuccess(block);
      return true;
    }
    case kServiceConfigWrite: {
      if (!needs(dataSize)) return true;
      // Built with an explicit length, so zero bytes inside the configuration are kept.
      const std::string config(reinterpret_cast<const char*>(bytes), dataSize);
      if (!store_.SaveConfig(request.ObjectID, config)) {
        SetFailure(block, 1, "host: the configuration could not be stored");
        return true;
      }
      SetSuccess(block);
      return true;
    }
    case kServiceLog: {
      if (!needs(sizeof(QEL_LOG_RECORD))) return true;
      QEL_LOG_RECORD record;
      std::memcpy(&record, bytes, sizeof(record));
      // Stored in the module's own cp1251; only the printed copy below is converted to UTF-8.
      const std::string line = FieldText(record.Line, sizeof(record.Line));
      if (!store_.AppendLog(platform::GuidToText(record.ComponentGUID), line, DateTimeText(platform::LocalNow()))) {
        SetFailure(block, 1, "host: the operation log could not be written");
        return true;
      }
      if (!options_.quiet) {
        std::lock_guard<std::mutex> lock(outMutex_);
        out_ << "  log  | " << platform::Cp1251ToUtf8(line) << '\n' << std::flush;
      }
      SetSuccess(block);
      return true;
    }
    case kServiceMessageBox:
      if (!needs(sizeof(QEL_MESSAGE_BOX))) return true;
      return ShowMessageBox(request, bytes, dataSize);
    case kServiceDialogBox:
      if (!needs(sizeof(QEL_DIALOG_BOX))) return true;
      return ShowDialog(request, bytes, dataSize, false);
    case kServiceDialogBoxParams:
      if (!needs(sizeof(QEL_DIALOG_BOX_PARAMS))) return true;
      return ShowDialog(request, bytes, dataSize, true);
    case kServiceLanguage: {
      if (!needs(sizeof(QEL_LANGUAGE_QUERY))) return true;
      const int32_t language = options_.language;
      std::memcpy(bytes + offsetof(QEL_LANGUAGE_QUERY, Language), &language, sizeof(language));
      SetSuccess(block);
      return true;
    }
    case kServicePorts: {
      if (!needs(sizeof(QEL_PORT_LIST))) return true;
      QEL_PORT_LIST ports{};
      // All 16 slots are marked with owner -1, and the first four get the names COM1 to COM4; the
      // remaining names stay empty.
      for (int i = 0; i < 16; ++i) ports.Ports[i].OwnerObjectID = -1;
      for (int i = 0; i < 4; ++i) std::snprintf(ports.Ports[i].Name, sizeof(ports.Ports[i].Name), "COM%d", i + 1);
      std::memcpy(bytes, &ports, sizeof(ports));
      SetSuccess(block);
      return true;
    }
    case kServiceBeforeActivate:
      SetSuccess(block);
      return true;
    default:
      // Unlike the refusals above, this one is also reported through the return value.
      SetFailure(block, 1, "host: unknown service request");
      return false;
  }
}

bool Host::ShowMessageBox(InitRequest& request, const uint8_t* record, uint32_t) {
  QEL_MESSAGE_BOX box;
  std::memcpy(&box, record, sizeof(box));
  std::string text = FieldText(box.Text, sizeof(box.Text));
  if (text.empty() && box.ErrorInfo) {
    // An error box without a text of its own shows the error it describes.
    const __QEL_ERROR_INFO& error = *box.ErrorInfo;
    // Slash codes are markup of the dialog text. Code 31 of class 4 starts the box with "Error
    // 0x0000001F (class 4)", and the error's own text, if it has one, follows after "/n".
    text = "/L/BError " + Hex(error.ErrorCode) + " (class " + std::to_string(error.ErrorClass) + ")/b";
    const std::string errorText = FieldText(error.Text, sizeof(error.Text));
    if (!errorText.empty()) text += "/n" + errorText;
  }
  std::string caption = "Message";
  if (box.Source == 1) caption = "Service request " + std::to_string(box.Number) + " failed";
  if (box.Source == 2) caption = "Operation " + std::to_string(box.Number) + " failed";
  {
    // Held while the message is shown, so that tape and log lines from other threads do not run
    // into it.
    std::lock_guard<std::mutex> lock(outMutex_);
    terminal_.Message(caption, text);
  }
  const int32_t answer = 1;  // OK
  // The answer goes into the caller's record, not the local copy; the parameter is const, hence
  // the cast.
  std::memcpy(const_cast<uint8_t*>(record) + offsetof(QEL_MESSAGE_BOX, Answer), &answer, sizeof(answer));
  SetSuccess(request.Error);
  return true;
}

bool Host::ShowDialog(InitRequest& request, uint8_t* record, uint32_t, bool withParameters) {
  QEL_DIALOG_BOX dialog;
  std::memcpy(&dialog, record, sizeof(dialog));
  std::string text = FieldText(dialog.Text, sizeof(dialog.Text));
  const std::string caption = FieldText(dialog.Caption, sizeof(dialog.Caption));
  // With parameters (request 27) the module has filled the placeholders already.
  (void)withParameters;
  // Buttons are a bit set of four slots; slot n (from 1) answers n.
  // 12 = Yes (3) and No (4); 3 = OK (1) and Cancel (2); 1 = OK.
  int32_t answer = 1;
  std::lock_guard<std::mutex> lock(outMutex_);
  // Both bits of a pair must be set for a question. With all four set, Yes and No win because they
  // are tested first.
  if ((dialog.Buttons & 0x0C) == 0x0C) {
    answer = terminal_.AskYesNo(caption, text) ? 3 : 4;
  } else if ((dialog.Buttons & 0x03) == 0x03) {
    answer = terminal_.AskYesNo(caption, text) ? 1 : 2;
  } else {
    terminal_.Message(caption, text);
    // The lowest set bit decides: Buttons 8 alone answers 4, Buttons 5 answers 1. With no bit set
    // the answer stays 1.
    for (int slot = 0; slot < 4; ++slot)
      if (dialog.Buttons & (1 << slot)) {
        answer = slot + 1;
        break;
      }
  }
  std::memcpy(record + offsetof(QEL_DIALOG_BOX, Answer), &answer, sizeof(answer));
  SetSuccess(request.Error);
  return true;
}

// Runs a task on the host thread and waits for it; false means that it could not be queued and did
// not run. On the host thread itself the task runs directly, since waiting there for a queued task
// would block the thread that has to run it.
bool Host::RunOnHostThread(const std::function<void()>& task) {
  if (thread_.IsHostThread()) {
    task();
    return true;
  }
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr failure;
  // Capturing by reference works only because this function does not leave until the task has set
  // finished.
  if (!thread_.Post([&] {
        try {
          task();
        } catch (...) {
          // An exception is carried over to the waiting caller and thrown again there, so it does
          // not escape on the host thread.
          failure = std::current_exception();
        }
        // The lock is held through the notification. Otherwise the waiter could see finished,
        // return and destroy the condition variable while it is still being notified.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
      }))
    return false;
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers a task that finished before the wait began, as well as spurious wake-ups.
  done.wait(lock, [&] { return finished; });
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace qel::host
