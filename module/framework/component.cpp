#include "framework/component.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/host_libs.h"
#include "qel/platform/com.h"
#include "qel/platform/time.h"

namespace qel {

namespace {

// One value for the whole module, not one per component: each creation that passes its checks
// overwrites it with the language of its host context.
std::atomic<uint16_t> g_languageId{0};

// Minimum data sizes of the component request modes.
constexpr uint32_t kRequest3DataSize = 44;
constexpr uint32_t kRequestDataSize = 4;
// Leaves one byte of the log line for the terminating zero.
constexpr size_t kLogLineMax = sizeof(QEL_LOG_RECORD::Line) - 1;

// The judging rule for a host callback: a refusal is code 1 class 4 (the
// text and tag kept); a non-positive result without a code is noCodeError
// class 3; otherwise the host's code.
void JudgeHostCall(__QEL_ERROR_INFO& block, bool answered, uint32_t noCodeError) {
  if (!answered) {
    SetRefusal(block);
    throw ErrorCode{err::kFailed};
  }
  if (block.Result <= 0) {
    if (block.ErrorCode == 0) {
      // The empty text clears what the host wrote. JudgeLibraryCall uses the overload without a
      // text and so keeps it.
      SetFailure(block, noCodeError, kClassModule, "");
      throw ErrorCode{noCodeError};
    }
    throw ErrorCode{block.ErrorCode};
  }
}

// The judging rule for a host library status record: a refusal is code 1
// class 4 (text and tag kept); a non-positive status without a code is 1 class 3.
void JudgeLibraryCall(__QEL_ERROR_INFO& status, bool answered) {
  if (!answered) {
    SetRefusal(status);
    throw ErrorCode{err::kFailed};
  }
  if (status.Result <= 0) {
    if (status.ErrorCode == 0) {
      SetFailure(status, err::kFailed, kClassModule);
      throw ErrorCode{err::kFailed};
    }
    throw ErrorCode{status.ErrorCode};
  }
}

// Message file in the host's information directory, with the separator the
// directory already uses.
std::string MessageFilePath(const char* directory) {
  // An empty directory gives the bare file name. "C:\inf" gets a backslash and "/opt/inf" a slash;
  // a path with both kinds, or with neither, gets a slash.
  std::string path(directory);
  if (!path.empty() && path.back() != '\\' && path.back() != '/')
    path += path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
  return path + kMessageFileName;
}

}  // namespace

uint16_t ModuleLanguageID() { return g_languageId.load(); }
void SetModuleLanguageID(uint16_t language) { g_languageId.store(language); }

CQELComponent::CQELComponent() = default;

// The object must have been destroyed through kInitDestroy before it is deleted, otherwise the
// destructor raises an error block, not an ErrorCode. An object whose creation failed is exempt.
CQELComponent::~CQELComponent() noexcept(false) {
  if (Initialised && !creationFailed_) {
    __QEL_ERROR_INFO refusal{};
    ResetBlock(refusal, ObjectID, 0);
    SetFailure(refusal, err::kFailed, kClassModule, "[OBJECTS]: object still alive");
    throw refusal;
  }
  Operations.Clear();
  TableLock.Destroy();
  RequestLock.Destroy();
}

// ---- base operations ----

void CQELComponent::OtherRequest(InitRequest*, void*, uint32_t) {}
void CQELComponent::Initialize(InitRequest*, void*, uint32_t) {}
void CQELComponent::Finalize(InitRequest*, void*, uint32_t) {}
// Of the base request modes, 3, 4, 10, 12 and 14 are refused unless a component overrides them;
// the others quietly do nothing and so count as done.
void CQELComponent::Request3(InitRequest*, void*, uint32_t) { throw ErrorCode{err::kUnsupported}; }
void CQELComponent::Request4(InitRequest*, void*, uint32_t) { throw ErrorCode{err::kUnsupported}; }
void CQELComponent::Activate(InitRequest*, void*, uint32_t) {}
void CQELComponent::Deactivate(InitRequest*, void*, uint32_t) {}
void CQELComponent::Suspend(InitRequest*, void*, uint32_t) {}
void CQELComponent::Resume(InitRequest*, void*, uint32_t) {}
// The result false means that the configuration is not written back.
bool CQELComponent::ShowProperties(InitRequest*, std::string&) { return false; }
void CQELComponent::Request10(InitRequest*, void*, uint32_t) { throw ErrorCode{err::kUnsupported}; }
void CQELComponent::LoadConfiguration(InitRequest*, void*, uint32_t) {}
void CQELComponent::Request12(InitRequest*, void*, uint32_t) { throw ErrorCode{err::kUnsupported}; }
void CQELComponent::Request13(InitRequest*, void*, uint32_t) {}
void CQELComponent::Request14(InitRequest*, void*, uint32_t) { throw ErrorCode{err::kUnsupported}; }
void CQELComponent::DefaultHandler(PerformRequest*, void*, uint32_t) {}
void CQELComponent::DirectCall(DirectRequest*, void*, uint32_t) {}

void CQELComponent::GetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t) {
  // Only errors that carry this component's own ID are explained here.
  if (!Initialised || !error || error->ObjectID != ObjectID) throw ErrorCode{err::kNoObject};
  HostLibs().LoadErrorInfoTextEx(kMessageFileName, error, info, ModuleLanguageID());
}

// ---- request modes ----

bool CQELComponent::HandleRequest(InitRequest* request, void* data, uint32_t dataSize) {
  // Takes the failure when the request is null and therefore has no block of its own.
  __QEL_ERROR_INFO scratch{};
  __QEL_ERROR_INFO& block = request ? request->Error : scratch;
  return GuardBoundary(block, [&] { Locked(RequestLock, [&] { HandleLocked(request, data, dataSize); }); });
}

void CQELComponent::HandleLocked(InitRequest* request, void* data, uint32_t dataSize) {
  if (Busy) throw ErrorCode{err::kBusy};
  if (!request) throw ErrorCode{err::kFailed};
  if (request->Size < sizeof(InitRequest)) throw ErrorCode{err::kTooSmall};
  if (request->Version > kMaxRecordVersion) throw ErrorCode{err::kVersion};
  const int32_t mode = request->Mode;
  // Creation is the one mode accepted before the object exists; every other mode needs a matching
  // object ID.
  if (mode != kInitCreate && (!Initialised || ObjectID != request->ObjectID)) throw ErrorCode{err::kNoObject};
  __QEL_ERROR_INFO& block = request->Error;
  // Success is assumed up front. An operation reports failure by throwing or by writing a negative
  // Result, which the suspend and deactivate steps check afterwards.
  SetSuccess(block, ObjectID);

  auto needData = [&](uint32_t minimum) { RequireRecord(data, dataSize, minimum); };

  switch (mode) {
    case kInitNone: break;
    case kInitCreate: Create(request, data, dataSize); break;
    case kInitDestroy:
      // If deactivation or Finalize throws, Initialised stays set and the object still counts as
      // alive.
      if (Active) RunDeactivate(request, data, dataSize);
      Finalize(request, data, dataSize);
      Initialised = false;
      break;
    case kInitRequest3:
      needData(kRequest3DataSize);
      Request3(request, data, dataSize);
      break;
    case kInitRequest4:
      needData(kRequestDataSize);
      Request4(request, data, dataSize);
      break;
    case kInitActivate: {
      InitRequest announce{};
      announce.Mode = kServiceBeforeActivate;
      // A refused announcement only shows an error box; the activation goes on.
      CallHostService(&announce, nullptr, 0);
      // The table is filled under the lock because Perform may be searching it on another thread.
      Locked(TableLock, [&] { RegisterWithSelfRegistration(request); });
      Activate(request, data, dataSize);
      Suspended = false;
      Active = true;
      break;
    }
    case kInitDeactivate:
      if (Active) RunDeactivate(request, data, dataSize);
      // A component still active after a failed deactivation keeps its operations.
      if (!Active) Locked(TableLock, [&] { Operations.Clear(); });
      break;
    case kInitSuspend:
      if (!Suspended) {
        // Marked first, so that no new operation starts meanwhile; a failed
        // suspension takes the mark back, so that the next request runs it again.
        Suspended = true;
        Suspend(request, data, dataSize);
        if (block.Result < 0) Suspended = false;
      }
      break;
    case kInitResume:
      // The mark is cleared only after Resume returns, so operations stay held back while it runs,
      // and an exception leaves the component suspended.
      if (Suspended) Resume(request, data, dataSize);
      Suspended = false;
      break;
    case kInitProperties: {
      std::string configuration = FetchConfiguration();
      // ShowProperties edits the string in place; its new content is stored only if it returns
      // true. An empty configuration is sent as a null pointer with size 0.
      if (ShowProperties(request, configuration)) {
        InitRequest store{};
        SendServiceRequest(kServiceConfigWrite, configuration.empty() ? nullptr : configuration.data(),
                           static_cast<uint32_t>(configuration.size()), store);
      }
      break;
    }
    case kInitRequest10:
      needData(kRequestDataSize);
      Request10(request, data, dataSize);
      break;
    case kInitConfiguration: {
      std::string configuration = FetchConfiguration();
      // The handler gets the configuration fetched from the host, not the data of the request, and
      // must accept a null pointer with size 0.
      LoadConfiguration(request, configuration.empty() ? nullptr : configuration.data(),
                        static_cast<uint32_t>(configuration.size()));
      break;
    }
    case kInitRequest12:
      needData(kRequestDataSize);
      Request12(request, data, dataSize);
      break;
    case kInitRequest13: Request13(request, data, dataSize); break;
    case kInitRequest14:
      needData(kRequestDataSize);
      Request14(request, data, dataSize);
      break;
    default:
      // An unknown mode starts with Result 0 instead of success, so it counts as done only if
      // OtherRequest says so.
      ResetBlock(block, -1, 0);
      OtherRequest(request, data, dataSize);
      break;
  }
  // Replaces the marker -1 with the real ID, which a successful creation has set by now.
  if (block.ObjectID == -1) block.ObjectID = ObjectID;
}

void CQELComponent::RunDeactivate(InitRequest* request, void* data, uint32_t dataSize) {
  // Cleared first, so that no new operation starts meanwhile; a failed
  // deactivation leaves the component active, so that the next request runs it again.
  Active = false;
  Deactivate(request, data, dataSize);
  // Result was 1 when the request began, so a negative value here was written during this request.
  if (request->Error.Result < 0) Active = true;
}

// Checks the context before storing the callbacks. Initialised is set last, so an exception from
// Initialize leaves the object uncreated and a new creation can be tried.
void CQELComponent::Create(InitRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(HostContext));
  if (Initialised) throw ErrorCode{err::kExists};
  HostContext context;
  // Working on a local copy means that data needs no particular alignment.
  std::memcpy(&context, data, sizeof context);
  if (std::memcmp(&context.ComponentGUID, &kComponentGuid, sizeof(GUID)) != 0) throw ErrorCode{err::kComponent};
  if (std::memcmp(&context.KindGUID, &kKindGuid, sizeof(GUID)) != 0) throw ErrorCode{err::kKind};
  ObjectID = request->ObjectID;
  if (ObjectID == -1) throw ErrorCode{err::kNullData};
  if (context.HostWindow == 0) throw ErrorCode{err::kHostValue};
  if (context.HostValue1 == 0) throw ErrorCode{err::kHostValue};
  if (!context.HostService) throw ErrorCode{err::kNoHostService};
  if (!context.HostPerform) throw ErrorCode{err::kNoHostPerform};
  if (!context.ThirdCallback) throw ErrorCode{err::kNoThirdCallback};
  // The callbacks are stored before Initialize runs, because host requests made from there need
  // them.
  HostWindow = context.HostWindow;
  HostValue1 = context.HostValue1;
  HostService = context.HostService;
  HostPerform = context.HostPerform;
  ThirdCallback = context.ThirdCallback;
  HostValue2 = context.HostValue2;
  SetModuleLanguageID(context.LanguageID);
  Initialize(request, data, dataSize);
  Active = false;
  Suspended = false;
  Initialised = true;
}

// ---- registration ----

void CQELComponent::AddOperation(const char* guidText, BoundHandler phase2) {
  // Only slot 2 is filled, so the same operation in another phase ends up in DefaultHandler. The
  // entry is released to the table after its ID is resolved; if that fails, the unique_ptr frees
  // it.
  auto entry = std::make_unique<CQELPerformHandler>();
  entry->Phase[2] = std::move(phase2);
  entry->OperationID = static_cast<uint32_t>(ResolveOperationId(guidText));
  Operations.Add(entry.release());
}

int32_t CQELComponent::ResolveOperationId(const char* guidText) {
  QEL_GUID_LOOKUP lookup{};
  if (!platform::GuidFromText(guidText, &lookup.Guid)) throw Exception(std::string("bad operation GUID ") + guidText);
  // The preset -1 reveals a host that reports success without giving an ID. The code raised for
  // this is the one that triggers self-registration.
  lookup.Id = -1;
  InitRequest request{};
  SendServiceRequest(kServiceOperationId, &lookup, sizeof lookup, request);
  if (lookup.Id == -1) throw ErrorCode{err::kNoOperationId};
  return lookup.Id;
}

void CQELComponent::RegisterWithSelfRegistration(InitRequest* request) {
  Operations.Clear();
  try {
    RegisterOperations();
    return;
  } catch (const ErrorCode& e) {
    if (e.code != err::kNoOperationId) throw;
  }
  // The host does not know this component yet: register it and try once more.
  SelfRegister(request->Error);
  // The first attempt may have added some operations before it met an unknown one; without this
  // they would be entered twice.
  Operations.Clear();
  RegisterOperations();
}

// Registers the message file with the host libraries in one transaction. Any failure rolls it back
// and is then raised again.
void CQELComponent::SelfRegister(__QEL_ERROR_INFO& status) {
  const HostLibraries& libs = HostLibs();
  int32_t transaction = -1;
  try {
    JudgeLibraryCall(status, libs.StartTransaction(&status, &transaction));
    char directory[1025] = {};
    // The library is told one byte less than the zeroed buffer holds, so the path stays
    // terminated.
    libs.GetQELInfDir(directory, sizeof directory - 1);
    const std::string path = MessageFilePath(directory);
    JudgeLibraryCall(status, libs.UpdateQELComponentInfo(&status, transaction, path.c_str()));
    JudgeLibraryCall(status, libs.CommitTransaction(&status, &transaction));
  } catch (...) {
    // The rollback gets its own block, so that status still shows the failure that caused it.
    __QEL_ERROR_INFO fresh{};
    ResetBlock(fresh, ObjectID, 0);
    libs.RollbackTransaction(&fresh, &transaction);
    throw;
  }
}

// ---- QELPerform and QELDirectY ----

void CQELComponent::Perform(PerformRequest* request, void* data, uint32_t dataSize) {
  if (!request) throw ErrorCode{err::kFailed};
  if (request->Size < sizeof(PerformRequest)) throw ErrorCode{err::kTooSmall};
  if (request->Version > kMaxRecordVersion) throw ErrorCode{err::kVersion};
  if (Busy) throw ErrorCode{err::kBusy};
  if (!Initialised || ObjectID != request->ObjectID) throw ErrorCode{err::kNoObject};
  // Result 0 means not handled. It stays so when the component is inactive or suspended, or the
  // operation ID is -1, since the next statement returns without an error.
  ResetBlock(request->Error, ObjectID, 0);
  if (!Active || Suspended || request->OperationID == -1) return;

  const uint8_t flags = request->PhaseFlags;
  // The lowest phase wins if several flags are set: phases 1 and 2 together give 1. With no flag
  // the phase is -1 and DefaultHandler runs.
  const int phase = (flags & kPhase0) ? 0 : (flags & kPhase1) ? 1 : (flags & kPhase2) ? 2 : (flags & kPhase3) ? 3 : -1;
  // The handler is copied under the lock: a deactivation may empty the table
  // while it runs.
  BoundHandler handler;
  Locked(TableLock, [&] {
    CQELPerformHandler* entry = Operations.Find(static_cast<uint32_t>(request->OperationID),
                                                &CQELPerformHandler::CompareKey, &CQELPerformHandler::Compare);
    if (entry && phase >= 0) handler = entry->Phase[phase];
  });
  if (handler)
    handler(request, data, dataSize);
  else
    DefaultHandler(request, data, dataSize);
  if (request->Error.ObjectID == -1) request->Error.ObjectID = ObjectID;
}

void CQELComponent::Direct(DirectRequest* request, void* data, uint32_t dataSize) {
  Locked(RequestLock, [&] {
    if (Busy) throw ErrorCode{err::kBusy};
    Busy = true;
    // The destructor clears Busy on every way out, including the exceptions thrown below.
    struct ClearBusy {
      std::atomic<bool>& busy;
      ~ClearBusy() { busy = false; }
    } clearBusy{Busy};
    if (!request) throw ErrorCode{err::kFailed};
    if (request->Size < sizeof(DirectRequest)) throw ErrorCode{err::kTooSmall};
    if (request->Version > kMaxRecordVersion) throw ErrorCode{err::kVersion};
    if (!Initialised || ObjectID != request->ObjectID) throw ErrorCode{err::kNoObject};
    DirectCall(request, data, dataSize);
    // This overwrites the block, so DirectCall can report a failure only by throwing.
    SetSuccess(request->Error, ObjectID);
  });
}

// ---- host calls ----

bool CQELComponent::PostServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) {
  // Everything the caller put into the request is lost here. Result starts at 0, so a host that
  // answers without filling the block is judged as having failed. A missing callback counts as a
  // refusal.
  std::memset(&request, 0, sizeof request);
  request.Size = sizeof(InitRequest);
  request.Version = 1;
  request.ObjectID = ObjectID;
  request.Mode = mode;
  ResetBlock(request.Error, ObjectID, 0);
  return HostService && HostService(&request, data, dataSize);
}

void CQELComponent::SendServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) {
  JudgeHostCall(request.Error, PostServiceRequest(mode, data, dataSize, request), err::kHostNoCode);
}

void CQELComponent::SendPerformRequest(int32_t operationId, void* data, uint32_t dataSize, PerformRequest& request,
                                       uint32_t noCodeError) {
  std::memset(&request, 0, sizeof request);
  request.Size = sizeof(PerformRequest);
  request.Version = 1;
  request.ObjectID = ObjectID;
  request.SourceID = ObjectID;
  request.OperationID = operationId;
  request.Error.ObjectID = ObjectID;  // the rest of the block is cleared with the record
  JudgeHostCall(request.Error, HostPerform && HostPerform(&request, data, dataSize), noCodeError);
}

bool CQELComponent::CallHostService(InitRequest* request, void* data, uint32_t dataSize) {
  if (!request) return false;
  // Saved first, because sending clears the request it is read from.
  const int32_t mode = request->Mode;
  try {
    SendServiceRequest(mode, data, dataSize, *request);
    return true;
  } catch (const ErrorCode&) {
  } catch (const Exception&) {
  }
  // The box travels in a request of its own, and SendBox swallows its failures, so a host that
  // refuses everything cannot cause a loop.
  ErrorBox(&request->Error, mode, kSourceServiceRequest, 0, kBoxStyle, "", 0);
  return false;
}

bool CQELComponent::CallHostPerform(PerformRequest* request, void* data, uint32_t dataSize) {
  if (!request) return false;
  // Saved before sending clears the record; the error box needs it too.
  const int32_t operationId = request->OperationID;
  try {
    SendPerformRequest(operationId, data, dataSize, *request, err::kHostNoCode);
    return true;
  } catch (const ErrorCode&) {
  } catch (const Exception&) {
  }
  ErrorBox(&request->Error, operationId, kSourceOperation, 0, kBoxStyle, "", 0);
  return false;
}

std::string CQELComponent::FetchConfiguration() {
  uint32_t size = 0;
  InitRequest request{};
  SendServiceRequest(kServiceConfigSize, &size, sizeof size, request);
  return ReadConfiguration(size);
}

// Gentler than FetchConfiguration: only a refused call raises, while any other answer but 1 gives
// an empty configuration.
std::string CQELComponent::FetchConfigurationAtInitialisation() {
  uint32_t size = 0;
  InitRequest request{};
  const bool answered = PostServiceRequest(kServiceConfigSize, &size, sizeof size, request);
  if (!answered) JudgeHostCall(request.Error, answered, err::kHostNoCode);  // raises the refusal
  // Any answer but done means that the host keeps no configuration yet.
  if (request.Error.Result != 1) return std::string();
  return ReadConfiguration(size);
}

std::string CQELComponent::ReadConfiguration(uint32_t size) {
  std::string configuration;
  if (size == 0) return configuration;
  // Checked before the buffer is allocated, since the size comes from the host.
  if (size > kMaxConfigurationSize)
    throw Exception("The stored configuration is " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(kMaxConfigurationSize) + " bytes a configuration may have.");
  configuration.assign(size, '\0');
  InitRequest request{};
  SendServiceRequest(kServiceConfigRead, configuration.data(), size, request);
  return configuration;
}

uint16_t CQELComponent::WorkstationLanguage(int32_t purpose) {
  QEL_LANGUAGE_QUERY query{purpose, 0};
  InitRequest request{};
  try {
    SendServiceRequest(kServiceLanguage, &query, sizeof query, request);
    return static_cast<uint16_t>(query.Language);
  } catch (const ErrorCode&) {
  } catch (const Exception&) {
  }
  return ModuleLanguageID();
}

// Fills each "%s" from left to right. The search resumes behind the inserted value, so a "%s"
// inside a value stays: "%s of %s" with "%s" and "3" gives "%s of 3". Surplus values are dropped
// and surplus placeholders remain.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values) {
  size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

std::string CQELComponent::LoadMessage(int32_t number, const char* defaultText, int32_t purpose) {
  char buffer[1025] = {};
  // Start from the default so that a library that fills nothing still gives it.
  SetLongText(buffer, defaultText ? defaultText : "");
  HostLibs().LoadMessageTextEx(kMessageFileName, number, buffer, sizeof buffer, defaultText ? defaultText : "",
                               WorkstationLanguage(purpose), ModuleLanguageID());
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// ---- log ----

void CQELComponent::WriteLog(const std::string& message) {
  const platform::DateTimeParts t = platform::DecodeOleDateTime(platform::SystemClock().Now());
  // The 64 extra bytes cover the prefix: with the longest object ID and a four-digit year it takes
  // 43 characters, plus the terminating zero.
  std::vector<char> line(64 + message.size());
  std::snprintf(line.data(), line.size(), "FPO OBJID: %d %04d-%02d-%02d %02d:%02d:%02d %s", static_cast<int>(ObjectID),
                t.year, t.month, t.day, t.hour, t.minute, t.second, message.c_str());
  QEL_LOG_RECORD record{};
  record.ComponentGUID = kComponentGuid;
  std::string_view text(line.data());
  SetFixedText(record.Line, text.substr(0, kLogLineMax));
  InitRequest request{};
  // CallHostService takes the mode from the request, so it has to be set. A failed log request
  // shows an error box and does not throw.
  request.Mode = kServiceLog;
  CallHostService(&request, &record, sizeof record);
}

}  // namespace qel
