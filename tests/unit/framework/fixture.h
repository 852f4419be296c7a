#pragma once
// A host in memory: HostService/HostPerform as plain functions over a
// per-test state, and fakes of the host library functions the framework calls.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/component.h"
#include "framework/host_libs.h"
#include "framework/module_object.h"

namespace qel::test {

// How the host answers one service request.
struct Answer {
  bool answered = true;  // false: the callback returns false
  int32_t result = 1;
  uint32_t code = 0;
  std::string text;
  uint16_t textTag = 0;
};

struct HostState {
  std::map<int32_t, Answer> answers;  // by service request; missing = success
  // Service request 1: the host knows the component's GUIDs only once it is
  // registered (or from the start).
  bool knowsComponent = true;
  std::set<std::string> unknownGuids;  // answered -1 even when registered
  std::map<std::string, int32_t> operationIds;
  int32_t nextOperationId = 900;       // handed out downwards: not in registration order
  std::string configuration;           // requests 11 and 12
  std::optional<uint32_t> declaredSize;  // request 11 answers this instead of the configuration's size
  std::vector<std::string> stored;     // request 13
  int32_t language = 7;                // request 21
  int32_t boxAnswer = 1;               // request 15
  int32_t dialogAnswer = 3;            // requests 16 and 27

  std::vector<int32_t> requests;       // every service request, in order
  std::vector<std::string> resolved;   // GUID texts of request 1, in order
  std::vector<std::string> logLines;   // request 14
  std::vector<QEL_LOG_RECORD> logRecords;
  std::vector<uint32_t> recordSizes;   // size argument, parallel to requests
  std::vector<QEL_MESSAGE_BOX> messageBoxes;
  std::vector<QEL_DIALOG_BOX> dialogs;
  std::vector<QEL_DIALOG_BOX_PARAMS> parameterDialogs;
  std::vector<int32_t> languagePurposes;
  std::vector<int32_t> performed;      // OperationID of HostPerform calls
  Answer performAnswer;                // how HostPerform answers
  // Runs first inside HostService (the host calling back into the module).
  std::function<void(InitRequest*)> onService;

  int32_t OperationIdOf(const std::string& guid) const;
  int Count(int32_t request) const;
};

struct LibState {
  std::map<int32_t, std::string> messages;  // message file texts by number
  std::vector<std::pair<int32_t, uint16_t>> messageLookups;  // number, language
  std::vector<std::string> calls;            // "start", "update <path>", "commit", "rollback <tx>"
  bool startAnswers = true, updateAnswers = true, commitAnswers = true;
  std::string refusalText;                   // left in the status by a refusing call
  uint16_t refusalTag = 0;
  int32_t updateResult = 1;                  // status Result written by UpdateQELComponentInfo
  uint32_t updateCode = 0;
  int32_t transaction = 41;
  std::string infDir = "inf";
  std::vector<int32_t> errorInfoObjects;     // ObjectID of each LoadErrorInfoTextEx call
  std::vector<std::string> strIns;           // parameters passed to QELStrIns
};

extern HostState* g_host;
extern LibState* g_libs;

bool QEL_CALL FakeHostService(InitRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL FakeHostPerform(PerformRequest* request, void* data, uint32_t dataSize);
const HostLibraries& FakeLibraries();

// A component whose operations the test scripts.
struct TestBehaviour {
  bool failDeactivate = false;  // writes 0xFFFF0000 class 4, as the fiscal component does
  bool propertiesChange = false;
  std::string newConfiguration;
  std::function<void(InitRequest*)> onInitialize;
  std::function<void(InitRequest*)> onActivate;
  std::function<void(InitRequest*)> onSuspend;
  std::function<void(PerformRequest*)> onPhase2;
  std::vector<std::string> events;  // operations run, in order
  std::vector<int> phases;          // phase run by Perform, -1 = default handler
  std::vector<std::string> shownConfigurations;
  std::vector<std::string> loadedConfigurations;
  int destroyed = 0;
};
extern TestBehaviour* g_behaviour;
constexpr const char* kTestOperationGuid = "{11111111-2222-3333-4444-555555555555}";

class TestComponent : public CQELComponent {
 public:
  ~TestComponent() override;
  void Initialize(InitRequest* request, void* data, uint32_t dataSize) override;
  void Activate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Deactivate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Finalize(InitRequest* request, void* data, uint32_t dataSize) override;
  void Suspend(InitRequest* request, void* data, uint32_t dataSize) override;
  void Resume(InitRequest* request, void* data, uint32_t dataSize) override;
  bool ShowProperties(InitRequest* request, std::string& configuration) override;
  void LoadConfiguration(InitRequest* request, void* data, uint32_t dataSize) override;
  void RegisterOperations() override;
  void DefaultHandler(PerformRequest* request, void* data, uint32_t dataSize) override;
};
CQELComponent* MakeTestComponent();

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static HostContext Context();
  static InitRequest Init(int32_t objectId, int32_t mode);
  static PerformRequest Perform(int32_t objectId, int32_t operationId, uint8_t flags);
  // Creates a component through the module object; true when it was listed.
  bool Create(CQELDLL& dll, int32_t objectId);
  InitRequest Run(CQELDLL& dll, int32_t objectId, int32_t mode);

  HostState host;
  LibState libs;
  TestBehaviour behaviour;
};

}  // namespace qel::test
