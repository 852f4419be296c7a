// Judging a command's result: plain checks, the retry loop with its dialog,
// the final failure, the host's refusals and the time-out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "fake_host.h"
#include "qel/platform/time.h"

namespace qel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The failure a step of these tests names: its code, message and text.
constexpr FiscalError kVoidError{0xB0021, 39, "Failed to void receipt."};
constexpr uint32_t kVoidFailed = kVoidError.code;
// The commands the host is asked to run: the step, the empty command that
// comes after a resync answer, and the status that asks what a step did.
constexpr int32_t kVoid = ocCancelCheck, kEmpty = ocNone, kAsk = ocGetShortECRStatus;

class CheckedCallTest : public ::testing::Test, public DriverFixture {
 protected:
  CheckedCallTest() { ResetBlock(block, kObjectId, 0); }

  // Runs the retry step of "cancel receipt"; the thrown code, or 0.
  uint32_t VoidWithRetry() {
    try {
      commands.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", kVoidError);
      return 0;
    } catch (const ErrorCode& e) {
      return e.code;
    }
  }
  int CancelChecks() {
    int count = 0;
    for (const std::string& call : driver.Calls()) count += call == "CancelCheck";
    return count;
  }

  __QEL_ERROR_INFO block;
};

TEST_F(CheckedCallTest, PlainCheckPassesOnZeroAndFailsWithTheMessageOtherwise) {
  commands.CheckedCall(block, ocCancelCheck, "ocCancelCheck");
  EXPECT_EQ(block.Result, 0);
  EXPECT_THAT(host.LogLines(), IsEmpty());

  driver.QueueResults({7});
  driver.SetDescription("Неверный пароль");
  uint32_t thrown = 0;
  try {
    commands.CheckedCall(block, ocCancelCheck, "ocCancelCheck");
  } catch (const ErrorCode& e) {
    thrown = e.code;
  }
  const std::string message = "\nMethod name: ocCancelCheck ResultCode: 7\nError string: " +
                              platform::Utf8ToCp1251("Неверный пароль") + "\nResult code: 7";
  EXPECT_EQ(thrown, fiscal_err::kCommandFailed.code);
  EXPECT_EQ(block.Result, -2);
  EXPECT_EQ(block.ErrorCode, fiscal_err::kCommandFailed.code);
  EXPECT_EQ(block.ErrorClass, kClassModule);
  EXPECT_EQ(block.TextTag, 0);
  EXPECT_EQ(std::string(block.Text), message);
  ASSERT_THAT(host.LogLines(), SizeIs(1));
  EXPECT_THAT(host.LogLines()[0], StartsWith("FPO OBJID: 7 "));
  EXPECT_THAT(host.LogLines()[0], EndsWith(" " + message));
  EXPECT_THAT(host.Dialogs(), IsEmpty());
}

struct RetryCase {
  const char* name;
  int32_t before;                       // ResultCode left by the previous command
  std::vector<LONG> results;            // driver answers, one per run
  std::vector<int32_t> answers;         // dialog answers
  std::vector<int32_t> performed;       // commands sent to the host
  size_t dialogs;
  uint32_t thrown;
};

const RetryCase kRetryCases[] = {
    {"successAtOnce", 0, {0}, {}, {kVoid}, 0, 0},
    {"busyRepeatsWithoutAsking", 0, {0x50, 0x50, 0x50, 0}, {}, {kVoid, kVoid, kVoid, kVoid}, 0, 0},
    {"resyncSendsTheEmptyCommandFirst", 0, {0x58, 0}, {}, {kVoid, kEmpty, kVoid}, 0, 0},
    {"resyncLeftByThePreviousCommand", 0x58, {0}, {}, {kEmpty, kVoid}, 0, 0},
    {"yesRetriesTheSameCommand", 0, {9, 9, 0}, {kAnswerYes, kAnswerYes}, {kVoid, kVoid, kVoid}, 2, 0},
    {"noIsTheFinalFailureWithTheStepsCode", 0, {9}, {2}, {kVoid}, 1, kVoidFailed},
    {"noAnswerAtAllIsNoYes", 0, {9}, {0}, {kVoid}, 1, kVoidFailed},
    {"outOfPaperThenYes", 0, {0x72, 0}, {kAnswerYes}, {kVoid, kVoid}, 1, 0},
};

class RetryTest : public CheckedCallTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RunsAsksAndEnds) {
  const RetryCase& c = GetParam();
  for (LONG code : c.results) driver.QueueResults({code});
  for (int32_t answer : c.answers) host.QueueAnswers({answer});
  commands.ResultCode = c.before;

  EXPECT_EQ(VoidWithRetry(), c.thrown);
  EXPECT_THAT(host.Performed(), ElementsAreArray(c.performed));
  EXPECT_THAT(host.Dialogs(), SizeIs(c.dialogs));
  if (c.thrown) {
    // The block names the driver failure whatever the step's code.
    EXPECT_EQ(block.ErrorCode, fiscal_err::kCommandFailed.code);
    EXPECT_THAT(std::string(block.Text), StartsWith("\nMethod name: ocCancelCheck ResultCode: 9"));
    EXPECT_THAT(host.LogLines(), SizeIs(1));
  } else {
    EXPECT_EQ(block.Result, 0);
    EXPECT_EQ(commands.ResultCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, RetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckedCallTest, RetryDialogTexts) {
  driver.QueueResults({9, 0x72});
  driver.SetDescription("Err");
  host.QueueAnswers({kAnswerYes, 2});
  EXPECT_EQ(VoidWithRetry(), kVoidFailed);
  const auto dialogs = host.Dialogs();
  ASSERT_THAT(dialogs, SizeIs(2));
  EXPECT_EQ(dialogs[0].caption, "Confirmation");
  EXPECT_EQ(dialogs[0].text,
            "/L/BError: Failed to void receipt. Retry?/n/n/S/GError description: Err/nResult code: 9"
            "/nOperation Code: ocCancelCheck");
  EXPECT_EQ(dialogs[0].buttons, kButtonsYesNo);
  EXPECT_EQ(dialogs[0].captionLanguage, kWorkstationLanguage);
  EXPECT_EQ(dialogs[0].textLanguage, kWorkstationLanguage);
  // Out of paper asks its own question, not the step's.
  EXPECT_EQ(dialogs[1].text,
            "/L/BError: Fiscal printer is out of paper. Retry?/n/n/S/GError description: Err/nResult code: 114"
            "/nOperation Code: ocCancelCheck");
  EXPECT_THAT(std::string(block.Text), HasSubstr("ResultCode: 114"));
}

// What happens after a failure depends on the call site's resend rule.
struct ResendCase {
  const char* name;
  ResendRule::Kind kind;
  std::vector<LONG> results;          // the command's answers, one per run
  std::vector<int32_t> answers;       // dialog answers
  CommandEffect effect;               // what the printer tells, asked
  const char* outcome;                // "done", "answered", "restart", "failed", "unknown"
  std::vector<int32_t> performed;     // commands sent
  size_t dialogs;
};

const ResendCase kResendCases[] = {
    {"resendBusyRepeats", ResendRule::Kind::kResend, {0x50, 0}, {}, CommandEffect::kNoEffect, "answered",
     {kVoid, kVoid}, 0},
    {"restartOnBusyAsksNothing", ResendRule::Kind::kRestartReceipt, {0x50}, {}, CommandEffect::kNoEffect, "restart",
     {kVoid}, 0},
    {"restartOnYes", ResendRule::Kind::kRestartReceipt, {9}, {kAnswerYes}, CommandEffect::kNoEffect, "restart", {kVoid},
     1},
    {"restartDeclinedFails", ResendRule::Kind::kRestartReceipt, {9}, {2}, CommandEffect::kNoEffect, "failed",
     {kVoid}, 1},
    {"verifiedTookEffectIsDone", ResendRule::Kind::kVerifyFirst, {9}, {}, CommandEffect::kTookEffect, "done",
     {kVoid, kAsk}, 0},
    {"verifiedBusyThatTookEffectIsDone", ResendRule::Kind::kVerifyFirst, {0x50}, {}, CommandEffect::kTookEffect,
     "done", {kVoid, kAsk}, 0},
    {"verifiedNoEffectIsAskedAndResent", ResendRule::Kind::kVerifyFirst, {9, 0}, {kAnswerYes},
     CommandEffect::kNoEffect, "answered", {kVoid, kAsk, kVoid}, 1},
    {"verifiedNoEffectDeclinedFails", ResendRule::Kind::kVerifyFirst, {9}, {2}, CommandEffect::kNoEffect, "failed",
     {kVoid, kAsk}, 1},
    {"verifiedUnknownNeverGuesses", ResendRule::Kind::kVerifyFirst, {9}, {kAnswerYes}, CommandEffect::kUnknown,
     "unknown", {kVoid, kAsk}, 0},
};

class ResendTest : public CheckedCallTest, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ResendTest, FollowsTheRuleAfterAFailure) {
  const ResendCase& c = GetParam();
  for (LONG code : c.results) driver.QueueResults({code});
  for (int32_t answer : c.answers) host.QueueAnswers({answer});
  ResendRule rule;
  rule.kind = c.kind;
  rule.probe = [&] {
    commands.RunCommand(ocGetShortECRStatus);  // the question
    return c.effect;
  };
  std::string outcome;
  try {
    outcome =
        commands.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", kVoidError, rule) ? "answered" : "done";
  } catch (const ReceiptRestart&) {
    outcome = "restart";
  } catch (const ErrorCode& e) {
    outcome = e.code == kVoidFailed ? "failed" : e.code == fiscal_err::kOutcomeUnknown.code ? "unknown" : "other";
  }
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_THAT(host.Performed(), ElementsAreArray(c.performed));
  EXPECT_THAT(host.Dialogs(), SizeIs(c.dialogs));
  if (outcome == "done") {
    EXPECT_EQ(commands.ResultCode, 0);
  }
  if (outcome == "unknown") {
    EXPECT_EQ(block.ErrorCode, fiscal_err::kOutcomeUnknown.code);
    EXPECT_THAT(std::string(block.Text), StartsWith("The fiscal printer did not tell whether ocCancelCheck took "
                                                    "effect (it answered 9: "));
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ResendTest, ::testing::ValuesIn(kResendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command's outputs land in the members it reads: every run gets the
// inputs the command was first given, also after a question to the printer.
TEST_F(CheckedCallTest, EveryRunGetsTheFirstInputs) {
  driver.QueueResults({9, 9, 0});
  host.QueueAnswers({kAnswerYes});
  host.QueueAnswers({kAnswerYes});
  driver.SetLong("get_Count", 5);  // lands in IntParam1, the register number
  commands.IntParam1 = 19;
  commands.AmountParam = 300.0;
  const ResendRule rule = ResendRule::VerifyFirst([this] {
    commands.AmountParam = 777.0;  // a question fills the members too
    return CommandEffect::kNoEffect;
  });
  commands.CheckedCallWithRetry(block, ocGetOperationRegister, "ocGetOperationRegister", kVoidError, rule);
  int registers = 0;
  for (const std::string& call : driver.Calls()) {
    if (call.rfind("put_RegisterNumber(", 0) != 0) continue;
    EXPECT_EQ(call, "put_RegisterNumber(19)");
    ++registers;
  }
  EXPECT_EQ(registers, 3);
  EXPECT_DOUBLE_EQ(commands.AmountParam, 300.0) << "the inputs again after the question";
}

struct HostFailureCase {
  const char* name;
  FakeHost::Perform perform;
  uint32_t hostCode;
  uint32_t thrown;
};

const HostFailureCase kHostFailures[] = {
    {"refused", FakeHost::Perform::Refuse, 0, 1},
    {"failedWithoutCode", FakeHost::Perform::FailWithoutCode, 0, 1},
    {"failedWithCode", FakeHost::Perform::FailWithCode, 0x33, 0x33},
};

class HostFailureTest : public CheckedCallTest, public ::testing::WithParamInterface<HostFailureCase> {};

TEST_P(HostFailureTest, RaisesTheHostsCodeAndForgetsTheCommand) {
  host.perform = GetParam().perform;
  host.failCode = GetParam().hostCode;
  uint32_t thrown = 0;
  try {
    commands.RunCommand(ocCancelCheck);
  } catch (const ErrorCode& e) {
    thrown = e.code;
  }
  EXPECT_EQ(thrown, GetParam().thrown);
  EXPECT_EQ(commands.PendingCommand(), kNoCommand);
  // A dispatch that comes after all does nothing.
  CDriverCommands::DispatchEntry(commands.DispatchTarget());
  EXPECT_THAT(driver.Calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Host, HostFailureTest, ::testing::ValuesIn(kHostFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class TimeOutTest : public CheckedCallTest {
 protected:
  TimeOutTest() { platform::SetSystemClockForTesting(&clock); }
  ~TimeOutTest() override {
    Release();
    host.Drain();
    platform::SetSystemClockForTesting(nullptr);
  }

  // The host thread hangs inside the driver's `call` until Release; the
  // operation gives up on the command meanwhile (the clock jumps 100 s).
  void HangIn(const std::string& hungCall) {
    driver.OnCall = [this, hungCall](const std::string& call) {
      if (call != hungCall) return;
      clock.Advance(kCommandWaitMs);
      std::unique_lock<std::mutex> lock(hangMutex_);
      hangChanged_.wait(lock, [&] { return released_; });
    };
  }
  void Release() {
    std::lock_guard<std::mutex> lock(hangMutex_);
    released_ = true;
    hangChanged_.notify_all();
  }

  platform::TestClock clock;

 private:
  std::mutex hangMutex_;
  std::condition_variable hangChanged_;
  bool released_ = false;
};

TEST_F(TimeOutTest, AWaitThatTimesOutIsAFailureNotAStaleSuccess) {
  host.perform = FakeHost::Perform::Drop;
  commands.ResultCode = 0;  // a success left by the previous command
  clock.Advance(kCommandWaitMs);
  uint32_t thrown = 0;
  try {
    commands.CheckedCall(block, ocCancelCheck, "ocCancelCheck");
  } catch (const ErrorCode& e) {
    thrown = e.code;
  }
  EXPECT_EQ(thrown, fiscal_err::kCommandFailed.code);
  EXPECT_EQ(commands.ResultCode, kResultTimedOut);
  EXPECT_THAT(std::string(block.Text), HasSubstr(kTimedOutText));

  // The host runs the stale dispatch late: nothing reaches the driver or the
  // result, and the done event stays as it was.
  commands.CommandDone->Reset();
  for (const QEL_DRIVER_DISPATCH& record : host.Dropped()) record.Entry(record.Component);
  EXPECT_THAT(driver.Calls(), IsEmpty());
  EXPECT_EQ(commands.ResultCode, kResultTimedOut);
  EXPECT_FALSE(commands.CommandDone->IsSet());
}

TEST_F(TimeOutTest, ANumberOutsideTheTableRunsAndSignalsNothing) {
  host.perform = FakeHost::Perform::Drop;
  clock.Advance(kCommandWaitMs);
  commands.RunCommand(40);
  EXPECT_EQ(commands.ResultCode, kResultTimedOut);
  commands.CommandDone->Reset();
  for (const QEL_DRIVER_DISPATCH& record : host.Dropped()) record.Entry(record.Component);
  EXPECT_THAT(driver.Calls(), IsEmpty());
  EXPECT_FALSE(commands.CommandDone->IsSet());
}

TEST_F(TimeOutTest, ADispatcherThatFinishesAfterTheTimeOutChangesNothing) {
  // The driver hangs in CancelCheck until the operation has given up and
  // sent the next command.
  HangIn("CancelCheck");
  driver.QueueResults({5, 0});  // the late record, then the next command's
  commands.RunCommand(ocCancelCheck);
  ASSERT_EQ(commands.ResultCode, kResultTimedOut);

  platform::SetSystemClockForTesting(nullptr);
  std::thread releaser([&] {
    while (host.Performed().size() < 2) std::this_thread::yield();
    Release();
  });
  commands.RunCommand(ocCloseReceipt);
  releaser.join();
  // The next command's own result, not the late one's, and only once its calls ran.
  EXPECT_EQ(commands.ResultCode, 0);
  EXPECT_THAT(driver.Calls(), ElementsAre("CancelCheck", "get_ResultCode", "get_ResultDescription", "CloseCheck",
                                          "get_ResultCode", "get_ResultDescription"));
}

// The answer comes about when the operation stops waiting (a wait that ends
// at once after the spin, answers after 0 to 400 us): it is taken once or not
// at all. Each run reads the next of a rising series of result codes, so any
// code the operation reports must be above the one it reported before.
TEST_F(TimeOutTest, AnAnswerAsTheWaitEndsIsTakenOnceOrNotAtAll) {
  std::mt19937 rng(11);
  std::vector<int> delays(64);
  for (int& delay : delays) delay = std::uniform_int_distribution<int>(0, 400)(rng);
  std::atomic<size_t> runs{0};
  driver.OnCall = [&](const std::string& call) {
    if (call == "CancelCheck")
      std::this_thread::sleep_for(std::chrono::microseconds(delays[runs++ % delays.size()]));
  };
  int32_t last = 0;
  int taken = 0;
  for (int i = 0; i < 300; ++i) {
    driver.QueueResults({1000 + i});
    clock.Advance(kCommandWaitMs);
    commands.RunCommand(ocCancelCheck);
    if (commands.ResultCode == kResultTimedOut) continue;
    ASSERT_GT(commands.ResultCode, last) << "command " << i;
    last = commands.ResultCode;
    ++taken;
  }
  host.Drain();
  EXPECT_LE(static_cast<size_t>(taken), runs.load());
  EXPECT_GT(taken, 0);
}

// Rounds of two serials: the commands below cross several, each taking a new
// channel number. No record of an earlier command runs again, whichever
// round it came from, and nothing is left pending.
TEST_F(TimeOutTest, RecordsOfEarlierRoundsOfTokensDoNothing) {
  commands.LimitSerialsForTesting(2);
  host.perform = FakeHost::Perform::Drop;
  clock.Advance(kCommandWaitMs);
  commands.RunCommand(ocCancelCheck);
  ASSERT_EQ(commands.ResultCode, kResultTimedOut);

  host.perform = FakeHost::Perform::Run;
  platform::SetSystemClockForTesting(nullptr);
  std::set<void*> targets{commands.DispatchTarget()};
  for (int i = 0; i < 5; ++i) {
    commands.RunCommand(ocCancelCheck);
    ASSERT_EQ(commands.ResultCode, 0) << "command " << i;
    targets.insert(commands.DispatchTarget());
  }
  host.Drain();
  EXPECT_EQ(targets.size(), 6u);

  driver.ClearCalls();
  for (const QEL_DRIVER_DISPATCH& record : host.Dropped()) record.Entry(record.Component);
  for (void* target : targets) CDriverCommands::DispatchEntry(target);
  EXPECT_THAT(driver.Calls(), IsEmpty());
  EXPECT_EQ(commands.PendingCommand(), kNoCommand);
}

// A command that gave up while the driver still held the host thread: when
// the driver comes back, its outputs go nowhere. The next command runs with
// the inputs the operation gave it.
struct LateOutputCase {
  const char* name;
  int32_t command;
  const char* hungCall;
};

const LateOutputCase kLateOutputs[] = {
    {"registerCountIntoIntParam1", ocGetOperationRegister, "GetRegister"},
    {"errorTextIntoTextParam", ocGetShortECRStatus, "GetStatus"},
    {"captionLengthIntoIntParam1", ocGetCaption, "GetCaption"},
};

class LateOutputTest : public TimeOutTest, public ::testing::WithParamInterface<LateOutputCase> {};

TEST_P(LateOutputTest, NeverLandInTheNextCommandsInputs) {
  driver.SetLong("get_Count", 4242);
  driver.SetLong("get_Mode", 4242);
  driver.SetLong("get_MaxCaptionLength", 4242);
  driver.SetText("get_Caption", "");
  driver.SetText("get_ECRErrorDescription", "");
  HangIn(GetParam().hungCall);
  commands.RunCommand(GetParam().command);
  ASSERT_EQ(commands.ResultCode, kResultTimedOut);

  // The next step sets its inputs; meanwhile the driver comes back.
  commands.IntParam1 = 19;
  commands.TextParam = "next";
  Release();
  host.Drain();
  EXPECT_EQ(commands.IntParam1, 19);
  EXPECT_EQ(commands.TextParam, "next");
  EXPECT_EQ(commands.ResultCode, kResultTimedOut);

  driver.ClearCalls();
  driver.OnCall = nullptr;
  // Real time again: what the test clock advanced may be left over.
  platform::SetSystemClockForTesting(nullptr);
  commands.RunCommand(ocSetMode);
  EXPECT_THAT(driver.Calls(), ::testing::Contains("put_Password(next)"));
  EXPECT_THAT(driver.Calls(), ::testing::Contains("put_Mode(19)"));
}

INSTANTIATE_TEST_SUITE_P(Commands, LateOutputTest, ::testing::ValuesIn(kLateOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeOutTest, TheComponentMayGoWhileTheDriverStillHoldsTheHostThread) {
  auto owned = std::make_unique<CDriverCommands>(component, settings);
  CDriverCommands& late = *owned;
  late.DriverOperationID = kDriverOperation;
  late.CreateDoneEvent();
  driver.AddRef();
  late.DriverObject = platform::ComPtr<IFprnM45>(&driver);
  late.TraceOutput = [](const std::string&) {};
  driver.SetLong("get_Count", 4242);
  HangIn("GetRegister");
  late.IntParam1 = 1;
  late.RunCommand(ocGetOperationRegister);
  ASSERT_EQ(late.ResultCode, kResultTimedOut);

  // The host destroys the component; then the driver comes back and the
  // dispatcher finishes its record, traces and signals: all of it its own.
  owned.reset();
  Release();
  host.Drain();
  // What the dispatch kept alive went with it: only the fixture's own
  // reference to the driver is left.
  EXPECT_EQ(driver.References(), 2u);
}

// The module keeps a note of where the last dispatch went. A stale record
// of a component that went since does nothing on the thread that served it,
// and the next command of another component runs as ever.
TEST_F(CheckedCallTest, AStaleRecordOfAGoneComponentDoesNothingOnTheThreadThatServedIt) {
  auto owned = std::make_unique<CDriverCommands>(component, settings);
  owned->DriverOperationID = kDriverOperation;
  owned->CreateDoneEvent();
  driver.AddRef();
  owned->DriverObject = platform::ComPtr<IFprnM45>(&driver);
  owned->TraceOutput = [](const std::string&) {};
  owned->RunCommand(ocCancelCheck);
  ASSERT_EQ(owned->ResultCode, 0);
  void* const gone = owned->DispatchTarget();
  owned.reset();
  driver.ClearCalls();

  host.beforeDispatch = [&] {
    host.beforeDispatch = nullptr;
    CDriverCommands::DispatchEntry(gone);
  };
  commands.RunCommand(ocCloseReceipt);
  EXPECT_EQ(commands.ResultCode, 0);
  EXPECT_THAT(driver.Calls(), ElementsAre("CloseCheck", "get_ResultCode", "get_ResultDescription"));
  EXPECT_EQ(driver.References(), 2u);
}
}  // namespace
}  // namespace qel::test
