/*
 * Plays the host for the module inside the fuzz process. The first Instance call runs Start, which
 * prepares the database and the emulator, loads the module and fetches its exports. A target then
 * enters the module through Request or RunOperation, and the module comes back through the static
 * entries, which forward to Service or DriverWork on the one instance. Both count their calls, so
 * a fault or refusal armed beforehand strikes at a chosen one; StartRun must come before the
 * arming, since it clears it.
 */
#include "fuzz_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fprnemu/control.h"
#include "qel/platform/com.h"
#include "qel/platform/system.h"
#include "qeldblib/host_api.h"

// The module's driver trace goes nowhere: a fuzz run makes millions of calls.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}

namespace qel::fuzz {

namespace {

// Indexed by OperationIndex, so the order must match that enum; the driver's text comes last, at
// index 13 (kOpDriver).
const char* const kOperationGuids[kOperationCount] = {
    "{FC85170C-AB69-434F-BBC8-361635975366}", "{3F6538B9-87AF-4AF2-A465-B28543AA44D0}",
    "{94D599F3-4531-4FEF-97D6-A6CFFD7A9F2A}", "{22F65BA6-A745-49E9-AFA6-B065A7991DB1}",
    "{102E7781-7ADF-4B48-8D68-82A5BBF6588A}", "{9A5F8369-EE8F-420B-B3C4-724DF3CDF4BC}",
    "{84156EF3-6DB3-4313-9B4E-B8701B983243}", "{8961C2F8-5251-4F06-9465-556DFE277A0D}",
    "{9BE3E6A0-93DF-415C-9981-D70CD92F520F}", "{D8EA7DDD-0D26-4AB1-A2C0-A52B81CAB0AF}",
    "{630BAA29-78B7-4EA8-BBCC-A92372CF2F49}", "{820A4737-349A-4A66-9A69-FE05AAAC63C5}",
    "{D3AA216D-EA25-4A2D-AC56-F85F1D8A4262}", kDriverOperationGuidText,
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "fuzz host: %s\n", what.c_str());
  std::abort();
}

std::string ProgramDirectory() {
  static int anchor;
  return platform::ModuleDirectoryOf(&anchor);
}

void Succeed(__QEL_ERROR_INFO& block) {
  block.Result = 1;
  block.ErrorCode = 0;
  block.ErrorClass = 0;
}

}  // namespace

// The instance is created on first use and is not deleted, so callbacks find a host until the
// process ends. Start must not make the module call back: the entries call Instance, which would
// re-enter this unfinished initialisation.
FuzzHost& FuzzHost::Instance() {
  static FuzzHost* host = [] {
    auto* h = new FuzzHost();
    h->Start();
    return h;
  }();
  return *host;
}

void FuzzHost::Start() {
  // Host data in memory; the message files come from the build's inf/.
  if (!QelDbOpen(":memory:") || !QelDbSeedDemoShop()) Die(std::string("host database: ") + QelDbLastError());
  if (FprnEmuSetStateDirectory("") != 0) Die("emulator state in memory");
  FprnEmuReset();
  platform::ComInitializeThread();
  std::string error;
  void* module = platform::LoadLibraryFile(ProgramDirectory() + QEL_FUZZ_MODULE_FILE, &error);
  if (!module) Die("module: " + error);
  init = reinterpret_cast<QEL_INIT_FN>(platform::LibrarySymbol(module, "QELInit"));
  perform = reinterpret_cast<QEL_PERFORM_FN>(platform::LibrarySymbol(module, "QELPerform"));
  direct = reinterpret_cast<QEL_DIRECT_FN>(platform::LibrarySymbol(module, "QELDirectY"));
  errorInfo = reinterpret_cast<QEL_GET_ERROR_INFO_FN>(platform::LibrarySymbol(module, "QELGetErrorInfo"));
  if (!init || !perform || !direct || !errorInfo) Die("module exports missing");
  // The module stays loaded for the whole process: the fuzzer's coverage
  // counters live in it.
}

HostContext FuzzHost::Context() const {
  HostContext context{};
  context.ComponentGUID = kComponentGuid;
  context.KindGUID = kKindGuid;
  context.HostService = &ServiceEntry;
  context.HostPerform = &PerformEntry;
  context.ThirdCallback = reinterpret_cast<void*>(&ThirdEntry);
  context.HostWindow = 0x10010;
  context.HostValue1 = 7;
  context.LanguageID = 0x0409;
  return context;
}

// The numbers are cached for the rest of the process once all 14 are known. While even one is
// missing, resolved falls back to false and the next call looks up the whole table again.
int32_t FuzzHost::OperationId(int index) const {
  if (index < 0 || index >= kOperationCount) return -1;
  static int32_t known[kOperationCount] = {};
  static bool resolved = false;
  if (!resolved) {
    resolved = true;
    for (int i = 0; i < kOperationCount; ++i) {
      GUID guid{};
      known[i] = -1;
      if (platform::GuidFromText(kOperationGuids[i], &guid) && !QelDbFindOperationId(&guid, &known[i])) known[i] = -1;
      if (known[i] == -1) resolved = false;  // not registered yet: ask again next time
    }
  }
  return known[index];
}

// A failure that the module reports in the result block goes back to the caller; only a false
// return ends the process.
__QEL_ERROR_INFO FuzzHost::Request(int32_t objectId, int32_t mode, void* data, uint32_t size) {
  InitRequest request{};
  request.Size = sizeof request;
  request.Version = 1;
  request.ObjectID = objectId;
  request.Mode = mode;
  request.Error.ObjectID = -1;
  if (!init(&request, data, size)) Die("QELInit returned false for mode " + std::to_string(mode));
  return request.Error;
}

__QEL_ERROR_INFO FuzzHost::RunOperation(int32_t objectId, int index, void* data, uint32_t size) {
  PerformRequest request{};
  request.Size = sizeof request;
  request.Version = 1;
  request.ObjectID = objectId;
  request.UserID = 1;
  request.OperationID = OperationId(index);
  request.PhaseFlags = kPhase2;
  request.Error.ObjectID = -1;
  if (!perform(&request, data, size)) Die("QELPerform returned false");
  return request.Error;
}

// Zero switches the fault and the refusal off: the counters are raised before they are compared,
// so the first call is already number 1. configs_ is left alone and carries over to the next run.
void FuzzHost::StartRun() {
  yesLeft_ = 0;
  dispatches_ = faultAt_ = faultCode_ = 0;
  faultLostAnswer_ = false;
  serviceCalls_ = refuseAt_ = 0;
  refuseWithResult_ = false;
}

// Counted from the dispatches already made: after 3 of them, at = 1 stores 4, and the next
// dispatch raises the counter to 4 and matches.
void FuzzHost::FaultAtDispatch(int at, int code, bool lostAnswer) {
  faultAt_ = dispatches_ + at;
  faultCode_ = code;
  faultLostAnswer_ = lostAnswer;
}

// Unlike a fault, this is an absolute position in the run: once 2 service calls have been made, at
// = 1 no longer matches.
void FuzzHost::RefuseServiceCall(int at, bool refuseWithResult) {
  refuseAt_ = at;
  refuseWithResult_ = refuseWithResult;
}

// Size is checked before the record is passed on by reference, because Service works with the full
// layout; a larger Size is accepted.
bool QEL_CALL FuzzHost::ServiceEntry(InitRequest* request, void* data, uint32_t dataSize) {
  if (!request || request->Size < sizeof(InitRequest)) return false;
  return Instance().Service(*request, data, dataSize);
}

bool QEL_CALL FuzzHost::PerformEntry(PerformRequest* request, void* data, uint32_t dataSize) {
  if (!request || request->Size < sizeof(PerformRequest)) return false;
  return Instance().DriverWork(*request, data, dataSize);
}

bool QEL_CALL FuzzHost::ThirdEntry(InitRequest*, void*, uint32_t) { Die("the third host callback was called"); }

// Each answer checks the size the module declared before it touches the data,
// as a careful host does.
bool FuzzHost::Service(InitRequest& request, void* data, uint32_t dataSize) {
  // Equality makes the refusal a single event: later calls are answered again. The plain refusal
  // returns before Succeed and leaves the result block as the module sent it.
  if (++serviceCalls_ == refuseAt_) {
    if (!refuseWithResult_) return false;
    request.Error.Result = 0;
    return true;
  }
  Succeed(request.Error);
  const int32_t objectId = request.ObjectID;
  auto fits = [&](size_t size) { return data && dataSize >= size; };
  switch (request.Mode) {
    case kServiceOperationId: {
      if (!fits(sizeof(QEL_GUID_LOOKUP))) return false;
      auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
      int32_t id = -1;
      lookup->Id = QelDbFindOperationId(&lookup->Guid, &id) ? id : -1;
      return true;
    }
    case kServiceComponentKey:
      if (!fits(sizeof(QEL_GUID_LOOKUP))) return false;
      static_cast<QEL_GUID_LOOKUP*>(data)->Id = 1;
      return true;
    case kServiceConfigSize:
      if (!fits(sizeof(int32_t))) return false;
      *static_cast<int32_t*>(data) = static_cast<int32_t>(configs_[objectId].size());
      return true;
    case kServiceConfigRead: {
      const std::string& config = configs_[objectId];
      // Tested before fits, which rejects a null buffer even for size 0: reading an empty
      // configuration succeeds without a buffer.
      if (config.empty()) return true;
      if (!fits(config.size())) return false;
      std::memcpy(data, config.data(), config.size());
      return true;
    }
    case kServiceConfigWrite:
      // Null data stores an empty text whatever dataSize says; otherwise all dataSize bytes
      // replace the old text, zero bytes included.
      configs_[objectId].assign(static_cast<const char*>(data), data ? dataSize : 0);
      return true;
    case kServiceMessageBox:
      if (!fits(sizeof(QEL_MESSAGE_BOX))) return false;
      static_cast<QEL_MESSAGE_BOX*>(data)->Answer = 1;
      return true;
    case kServiceDialogBox:
    case kServiceDialogBoxParams: {
      if (!fits(sizeof(QEL_DIALOG_BOX))) return false;
      auto* dialog = static_cast<QEL_DIALOG_BOX*>(data);
      int32_t answer = 1;
      // After AnswerYes(2) the first two Yes/No questions get kAnswerYes and the third gets 4.
      // Other button sets get 1 and use up none of the count.
      if (dialog->Buttons == kButtonsYesNo) {
        answer = yesLeft_ > 0 ? kAnswerYes : 4;
        if (yesLeft_ > 0) --yesLeft_;
      }
      dialog->Answer = answer;
      return true;
    }
    case kServiceLanguage:
      if (!fits(sizeof(QEL_LANGUAGE_QUERY))) return false;
      static_cast<QEL_LANGUAGE_QUERY*>(data)->Language = 0x0409;
      return true;
    case kServicePorts: {
      if (!fits(sizeof(QEL_PORT_LIST))) return false;
      auto* ports = static_cast<QEL_PORT_LIST*>(data);
      for (auto& port : ports->Ports) port = QEL_PORT_ENTRY{-1, {}};
      std::memcpy(ports->Ports[0].Name, "COM1", 5);
      return true;
    }
    case kServiceLog:
    case kServiceBeforeActivate:
      return true;
    default:
      return false;
  }
}

bool FuzzHost::DriverWork(PerformRequest& request, void* data, uint32_t dataSize) {
  if (request.OperationID != QelDbDriverOperationId() || !data || dataSize < sizeof(QEL_DRIVER_DISPATCH)) return false;
  // Copied out because data need not be aligned for the record.
  QEL_DRIVER_DISPATCH dispatch;
  std::memcpy(&dispatch, data, sizeof dispatch);
  // Requests rejected above do not count. The fault goes to the emulator before Entry runs, so
  // that it is in place for the driver call made there.
  if (++dispatches_ == faultAt_) {
    if (faultLostAnswer_)
      FprnEmuLoseAnswer("*", 1, faultCode_);
    else
      FprnEmuFailNext("*", 1, faultCode_);
  }
  Succeed(request.Error);
  // Runs the driver work on this stack, so Entry has returned before the module gets its answer.
  // The success written above says only that the dispatch was accepted.
  dispatch.Entry(dispatch.Component);
  return true;
}

}  // namespace qel::fuzz
