/*
 * Plays the host and its libraries so that the framework can run inside a test. SetUp points three
 * globals at the test's own state objects and installs the library fakes; the callbacks then take
 * their answers from those globals, and many record their calls there. TestComponent reports its
 * lifecycle events and phases the same way. The globals are used without a check, so callbacks and
 * components, destructors included, may run only between SetUp and TearDown.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>

#include "qel/platform/com.h"

namespace qel::test {

// The framework calls the fakes through plain function pointers that carry no test object, so
// globals are how they find the state of the running test.
HostState* g_host = nullptr;
LibState* g_libs = nullptr;
TestBehaviour* g_behaviour = nullptr;

int32_t HostState::OperationIdOf(const std::string& guid) const {
  auto it = operationIds.find(guid);
  return it == operationIds.end() ? -1 : it->second;
}

int HostState::Count(int32_t request) const {
  int n = 0;
  for (int32_t r : requests) n += r == request;
  return n;
}

// Records the call, looks up the prepared answer for the mode, does the mode's work on the data
// and finally writes the answer into the Error block. A refusal returns before the data is touched
// and leaves Result and ErrorCode as they were.
bool QEL_CALL FakeHostService(InitRequest* request, void* data, uint32_t dataSize) {
  HostState& h = *g_host;
  const int32_t mode = request->Mode;
  h.requests.push_back(mode);
  h.recordSizes.push_back(dataSize);
  // Runs before the answer is looked up, so the hook can still change the answer to this very
  // request.
  if (h.onService) h.onService(request);
  Answer a;
  // A mode without an entry gets a default Answer.
  if (auto it = h.answers.find(mode); it != h.answers.end()) a = it->second;
  if (!a.answered) {
    // A refusing host may still leave a text with its tag.
    request->Error.TextTag = a.textTag;
    SetLongText(request->Error.Text, a.text);
    return false;
  }
  switch (mode) {
    case kServiceOperationId: {
      auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
      const std::string guid = platform::GuidToText(lookup->Guid);
      h.resolved.push_back(guid);
      // An unknown GUID isn't an error here: the ID keeps the caller's value while the request is
      // answered normally.
      if (h.knowsComponent && !h.unknownGuids.count(guid)) {
        // The comma joins both assignments under the if, so a new GUID takes the current number
        // and the counter then drops by 7. Asking again for the same GUID returns the same ID, and
        // the gap leaves id + 1 unassigned for tests that need an unknown one.
        if (!h.operationIds.count(guid)) h.operationIds[guid] = h.nextOperationId, h.nextOperationId -= 7;
        lookup->Id = h.operationIds[guid];
      }
      break;
    }
    case kServiceConfigSize:
      *static_cast<uint32_t*>(data) = h.declaredSize.value_or(static_cast<uint32_t>(h.configuration.size()));
      break;
    case kServiceConfigRead:
      // Copies no more than the caller's buffer or the configuration holds, whichever is smaller.
      // No terminating zero is added.
      std::memcpy(data, h.configuration.data(), std::min<size_t>(dataSize, h.configuration.size()));
      break;
    case kServiceConfigWrite:
      // The length comes from dataSize, so zero bytes inside the configuration are kept.
      h.stored.emplace_back(static_cast<const char*>(data), dataSize);
      break;
    case kServiceLog: {
      auto* record = static_cast<QEL_LOG_RECORD*>(data);
      h.logRecords.push_back(*record);
      h.logLines.emplace_back(record->Line);
      break;
    }
    case kServiceMessageBox: {
      auto* box = static_cast<QEL_MESSAGE_BOX*>(data);
      // Answered before it is copied, so the recorded box also shows what the caller got back.
      box->Answer = h.boxAnswer;
      h.messageBoxes.push_back(*box);
      break;
    }
    case kServiceDialogBox: {
      auto* dialog = static_cast<QEL_DIALOG_BOX*>(data);
      dialog->Answer = h.dialogAnswer;
      h.dialogs.push_back(*dialog);
      break;
    }
    case kServiceDialogBoxParams: {
      auto* dialog = static_cast<QEL_DIALOG_BOX_PARAMS*>(data);
      dialog->Dialog.Answer = h.dialogAnswer;
      h.parameterDialogs.push_back(*dialog);
      break;
    }
    case kServiceLanguage: {
      auto* query = static_cast<QEL_LANGUAGE_QUERY*>(data);
      h.languagePurposes.push_back(query->Purpose);
      query->Language = h.language;
      break;
    }
    default:
      break;
  }
  // Comes after the data work and overwrites a result or code that the onService hook may have
  // written.
  request->Error.Result = a.result;
  request->Error.ErrorCode = a.code;
  request->Error.TextTag = a.textTag;
  SetLongText(request->Error.Text, a.text);
  return true;
}

// Has one answer for all operations and, unlike FakeHostService, fills in the Error block fully
// even when it returns false.
bool QEL_CALL FakeHostPerform(PerformRequest* request, void*, uint32_t) {
  const Answer& a = g_host->performAnswer;
  g_host->performed.push_back(request->OperationID);
  request->Error.Result = a.result;
  request->Error.ErrorCode = a.code;
  request->Error.TextTag = a.textTag;
  SetLongText(request->Error.Text, a.text);
  return a.answered;
}

namespace {

bool QEL_CALL FakeLoadMessageTextEx(const char* file, int32_t number, char* buffer, uint32_t bufferSize,
                                    const char* defaultText, uint16_t language, uint16_t) {
  g_libs->messageLookups.emplace_back(number, language);
  EXPECT_STREQ(file, kMessageFileName);
  auto it = g_libs->messages.find(number);
  // Numbers the test hasn't defined fall back to the caller's default text.
  const std::string text = it != g_libs->messages.end() ? it->second : std::string(defaultText);
  std::memset(buffer, 0, bufferSize);
  // One byte is held back so that the cleared buffer stays zero-terminated: with a size of 8, a
  // text of 10 characters is cut to 7. The size must be at least 1.
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), bufferSize - 1));
  return true;
}

bool QEL_CALL FakeLoadErrorInfoTextEx(const char* file, const __QEL_ERROR_INFO* error, ErrorInfoRequest* info,
                                      uint16_t) {
  EXPECT_STREQ(file, kMessageFileName);
  g_libs->errorInfoObjects.push_back(error->ObjectID);
  info->Filled = 1;
  info->ObjectID = error->ObjectID;
  return true;
}

bool QEL_CALL FakeQELStrIns(char* buffer, const char* parameters, uint32_t bufferSize) {
  g_libs->strIns.emplace_back(parameters);
  // The buffer is both template and output, so the template is copied before the buffer is
  // cleared. One "%s" is replaced: "Page %s of %s" with "3" becomes "Page 3 of %s".
  std::string text(buffer);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, parameters);
  std::memset(buffer, 0, bufferSize);
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), bufferSize - 1));
  return true;
}

bool QEL_CALL FakeGetQELInfDir(char* buffer, uint32_t bufferSize) {
  std::memset(buffer, 0, bufferSize);
  std::memcpy(buffer, g_libs->infDir.data(), std::min<size_t>(g_libs->infDir.size(), bufferSize - 1));
  return true;
}

// A refusing library call may still leave a text with its tag.
bool Refuse(__QEL_ERROR_INFO* status) {
  status->TextTag = g_libs->refusalTag;
  SetLongText(status->Text, g_libs->refusalText);
  return false;
}

bool QEL_CALL FakeStartTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  g_libs->calls.push_back("start");
  // A refusal returns before the transaction number is written, so the caller keeps its starting
  // value.
  if (!g_libs->startAnswers) return Refuse(status);
  *transaction = g_libs->transaction;
  status->Result = 1;
  return true;
}

bool QEL_CALL FakeUpdateQELComponentInfo(__QEL_ERROR_INFO* status, int32_t transaction, const char* path) {
  g_libs->calls.push_back("update " + std::to_string(transaction) + " " + path);
  if (!g_libs->updateAnswers) return Refuse(status);
  status->Result = g_libs->updateResult;
  status->ErrorCode = g_libs->updateCode;
  // Ties the two fakes together: a successful update makes the host resolve operations from now
  // on, before any commit.
  if (g_libs->updateResult > 0) g_host->knowsComponent = true;
  return true;
}

bool QEL_CALL FakeCommitTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  g_libs->calls.push_back("commit " + std::to_string(*transaction));
  if (!g_libs->commitAnswers) return Refuse(status);
  status->Result = 1;
  return true;
}

bool QEL_CALL FakeRollbackTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  // The framework hands a fresh record, never the failed one.
  EXPECT_EQ(status->ErrorCode, 0u);
  g_libs->calls.push_back("rollback " + std::to_string(*transaction));
  return true;
}

}  // namespace

const HostLibraries& FakeLibraries() {
  // Built once, on the first call, and static because its address is handed to SetHostLibraries.
  // Entries not replaced below stay as NoHostLibraries sets them.
  static const HostLibraries fake = [] {
    HostLibraries l = NoHostLibraries();
    l.LoadMessageTextEx = FakeLoadMessageTextEx;
    l.LoadErrorInfoTextEx = FakeLoadErrorInfoTextEx;
    l.QELStrIns = FakeQELStrIns;
    l.GetQELInfDir = FakeGetQELInfDir;
    l.StartTransaction = FakeStartTransaction;
    l.UpdateQELComponentInfo = FakeUpdateQELComponentInfo;
    l.CommitTransaction = FakeCommitTransaction;
    l.RollbackTransaction = FakeRollbackTransaction;
    return l;
  }();
  return fake;
}

// ---- TestComponent ----

TestComponent::~TestComponent() { ++g_behaviour->destroyed; }

void TestComponent::Initialize(InitRequest* request, void*, uint32_t) {
  if (g_behaviour->onInitialize) g_behaviour->onInitialize(request);
}

void TestComponent::Activate(InitRequest* request, void*, uint32_t) {
  g_behaviour->events.push_back("activate");
  if (g_behaviour->onActivate) g_behaviour->onActivate(request);
}

void TestComponent::Deactivate(InitRequest* request, void*, uint32_t) {
  // Recorded before the failure is written, so that tests can count failed attempts as well.
  g_behaviour->events.push_back("deactivate");
  if (g_behaviour->failDeactivate) SetFailure(request->Error, err::kLifecycle, kClassBoundary);
}

void TestComponent::Finalize(InitRequest*, void*, uint32_t) { g_behaviour->events.push_back("finalize"); }

void TestComponent::Suspend(InitRequest* request, void*, uint32_t) {
  g_behaviour->events.push_back("suspend");
  if (g_behaviour->onSuspend) g_behaviour->onSuspend(request);
}

void TestComponent::Resume(InitRequest*, void*, uint32_t) { g_behaviour->events.push_back("resume"); }

bool TestComponent::ShowProperties(InitRequest*, std::string& configuration) {
  g_behaviour->shownConfigurations.push_back(configuration);
  // Returning false leaves the text alone and tells the framework that there is nothing to store;
  // returning true hands back the new text through the same parameter.
  if (!g_behaviour->propertiesChange) return false;
  configuration = g_behaviour->newConfiguration;
  return true;
}

void TestComponent::LoadConfiguration(InitRequest*, void* data, uint32_t dataSize) {
  // Null data is expected with a size of 0 alone, since the size is applied to the empty literal
  // too.
  g_behaviour->loadedConfigurations.emplace_back(data ? static_cast<const char*>(data) : "", dataSize);
}

// Registers one operation with all four phases. The ID is resolved before the entry joins
// Operations, so if the lookup throws, the table stays unchanged and the unique_ptr frees the
// entry.
void TestComponent::RegisterOperations() {
  auto entry = std::make_unique<CQELPerformHandler>();
  entry->OperationID = static_cast<uint32_t>(ResolveOperationId(kTestOperationGuid));
  // p is captured by value, so each handler keeps its own phase number. The captured this ties the
  // handlers to the component's lifetime.
  for (int p = 0; p < 4; ++p)
    entry->Phase[p] = [this, p](PerformRequest* request, void*, uint32_t) {
      g_behaviour->phases.push_back(p);
      // Runs before SetSuccess: a hook that throws keeps what it wrote in the block, while one
      // that returns normally has its result overwritten with success.
      if (p == 2 && g_behaviour->onPhase2) g_behaviour->onPhase2(request);
      SetSuccess(request->Error, ObjectID);
    };
  // From here on the table owns the entry.
  Operations.Add(entry.release());
}

void TestComponent::DefaultHandler(PerformRequest* request, void*, uint32_t) {
  // -1 is no phase number, so tests can tell this handler from the registered ones.
  g_behaviour->phases.push_back(-1);
  SetSuccess(request->Error, ObjectID);
}

CQELComponent* MakeTestComponent() { return new TestComponent(); }

// ---- fixture ----

void FrameworkTest::SetUp() {
  g_host = &host;
  g_libs = &libs;
  g_behaviour = &behaviour;
  SetHostLibraries(&FakeLibraries());
}

void FrameworkTest::TearDown() {
  // The library fakes are removed before the globals they use become null.
  SetHostLibraries(nullptr);
  g_host = nullptr;
  g_libs = nullptr;
  g_behaviour = nullptr;
}

HostContext FrameworkTest::Context() {
  HostContext context{};
  context.ComponentGUID = kComponentGuid;
  context.KindGUID = kKindGuid;
  context.HostService = &FakeHostService;
  context.HostPerform = &FakeHostPerform;
  // The context holds this callback as an untyped pointer, and creation insists that it isn't
  // null; any of the fakes' addresses satisfies that.
  context.ThirdCallback = reinterpret_cast<void*>(&FakeHostPerform);
  context.HostWindow = 0x1234;
  context.HostValue1 = 1;
  context.HostValue2 = 0;
  context.LanguageID = 25;
  return context;
}

InitRequest FrameworkTest::Init(int32_t objectId, int32_t mode) {
  InitRequest request{};
  request.Size = sizeof request;
  request.Version = 1;
  request.ObjectID = objectId;
  request.Mode = mode;
  // Starts at -1 so that a test can see when the module fills in the real object ID.
  request.Error.ObjectID = -1;
  return request;
}

PerformRequest FrameworkTest::Perform(int32_t objectId, int32_t operationId, uint8_t flags) {
  PerformRequest request{};
  request.Size = sizeof request;
  request.Version = 1;
  request.ObjectID = objectId;
  request.SourceID = 99;
  request.OperationID = operationId;
  request.PhaseFlags = flags;
  request.Error.ObjectID = -1;
  return request;
}

bool FrameworkTest::Create(CQELDLL& dll, int32_t objectId) {
  InitRequest request = Init(objectId, 1);
  HostContext context = Context();
  EXPECT_TRUE(dll.Init(&request, &context, sizeof context));
  // Success needs both signs: a good result in the request and a component that the module can
  // find under the ID.
  return request.Error.Result == 1 && dll.Find(objectId) != nullptr;
}

InitRequest FrameworkTest::Run(CQELDLL& dll, int32_t objectId, int32_t mode) {
  InitRequest request = Init(objectId, mode);
  // The module-level counterpart of ComponentTest::Mode: true is expected even for a failing mode,
  // and the caller reads the outcome from the returned request.
  EXPECT_TRUE(dll.Init(&request, nullptr, 0));
  return request;
}

}  // namespace qel::test
