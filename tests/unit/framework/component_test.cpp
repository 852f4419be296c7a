// The component side of the request modes: creation checks, activation with
// registration, phase choice and the configuration modes.
#include <cstring>

#include "fixture.h"

namespace qel::test {
namespace {

// Destroys a component whatever state a failed test left it in.
struct QuietDelete {
  // A unique_ptr destructor is noexcept, so an exception leaving the deleter would call
  // std::terminate and end the whole test run. Swallowing it here keeps a failed test from taking
  // the others down.
  void operator()(CQELComponent* component) const {
    try {
      delete component;
    } catch (...) {
    }
  }
};
using ComponentPtr = std::unique_ptr<TestComponent, QuietDelete>;

// Tests work at two levels. Made and Mode talk to a component straight through HandleRequest,
// while tests that build a CQELDLL go through its Init and Perform. The modes that matter below
// are 1 create, 2 destroy, 5 activate, 6 deactivate, 7 suspend, 8 resume, 9 show properties and 11
// load the configuration. A component from Made has to get mode 2 before it goes out of scope,
// mostly by way of Finish.
class ComponentTest : public FrameworkTest {
 protected:
  // A created component driven directly (no module object).
  ComponentPtr Made(int32_t objectId = 4) {
    // Creation is itself a request: mode 1 with a host context as its data. The two expectations
    // differ in meaning: the return value says that the request was answered, Error.Result says
    // that it succeeded.
    ComponentPtr component(new TestComponent());
    InitRequest request = Init(objectId, 1);
    HostContext context = Context();
    EXPECT_TRUE(component->HandleRequest(&request, &context, sizeof context));
    EXPECT_EQ(request.Error.Result, 1);
    return component;
  }
  // Sends a request without data, addressed with the component's own ObjectID so that it isn't
  // refused as meant for another object. The return value is expected to be true even where the
  // mode fails, so callers judge the outcome by the Error block of the returned request.
  InitRequest Mode(CQELComponent& component, int32_t mode) {
    InitRequest request = Init(component.ObjectID, mode);
    EXPECT_TRUE(component.HandleRequest(&request, nullptr, 0));
    return request;
  }
  // Request mode 2, so that the component may be destroyed.
  void Finish(CQELComponent& component) { Mode(component, 2); }
};

// ---- creation ----

struct ContextCase {
  const char* name;
  // Gets everything that is about to be passed to Init by reference and damages what the case
  // needs. The lambdas capture nothing, which lets them convert to this plain function pointer.
  void (*spoil)(HostContext& context, InitRequest& request, uint32_t& size, bool& nullData);
  uint32_t expected;
};

// Rows that spoil two things at once fix the order of the checks: the expected code belongs to the
// check that must come first. With both GUIDs altered, for example, kComponent is expected, so
// comparing the kind first would fail that row.
const ContextCase kContextCases[] = {
    {"null data", [](HostContext&, InitRequest&, uint32_t&, bool& nullData) { nullData = true; }, err::kNullData},
    {"short data", [](HostContext&, InitRequest&, uint32_t& size, bool&) { size -= 1; }, err::kTooSmall},
    {"component GUID before kind GUID",
     [](HostContext& c, InitRequest&, uint32_t&, bool&) {
       // Flipping one bit guarantees a difference from the accepted GUID, whatever its value is.
       c.ComponentGUID.Data1 ^= 1;
       c.KindGUID.Data1 ^= 1;
     },
     err::kComponent},
    {"kind GUID", [](HostContext& c, InitRequest&, uint32_t&, bool&) { c.KindGUID.Data4[7] ^= 1; }, err::kKind},
    {"object ID -1 before host values",
     [](HostContext& c, InitRequest& r, uint32_t&, bool&) {
       // An object ID of -1 is answered with the same code as missing data. The zero window would
       // give kHostValue, so kNullData shows that the ID is looked at earlier.
       r.ObjectID = -1;
       c.HostWindow = 0;
     },
     err::kNullData},
    {"host window", [](HostContext& c, InitRequest&, uint32_t&, bool&) { c.HostWindow = 0; }, err::kHostValue},
    {"host value before callbacks",
     [](HostContext& c, InitRequest&, uint32_t&, bool&) {
       // Just HostWindow and HostValue1 are tried with zero. Context() leaves HostValue2 at 0 and
       // creation still succeeds, so zero is acceptable there.
       c.HostValue1 = 0;
       c.HostService = nullptr;
     },
     err::kHostValue},
    {"service before perform",
     [](HostContext& c, InitRequest&, uint32_t&, bool&) {
       c.HostService = nullptr;
       c.HostPerform = nullptr;
     },
     err::kNoHostService},
    {"perform", [](HostContext& c, InitRequest&, uint32_t&, bool&) { c.HostPerform = nullptr; }, err::kNoHostPerform},
    {"third callback", [](HostContext& c, InitRequest&, uint32_t&, bool&) { c.ThirdCallback = nullptr; },
     err::kNoThirdCallback},
};

TEST_F(ComponentTest, HostContextChecksRunInOrder) {
  for (const ContextCase& c : kContextCases) {
    SCOPED_TRACE(c.name);
    // A new module for each row, so that Count() at the end speaks for this creation alone.
    CQELDLL dll(&MakeTestComponent);
    HostContext context = Context();
    InitRequest request = Init(4, 1);
    uint32_t size = sizeof context;
    bool nullData = false;
    c.spoil(context, request, size, nullData);
    // A refused creation still returns true. The refusal travels in the request's Error block, and
    // no half-made component may remain in the module.
    EXPECT_TRUE(dll.Init(&request, nullData ? nullptr : &context, size));
    EXPECT_EQ(request.Error.Result, -2);
    EXPECT_EQ(request.Error.ErrorCode, c.expected);
    EXPECT_EQ(request.Error.ErrorClass, kClassModule);
    EXPECT_EQ(dll.Count(), 0u);
  }
}

TEST_F(ComponentTest, CreationKeepsTheHostContext) {
  auto component = Made(4);
  EXPECT_EQ(component->ObjectID, 4);
  // The context was a local of Made and is gone by now, so these values must have been kept in the
  // component itself.
  EXPECT_EQ(component->HostWindow, 0x1234u);
  EXPECT_EQ(component->HostService, &FakeHostService);
  // The language goes to a module-wide function, not to a member of the component.
  EXPECT_EQ(ModuleLanguageID(), 25);
  EXPECT_TRUE(component->Initialised);
  EXPECT_FALSE(component->Active);

  // A second mode 1 request is refused even though its ID and context are as valid as the first
  // time.
  InitRequest again = Init(4, 1);
  HostContext context = Context();
  EXPECT_TRUE(component->HandleRequest(&again, &context, sizeof context));
  EXPECT_EQ(again.Error.ErrorCode, err::kExists);
  Finish(*component);
}

// ---- activation, deactivation and the operation table ----

TEST_F(ComponentTest, ActivationAnnouncesRegistersThenActivates) {
  auto component = Made();
  InitRequest request = Mode(*component, 5);
  EXPECT_EQ(request.Error.Result, 1);
  // requests and recordSizes grow together in FakeHostService, so equal indexes describe the same
  // call. The announcement comes first and carries no record; the lookup of the operation ID
  // follows, and both precede the component's own Activate. At least two calls are demanded, which
  // leaves room for further host requests.
  ASSERT_GE(host.requests.size(), 2u);
  EXPECT_EQ(host.requests[0], kServiceBeforeActivate);
  EXPECT_EQ(host.recordSizes[0], 0u);
  EXPECT_EQ(host.requests[1], kServiceOperationId);
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"activate"}));
  EXPECT_TRUE(component->Active);
  EXPECT_EQ(component->Operations.Count(), 1u);

  // A second activation registers afresh, without duplicates.
  Mode(*component, 5);
  EXPECT_EQ(component->Operations.Count(), 1u);

  EXPECT_EQ(Mode(*component, 6).Error.Result, 1);
  EXPECT_FALSE(component->Active);
  EXPECT_EQ(component->Operations.Count(), 0u);
  Mode(*component, 6);  // not active: no second deactivation
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"activate", "activate", "deactivate"}));
  Finish(*component);
}

// A deactivation or suspension that failed (the component wrote its
// 0xFFFF0000) leaves the marks as they were, so that the host's next request
// really runs it again.
TEST_F(ComponentTest, FailedDeactivationOrSuspensionKeepsTheMarks) {
  auto component = Made();
  ASSERT_EQ(Mode(*component, 5).Error.Result, 1);
  // Makes TestComponent::Deactivate write kLifecycle into the request. The framework has to read
  // that result before it clears Active or empties Operations.
  behaviour.failDeactivate = true;
  EXPECT_EQ(Mode(*component, 6).Error.ErrorCode, err::kLifecycle);
  EXPECT_TRUE(component->Active);
  EXPECT_EQ(component->Operations.Count(), 1u) << "an active component keeps its operations";
  behaviour.onSuspend = [](InitRequest* request) { SetFailure(request->Error, err::kLifecycle, kClassBoundary); };
  EXPECT_EQ(Mode(*component, 7).Error.ErrorCode, err::kLifecycle);
  EXPECT_FALSE(component->Suspended);

  behaviour.failDeactivate = false;
  behaviour.onSuspend = nullptr;
  EXPECT_EQ(Mode(*component, 7).Error.Result, 1);
  EXPECT_TRUE(component->Suspended);
  EXPECT_EQ(Mode(*component, 6).Error.Result, 1);
  EXPECT_FALSE(component->Active);
  EXPECT_EQ(component->Operations.Count(), 0u);
  // TestComponent records an event before it fails, so failed attempts count too. Two entries each
  // for suspend and deactivate prove that the repeated requests reached the component instead of
  // being skipped as already done. The last deactivation also shows that a suspended component can
  // be deactivated.
  EXPECT_EQ(behaviour.events,
            (std::vector<std::string>{"activate", "deactivate", "suspend", "suspend", "deactivate"}));
  Finish(*component);
}

TEST_F(ComponentTest, FailedAnnouncementIsShownAndActivationGoesOn) {
  auto component = Made();
  // The host answers the announcement, but with Result 0 and code 0x77. That failure goes to the
  // user as one message box and stays out of the activation's own result, which remains 1.
  host.answers[kServiceBeforeActivate] = Answer{true, 0, 0x77, "host says no"};
  InitRequest request = Mode(*component, 5);
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_TRUE(component->Active);
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  // The box is numbered after the service request that failed, which tells the user which call it
  // was.
  EXPECT_EQ(host.messageBoxes[0].Number, kServiceBeforeActivate);
  EXPECT_EQ(host.messageBoxes[0].Source, kSourceServiceRequest);
  EXPECT_EQ(host.messageBoxes[0].Style, 1);
  Finish(*component);
}

TEST_F(ComponentTest, DestroyOfAnActiveComponentDeactivatesFirst) {
  auto component = Made();
  Mode(*component, 5);
  // Mode 2 takes the place of Finish here. The component is still active, so Deactivate has to run
  // before Finalize, and Initialised is cleared afterwards.
  EXPECT_EQ(Mode(*component, 2).Error.Result, 1);
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"activate", "deactivate", "finalize"}));
  EXPECT_FALSE(component->Initialised);
}

TEST_F(ComponentTest, SuspendAndResumeRunOnlyOnAChange) {
  auto component = Made();
  Mode(*component, 5);
  Mode(*component, 7);
  Mode(*component, 7);
  EXPECT_TRUE(component->Suspended);
  Mode(*component, 8);
  Mode(*component, 8);
  EXPECT_FALSE(component->Suspended);
  // Four suspend and resume requests leave two events, because the second of each pair finds the
  // Suspended mark already as wanted.
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"activate", "suspend", "resume"}));
  Finish(*component);
}

TEST_F(ComponentTest, RequestsForAnotherObjectOrBeforeCreationAreRefused) {
  // This component gets no mode 1 request, so it counts as not created and needs no Finish before
  // it is destroyed.
  TestComponent fresh;
  InitRequest early = Init(-1, 5);
  EXPECT_TRUE(fresh.HandleRequest(&early, nullptr, 0));
  EXPECT_EQ(early.Error.ErrorCode, err::kNoObject);

  auto component = Made(4);
  InitRequest other = Init(5, 0);
  EXPECT_TRUE(component->HandleRequest(&other, nullptr, 0));
  EXPECT_EQ(other.Error.ErrorCode, err::kNoObject);
  Finish(*component);
}

TEST_F(ComponentTest, ComponentRequestsCheckTheirData) {
  auto component = Made();
  struct Case {
    int32_t mode;
    uint32_t size;
    bool null;
    uint32_t expected;
  };
  // The columns are mode, data size, null data and expected code. For mode 3, 43 bytes are too
  // few, while 44 bytes pass the size check and reach kUnsupported, so the data is checked before
  // the missing support is reported. Null data with a sufficient size gives kNullData. Mode 13
  // takes no data and ends without an error code.
  const Case cases[] = {{3, 44, true, err::kNullData}, {3, 43, false, err::kTooSmall}, {3, 44, false, err::kUnsupported},
                        {4, 3, false, err::kTooSmall}, {10, 4, false, err::kUnsupported}, {12, 4, true, err::kNullData},
                        {14, 4, false, err::kUnsupported}, {13, 0, true, 0}};
  // Larger than the biggest size in the table, so a component that read the full stated size would
  // stay inside the buffer.
  char data[64] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    InitRequest request = Init(component->ObjectID, c.mode);
    EXPECT_TRUE(component->HandleRequest(&request, c.null ? nullptr : data, c.size));
    EXPECT_EQ(request.Error.ErrorCode, c.expected);
  }
  Finish(*component);
}

// ---- registration ----

TEST_F(ComponentTest, UnknownComponentRegistersItselfAndRetriesOnce) {
  auto component = Made();
  // The host still answers the lookup but leaves the ID unset. A successful update in the fake
  // library turns this flag back on, which is why the second lookup finds the operation.
  host.knowsComponent = false;
  InitRequest request = Mode(*component, 5);
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_TRUE(component->Active);
  ASSERT_EQ(libs.calls.size(), 3u);
  EXPECT_EQ(libs.calls[0], "start");
  EXPECT_EQ(libs.calls[1], std::string("update 41 inf/") + kMessageFileName);
  EXPECT_EQ(libs.calls[2], "commit 41");
  // The same GUID twice: the lookup that failed and the one retry after the commit.
  EXPECT_EQ(host.resolved, (std::vector<std::string>{kTestOperationGuid, kTestOperationGuid}));
  Finish(*component);
}

TEST_F(ComponentTest, StillUnknownAfterSelfRegistrationFailsWith0x1C) {
  auto component = Made();
  host.knowsComponent = false;
  // The update makes the host know the component again, but a GUID in this set stays unknown
  // regardless, so the retry fails as well.
  host.unknownGuids.insert(kTestOperationGuid);
  InitRequest request = Mode(*component, 5);
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, err::kNoOperationId);
  EXPECT_FALSE(component->Active);
  EXPECT_EQ(host.resolved.size(), 2u);  // one retry only
  // Operations are registered before Activate is called, so a failed registration means the
  // component never sees the activation.
  EXPECT_TRUE(behaviour.events.empty());
  Finish(*component);
}

// One way for self-registration to fail. An errorClass of 0 means that the class isn't checked,
// and calls is the exact sequence expected from the library, rollback included.
struct SelfRegistrationFailure {
  const char* name;
  void (*spoil)(LibState& libs);
  uint32_t code;
  int32_t errorClass;
  std::vector<std::string> calls;
};

TEST_F(ComponentTest, FailedSelfRegistrationRollsBack) {
  const std::string update = std::string("update 41 inf/") + kMessageFileName;
  // Every row ends in a rollback, even where the start was refused: the fake then leaves the
  // transaction number unwritten and the rollback gets -1. Once started, the rollback carries the
  // number 41. A refused call or a failure without a code yields code 1, and the two are told
  // apart by their class.
  const SelfRegistrationFailure cases[] = {
      {"start refused", [](LibState& l) { l.startAnswers = false; }, 1, kClassBoundary, {"start", "rollback -1"}},
      {"update refused", [](LibState& l) { l.updateAnswers = false; }, 1, kClassBoundary,
       {"start", update, "rollback 41"}},
      {"update failed with a code",
       [](LibState& l) {
         // A negative result with a code of its own: 0x60001 has to reach the host unchanged, not
         // be replaced by the general code 1.
         l.updateResult = -1;
         l.updateCode = 0x60001;
       },
       0x60001, 0, {"start", update, "rollback 41"}},
      {"update failed without a code", [](LibState& l) { l.updateResult = 0; }, 1, kClassModule,
       {"start", update, "rollback 41"}},
      {"commit refused", [](LibState& l) { l.commitAnswers = false; }, 1, kClassBoundary,
       {"start", update, "commit 41", "rollback 41"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning new contents resets the fakes between rows while the global pointers set in SetUp
    // stay valid, since the member objects themselves remain in place.
    libs = LibState{};
    host = HostState{};
    auto component = Made();
    host.knowsComponent = false;
    c.spoil(libs);
    // Set for every row, but the fakes hand these out just when a call is refused. That is why the
    // text is checked for kClassBoundary rows alone.
    libs.refusalText = "database locked";
    libs.refusalTag = 0x4442;
    InitRequest request = Mode(*component, 5);
    EXPECT_LT(request.Error.Result, 0);  // -2, or what the library wrote with its code
    EXPECT_EQ(request.Error.ErrorCode, c.code);
    if (c.errorClass) {
      EXPECT_EQ(request.Error.ErrorClass, c.errorClass);
    }
    if (c.errorClass == kClassBoundary) {
      // A refusal keeps the library's text and its tag.
      EXPECT_STREQ(request.Error.Text, "database locked");
      EXPECT_EQ(request.Error.TextTag, 0x4442);
    }
    EXPECT_EQ(libs.calls, c.calls);
    EXPECT_FALSE(component->Active);
    Finish(*component);
  }
}

TEST_F(ComponentTest, RefusedOperationLookupFailsTheActivation) {
  auto component = Made();
  // Three ways for a lookup to fail: the host refuses the call (code 1), it answers with Result 0
  // and no code (kHostNoCode), or it answers with a code, which is passed on.
  host.answers[kServiceOperationId] = Answer{false, 1, 0, ""};
  EXPECT_EQ(Mode(*component, 5).Error.ErrorCode, 1u);
  host.answers[kServiceOperationId] = Answer{true, 0, 0, ""};
  EXPECT_EQ(Mode(*component, 5).Error.ErrorCode, err::kHostNoCode);
  host.answers[kServiceOperationId] = Answer{true, -1, 0x3003, ""};
  EXPECT_EQ(Mode(*component, 5).Error.ErrorCode, 0x3003u);
  EXPECT_TRUE(libs.calls.empty());  // only 0x1C leads to self-registration
  EXPECT_FALSE(component->Active);
  Finish(*component);
}

// ---- QELPerform ----

TEST_F(ComponentTest, PhaseFlagsPickOnePhaseHighestBitFirst) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  ASSERT_EQ(Run(dll, 1, 5).Error.Result, 1);
  // Has to follow the activation, since the fake host gives out the ID during registration; before
  // that this would be -1.
  const int32_t id = host.OperationIdOf(kTestOperationGuid);
  // Bit 0x08 selects phase 0, 0x04 phase 1, 0x02 phase 2 and 0x01 phase 3. 0x0A holds 0x08 and
  // 0x02, so phase 0 runs and phase 2 does not. Without one of the four low bits, as in 0xF0, the
  // request goes to DefaultHandler, which records -1.
  const struct {
    uint8_t flags;
    int phase;
  } cases[] = {{0x08, 0}, {0x0A, 0}, {0x0F, 0}, {0x04, 1}, {0x06, 1}, {0x02, 2}, {0x03, 2}, {0x01, 3}, {0x00, -1},
               {0xF0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    behaviour.phases.clear();
    PerformRequest request = Perform(1, id, c.flags);
    EXPECT_TRUE(dll.Perform(&request, nullptr, 0));
    EXPECT_EQ(behaviour.phases, std::vector<int>{c.phase});
    EXPECT_EQ(request.Error.Result, 1);
    EXPECT_EQ(request.Error.ObjectID, 1);
  }
  behaviour.phases.clear();
  // The neighbouring ID is not registered. An active component passes such a request to
  // DefaultHandler instead of failing it.
  PerformRequest unknown = Perform(1, id + 1, kPhase2);
  EXPECT_TRUE(dll.Perform(&unknown, nullptr, 0));
  EXPECT_EQ(behaviour.phases, std::vector<int>{-1});
}

TEST_F(ComponentTest, NothingRunsUnlessActiveAndNotSuspended) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  const auto perform = [&](int32_t id) {
    PerformRequest request = Perform(1, id, kPhase2);
    // Starts from a value that no path produces, so a 0 afterwards proves that the result was
    // written and not just left alone.
    request.Error.Result = 55;
    EXPECT_TRUE(dll.Perform(&request, nullptr, 0));
    EXPECT_EQ(request.Error.ErrorCode, 0u);
    EXPECT_EQ(request.Error.ObjectID, 1);
    return request.Error.Result;
  };
  EXPECT_EQ(perform(900), 0);  // not active yet
  Run(dll, 1, 5);
  const int32_t id = host.OperationIdOf(kTestOperationGuid);
  // Unlike an unknown ID, -1 doesn't even reach DefaultHandler; otherwise the phases checked at
  // the end would contain a -1.
  EXPECT_EQ(perform(-1), 0);
  EXPECT_EQ(perform(id), 1);
  Run(dll, 1, 7);
  EXPECT_EQ(perform(id), 0);
  Run(dll, 1, 8);
  EXPECT_EQ(perform(id), 1);
  Run(dll, 1, 6);
  EXPECT_EQ(perform(id), 0);
  // Six requests were sent, but a handler ran just for the two made while the component was active
  // and not suspended.
  EXPECT_EQ(behaviour.phases, (std::vector<int>{2, 2}));
}

TEST_F(ComponentTest, FailingHandlerLeavesTheBlockAndTheComponentActive) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  Run(dll, 1, 5);
  const int32_t id = host.OperationIdOf(kTestOperationGuid);
  // What is written first wins. A text or code the handler left in the block survives a later
  // throw, and the exception fills in just what is still missing: an Exception gives code 1 and
  // its message, an ErrorCode gives its number.
  const struct {
    const char* name;
    std::function<void(PerformRequest*)> fail;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"exception", [](PerformRequest*) { throw Exception("paper jam"); }, 1, "paper jam"},
      {"exception after a text",
       [](PerformRequest* r) {
         SetLongText(r->Error.Text, "first");
         throw Exception("second");
       },
       1, "first"},
      {"code", [](PerformRequest*) { throw ErrorCode{0xB0003}; }, 0xB0003, ""},
      {"code after the handler wrote one",
       [](PerformRequest* r) {
         // The throw that follows carries 0xB0003, but 0xB0026 is already in the block and stays.
         SetFailure(r->Error, 0xB0026, kClassModule, "clock");
         throw ErrorCode{0xB0003};
       },
       0xB0026, "clock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    behaviour.onPhase2 = c.fail;
    PerformRequest request = Perform(1, id, kPhase2);
    EXPECT_TRUE(dll.Perform(&request, nullptr, 0));
    EXPECT_EQ(request.Error.Result, -2);
    EXPECT_EQ(request.Error.ErrorCode, c.code);
    EXPECT_EQ(request.Error.ErrorClass, kClassModule);
    EXPECT_STREQ(request.Error.Text, c.text);
    // The rows share one component, so a failure that deactivated it would also break the next
    // row.
    EXPECT_TRUE(dll.Find(1)->Active);
  }
  behaviour.onPhase2 = [](PerformRequest*) { throw 42; };
  PerformRequest request = Perform(1, id, kPhase2);
  EXPECT_FALSE(dll.Perform(&request, nullptr, 0));  // neither kind: the export says false
}

// ---- configuration modes ----

TEST_F(ComponentTest, PropertiesShowTheStoredConfigurationAndStoreAChange) {
  auto component = Made();
  host.configuration = "[GENERAL]\r\nPOSID=3\r\n";
  EXPECT_EQ(Mode(*component, 9).Error.Result, 1);
  // The page gets the stored text. ShowProperties returns false at this point, so nothing is
  // written back.
  EXPECT_EQ(behaviour.shownConfigurations, std::vector<std::string>{host.configuration});
  EXPECT_TRUE(host.stored.empty());

  behaviour.propertiesChange = true;
  behaviour.newConfiguration = "[GENERAL]\r\nPOSID=4\r\n";
  Mode(*component, 9);
  EXPECT_EQ(host.stored, std::vector<std::string>{behaviour.newConfiguration});

  host.configuration.clear();
  // Forgets the reads of the two earlier runs, so the count below covers the empty configuration
  // alone.
  host.requests.clear();
  Mode(*component, 9);
  EXPECT_EQ(behaviour.shownConfigurations.back(), "");
  // With a size of 0 there is nothing to fetch: the read request is skipped and the page gets an
  // empty text.
  EXPECT_EQ(host.Count(kServiceConfigRead), 0);

  // propertiesChange is still set, so this run gets as far as storing, and the refused write
  // becomes the result of the whole request.
  host.answers[kServiceConfigWrite] = Answer{false, 1, 0, ""};
  EXPECT_EQ(Mode(*component, 9).Error.ErrorCode, 1u);
  Finish(*component);
}

TEST_F(ComponentTest, ConfigurationModeHandsTheBytesOn) {
  auto component = Made();
  // The explicit length 5 keeps the zero byte and the B after it; without it the string would end
  // after "A=1". The configuration must arrive as bytes, not as a C string.
  host.configuration = std::string("A=1\0B", 5);
  Mode(*component, 11);
  EXPECT_EQ(behaviour.loadedConfigurations, std::vector<std::string>{host.configuration});
  // A size request answered with Result 0 and no code stops the load, so LoadConfiguration isn't
  // called a second time.
  host.answers[kServiceConfigSize] = Answer{true, 0, 0, ""};
  InitRequest failed = Mode(*component, 11);
  EXPECT_EQ(failed.Error.ErrorCode, err::kHostNoCode);
  EXPECT_EQ(behaviour.loadedConfigurations.size(), 1u);
  Finish(*component);
}

TEST_F(ComponentTest, ConfigurationLargerThanAnyRealOneIsRefusedUnread) {
  auto component = Made();
  // Only the reported size is huge; the stored configuration is empty. The refusal must therefore
  // rest on the size alone, before a buffer is filled, and its text names the number: 0x7FFFFFFF
  // is 2147483647.
  host.declaredSize = 0x7FFFFFFF;
  for (int32_t mode : {9, 11}) {
    SCOPED_TRACE(mode);
    const InitRequest request = Mode(*component, mode);
    EXPECT_EQ(request.Error.Result, -2);
    EXPECT_EQ(request.Error.ErrorCode, err::kFailed);
    EXPECT_EQ(request.Error.ErrorClass, kClassModule);
    EXPECT_NE(std::string(request.Error.Text).find("2147483647 bytes"), std::string::npos) << request.Error.Text;
  }
  EXPECT_EQ(host.Count(kServiceConfigRead), 0);
  EXPECT_TRUE(behaviour.shownConfigurations.empty());
  EXPECT_TRUE(behaviour.loadedConfigurations.empty());

  // A configuration of exactly the limit is still read.
  host.declaredSize.reset();
  // With declaredSize reset, the fake reports the true length again, which now equals the limit.
  host.configuration.assign(kMaxConfigurationSize, ';');
  EXPECT_EQ(Mode(*component, 11).Error.Result, 1);
  ASSERT_EQ(behaviour.loadedConfigurations.size(), 1u);
  EXPECT_EQ(behaviour.loadedConfigurations[0].size(), kMaxConfigurationSize);
  Finish(*component);
}

}  // namespace
}  // namespace qel::test
