// Activation, deactivation and suspension of the fiscal component against a
// scripted printer.
#include "operations/activation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/device_registry.h"
#include "operation_fixture.h"
#include "qel/platform/text.h"

namespace qel::test {
namespace {

// Preparing an open printer: status, status, attributes, programming mode,
// five header captions, programming mode, three footer captions.
const Seq kActiveAgain = {ocGetShortECRStatus, ocGetShortECRStatus, ocGetAttr,    ocSetMode,    ocSetCaption,
                          ocSetCaption,        ocSetCaption,        ocSetCaption, ocSetCaption, ocSetMode,
                          ocSetCaption,        ocSetCaption,        ocSetCaption};
// The first activation creates the driver and opens the printer first.
const Seq kFullActivation = [] {
  // Two commands followed by the thirteen of kActiveAgain, fifteen in all. Objects in one source
  // file are initialized from top to bottom, so this constant has to stay below kActiveAgain;
  // above it, the copy would read a vector not yet constructed.
  Seq all = {ocCreateDriver, ocActivate};
  all.insert(all.end(), kActiveAgain.begin(), kActiveAgain.end());
  return all;
}();

// Clock values are doubles that count days, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

class ActivationTest : public OperationTest {
 protected:
  // Returns the recorded driver calls that begin with the prefix, in call order. The bracket
  // matters in a prefix: "put_Caption(" leaves out the put_CaptionPurpose calls, which
  // "put_Caption" would also match.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : driver.Calls())
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
};

TEST_F(ActivationTest, FirstActivationOpensPreparesAndWritesCaptions) {
  // Three of the five header lines and one of the three footer lines are set, so the missing ones
  // are covered too. The literal with the bullet is split because b is a hex digit and would
  // otherwise be read as part of the \x95 escape.
  settings.HeaderLines = {{"Shop", false},
                          {" ", false},
                          {"a\x95"
                           "b",
                           false}};
  settings.FooterLines = {{"Thanks", false}};
  driver.SetText("get_SerialNumber", "SN-1");
  driver.SetText("get_MachineNumber", "MN-2");
  driver.SetText("get_UDescription", "Felix-RK");
  driver.SetText("get_INN", "7701");
  InitRequest request = NewInitRequest();

  EXPECT_EQ(Activate(request).thrown, 0u);

  EXPECT_EQ(Commands(), kFullActivation);
  // Result 1 with error code 0 is how the block reports success.
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  EXPECT_TRUE(device.DriverCreated);
  EXPECT_TRUE(device.DeviceOpen);
  EXPECT_TRUE(active);
  EXPECT_EQ(device.SerialNumber, "SN-1");
  EXPECT_EQ(device.MachineNumber, "MN-2");
  EXPECT_EQ(device.DeviceDescription, "Felix-RK");
  EXPECT_EQ(device.TaxpayerID, "7701");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Activate begin", "Activate end"}));

  // Purposes and captions pair up by position: "Shop" goes with 72, and "Thanks", the sixth
  // caption, with 69, where the footer starts.
  EXPECT_EQ(CallsStartingWith("put_CaptionPurpose"),
            (std::vector<std::string>{"put_CaptionPurpose(72)", "put_CaptionPurpose(73)", "put_CaptionPurpose(74)",
                                      "put_CaptionPurpose(75)", "put_CaptionPurpose(76)", "put_CaptionPurpose(69)",
                                      "put_CaptionPurpose(70)", "put_CaptionPurpose(71)"}));
  // One blank goes as an empty caption, the bullet as a tab; missing lines empty.
  EXPECT_EQ(CallsStartingWith("put_Caption("),
            (std::vector<std::string>{"put_Caption(Shop)", "put_Caption()", "put_Caption(a\tb)", "put_Caption()",
                                      "put_Caption()", "put_Caption(Thanks)", "put_Caption()", "put_Caption()"}));
  // The mode is set once before the header captions and once more before the footer ones.
  EXPECT_EQ(CallsStartingWith("put_Mode"), (std::vector<std::string>{"put_Mode(4)", "put_Mode(4)"}));
  EXPECT_TRUE(DriverCalled("put_Password(99)"));
}

TEST_F(ActivationTest, DescriptionDefaultsUntilTheAttributesAreRead) {
  // The failure comes at the command that reads the attributes, so no description from the printer
  // replaces the default set earlier.
  FailCommand(ocGetAttr, {5});
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Activate(request).thrown, fiscal_err::kCommandFailed.code);
  // The literal is UTF-8 in this source, while the device keeps its texts in Windows-1251.
  EXPECT_EQ(device.DeviceDescription, platform::Utf8ToCp1251("ФР Феликс"));
}

// One failing step, the code it must throw and whether the printer counts as open afterwards. Only
// a failed open leaves it closed; a failure in any of the later steps listed below keeps it open.
struct StepFailure {
  const char* step;
  DriverCommand command;
  uint32_t thrown;
  bool deviceOpen;
  bool receiptOpen;  // mode 1 with an open receipt, so that command 3 runs
};

class ActivationStepFailure : public ActivationTest, public ::testing::WithParamInterface<StepFailure> {};

// Each step's failure stops the activation with the step's code; the result
// block keeps the 0xB0003 and the text the final failure wrote.
TEST_P(ActivationStepFailure, StopsWithTheStepsCode) {
  const StepFailure& c = GetParam();
  if (c.receiptOpen) SetStatus(1, 1, false);
  FailCommand(c.command, {5});  // the retry question is answered No
  InitRequest request = NewInitRequest();

  // The thrown code names the step, the block keeps the command's own failure. A failed open
  // throws 0xB000F while the block says 0xB0003.
  EXPECT_EQ(Activate(request).thrown, c.thrown);

  // The failed command is also the last one: nothing more is sent to the printer, not even a
  // close.
  EXPECT_EQ(Commands().back(), c.command);
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, fiscal_err::kCommandFailed.code);
  EXPECT_EQ(request.Error.ErrorClass, 3);
  EXPECT_NE(std::string(request.Error.Text).find("ResultCode: 5"), std::string::npos) << request.Error.Text;
  EXPECT_EQ(device.DeviceOpen, c.deviceOpen);
  // The active flag follows the state of the printer, not the success of the activation: a failed
  // caption still leaves the component active.
  EXPECT_EQ(active.load(), c.deviceOpen);
  for (const std::string& line : LogMessages()) EXPECT_NE(line, "Activate end");
}

// A failed status query passes 0xB0003 on unchanged; the other steps replace it with a code of
// their own. The step names become part of the test names, so they may hold only characters that
// gtest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Steps, ActivationStepFailure,
                         ::testing::Values(StepFailure{"open", ocActivate, 0xB000F, false, false},
                                           StepFailure{"status", ocGetShortECRStatus, 0xB0003, true, false},
                                           StepFailure{"cancel", ocCancelCheck, 0xB0021, true, true},
                                           StepFailure{"programming", ocSetMode, 0xB0039, true, false},
                                           StepFailure{"caption", ocSetCaption, 0xB0038, true, false}),
                         [](const auto& info) { return std::string(info.param.step); });

TEST_F(ActivationTest, FailedOpenIsTriedAgainByTheNextActivation) {
  // One failure is scripted, so the second activation's open goes through.
  FailCommand(ocActivate, {5});
  InitRequest first = NewInitRequest();
  EXPECT_EQ(Activate(first).thrown, fiscal_err::kOpenPrinter.code);
  host.Drain();
  InitRequest second = NewInitRequest();
  EXPECT_EQ(Activate(second).thrown, 0u);
  // Created once, opened twice.
  const Seq commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), ocCreateDriver), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), ocActivate), 2);
  EXPECT_TRUE(device.DeviceOpen);
}

// Mode and receipt state as the printer reports them, and whether the activation has to cancel the
// receipt.
struct ReceiptCase {
  LONG mode, checkState;
  bool cancelled;
};

class OpenReceiptAtActivation : public ActivationTest, public ::testing::WithParamInterface<ReceiptCase> {};

TEST_P(OpenReceiptAtActivation, IsCancelledOnlyInRegistrationMode) {
  SetStatus(GetParam().mode, GetParam().checkState, false);
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Activate(request).thrown, 0u);
  const Seq commands = Commands();
  // Positions 0 and 1 are creating the driver and opening the printer. The next three show the
  // difference: after a cancel the status is asked again, otherwise the second status query and
  // the attributes follow directly.
  const Seq head(commands.begin() + 2, commands.begin() + 5);
  EXPECT_EQ(head, GetParam().cancelled ? (Seq{ocGetShortECRStatus, ocCancelCheck, ocGetShortECRStatus})
                                       : (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocGetAttr}));
}

// From the cancelling pair 1 and 1, each of the other rows changes one value, which shows that
// both conditions are needed.
INSTANTIATE_TEST_SUITE_P(Modes, OpenReceiptAtActivation,
                         ::testing::Values(ReceiptCase{1, 1, true}, ReceiptCase{2, 1, false},
                                           ReceiptCase{1, 0, false}));

// The offset is in seconds, the permitted difference in minutes.
struct ClockCase {
  const char* name;
  double printerOffsetSeconds;  // printer minus workstation
  int32_t delta;
  bool mismatch;
};

class ClockCheckAtActivation : public ActivationTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockCheckAtActivation, ComparesWholeDaysAndRoundedMinutes) {
  const ClockCase& c = GetParam();
  settings.CheckTimeMatch = true;
  settings.TimeMatchDelta = c.delta;
  // The printer time is derived from this one reading of the test clock, so the same two values
  // can be used for the expected dialog text.
  const double workstation = clock.Now();
  const double printer = workstation + c.printerOffsetSeconds * kSecond;
  SetPrinterClock(printer);
  InitRequest request = NewInitRequest();

  EXPECT_EQ(Activate(request).thrown, 0u);

  EXPECT_EQ(device.ClockMismatch, c.mismatch);
  // The printer clock is read between the two status queries.
  const Seq commands = Commands();
  // With the check on, the attributes come before the second status query; without it they come
  // after.
  EXPECT_EQ(Seq(commands.begin() + 2, commands.begin() + 5),
            (Seq{ocGetShortECRStatus, ocGetAttr, ocGetShortECRStatus}));
  const std::vector<SeenDialog> dialogs = host.Dialogs();
  // Has to be an ASSERT, since the lines below index the first dialog.
  ASSERT_EQ(dialogs.size(), c.mismatch ? 1u : 0u);
  if (c.mismatch) {
    EXPECT_EQ(dialogs[0].caption, "Error");
    EXPECT_EQ(dialogs[0].buttons, 1);
    // Message 46 with its two placeholders filled in order: first the printer's time, then the
    // workstation's.
    EXPECT_EQ(dialogs[0].text, "Date//Time mismatch in fiscal printer and POS. \nDate//Time in fiscal printer: " +
                                   platform::FormatDateTime(printer) + ". \nDate//Time in POS: " +
                                   platform::FormatDateTime(workstation) + ".");
  }
  // The activation goes on either way.
  EXPECT_EQ(LogMessages().back(), "Activate end");
}

// 320 seconds are 5.33 minutes and round to 5, which is within the limit of 5; 340 seconds are
// 5.67, round to 6 and exceed it. A day and two minutes make 1442 minutes: a limit of 1442 still
// allows that, 1441 does not. The direction of the difference makes no change.
INSTANTIATE_TEST_SUITE_P(
    Differences, ClockCheckAtActivation,
    ::testing::Values(ClockCase{"Behind5m20s", -320, 5, false}, ClockCase{"Behind5m40s", -340, 5, true},
                      ClockCase{"Ahead5m20s", 320, 5, false}, ClockCase{"Ahead5m40s", 340, 5, true},
                      ClockCase{"DayAnd2MinutesAllowed", 86400 + 120, 1442, false},
                      ClockCase{"DayAnd2MinutesOverLimit", -(86400 + 120), 1441, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClockDifference, CountsDaysAsMinutes) {
  const double a = 46000.25;
  // One day is 1440 minutes, plus 2 gives 1442. Swapping the arguments must give the same number,
  // as the difference has no sign.
  EXPECT_EQ(ClockDifferenceMinutes(a, a + 1 + 2.0 / 1440), 1442);
  EXPECT_EQ(ClockDifferenceMinutes(a + 1 + 2.0 / 1440, a), 1442);
  EXPECT_EQ(ClockDifferenceMinutes(a, a + 30 * kSecond), 1);  // half a minute rounds up
}

TEST_F(ActivationTest, WithoutClockCheckNoClockIsReadAndMismatchIsCleared) {
  settings.CheckTimeMatch = false;
  // Set beforehand to show that the activation clears an old mismatch. The printer clock is three
  // days off, so a check made by mistake would be noticed.
  device.ClockMismatch = true;
  SetPrinterClock(clock.Now() - 3);
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Activate(request).thrown, 0u);
  const Seq commands = Commands();
  EXPECT_EQ(Seq(commands.begin() + 2, commands.begin() + 5),
            (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocGetAttr}));
  EXPECT_FALSE(device.ClockMismatch);
  EXPECT_TRUE(host.Dialogs().empty());
}

TEST_F(ActivationTest, OverdueShiftShowsTheMessageAndLeavesCaptionsUnwritten) {
  SetStatus(0, 0, true, kShiftOverdueError);
  InitRequest request = NewInitRequest();

  EXPECT_EQ(Activate(request).thrown, 0u);

  // The open shift causes a third status query, and the sequence ends there: no attributes are
  // read and no mode or caption is set.
  EXPECT_EQ(Commands(),
            (Seq{ocCreateDriver, ocActivate, ocGetShortECRStatus, ocGetShortECRStatus, ocGetShortECRStatus}));
  EXPECT_TRUE(device.ShiftOverdue);
  // An overdue shift is not an error for the caller. The block reports success and the user learns
  // of it from the dialog alone.
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  const std::vector<SeenDialog> dialogs = host.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Error");
  EXPECT_EQ(dialogs[0].text, "Session time limit exceeded in fiscal printer.");
  EXPECT_EQ(dialogs[0].buttons, 1);
  // The activation returns early here, so the closing log line is absent although nothing was
  // thrown.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Activate begin"}));
}

TEST_F(ActivationTest, OpenShiftWithinItsTimeGoesOn) {
  SetStatus(0, 0, true, 0);
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Activate(request).thrown, 0u);
  Seq expected = {ocCreateDriver, ocActivate, ocGetShortECRStatus, ocGetShortECRStatus, ocGetShortECRStatus};
  // The first two entries of kActiveAgain are status queries, already listed above with the third
  // one that an open shift adds. The remaining eleven follow, which makes sixteen commands against
  // fifteen with the shift closed.
  expected.insert(expected.end(), kActiveAgain.begin() + 2, kActiveAgain.end());
  EXPECT_EQ(Commands(), expected);
  EXPECT_FALSE(device.ShiftOverdue);
}

TEST_F(ActivationTest, SecondActivationSkipsOpeningButPreparesAgain) {
  InitRequest first = NewInitRequest();
  ASSERT_EQ(Activate(first).thrown, 0u);
  host.Drain();
  // Commands accumulate over the whole test, so the second activation is judged by what comes
  // after this count.
  const size_t before = Commands().size();
  InitRequest second = NewInitRequest();

  EXPECT_EQ(Activate(second).thrown, 0u);

  const Seq commands = Commands();
  EXPECT_EQ(Seq(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()), kActiveAgain);
}

TEST_F(ActivationTest, DeactivatingANeverOpenedPrinterOnlyLogs) {
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Deactivate(request).thrown, 0u);
  // Not even the driver is created for a printer that was never opened.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Deactivate begin", "Deactivate end"}));
  EXPECT_EQ(request.Error.Result, 1);
}

TEST_F(ActivationTest, DeactivationClosesThePrinter) {
  InitRequest activate = NewInitRequest();
  ASSERT_EQ(Activate(activate).thrown, 0u);
  host.Drain();
  InitRequest request = NewInitRequest();
  EXPECT_EQ(Deactivate(request).thrown, 0u);
  EXPECT_EQ(Commands().back(), ocDeactivate);
  EXPECT_TRUE(DriverCalled("put_DeviceEnabled(0)"));
  EXPECT_FALSE(device.DeviceOpen);
  EXPECT_FALSE(active);
  EXPECT_EQ(request.Error.Result, 1);
}

// The component holds the printer it opened, whatever its settings say by now.
TEST_F(ActivationTest, HoldsTheDeviceItOpenedUntilItClosesIt) {
  // The registry tells owners apart by address, so this variable's value plays no part.
  const int other = 0;  // a second owner, as another component would be
  int32_t holder = 0;
  settings.AtolDeviceNumber = 1;
  InitRequest first = NewInitRequest();
  ASSERT_EQ(Activate(first).thrown, 0u);
  host.Drain();
  settings.AtolDeviceNumber = 2;  // changed while the printer is open
  // Number 1 is still held although the setting already says 2. On refusal the holder receives the
  // object number of the component that has the device.
  EXPECT_FALSE(DeviceRegistry::Hold(&other, 99, 1, &holder));
  EXPECT_EQ(holder, kObjectId);
  ASSERT_TRUE(DeviceRegistry::Hold(&other, 99, 2, &holder));
  // Number 2 has to be given back, because the second activation below opens that device.
  DeviceRegistry::Release(&other);

  InitRequest close = NewInitRequest();
  ASSERT_EQ(Deactivate(close).thrown, 0u);
  active = false;
  ASSERT_TRUE(DeviceRegistry::Hold(&other, 99, 1, &holder)) << "free once closed";
  DeviceRegistry::Release(&other);

  // Only a new opening takes up the changed setting: from here the component holds number 2 and
  // number 1 is free.
  InitRequest second = NewInitRequest();
  ASSERT_EQ(Activate(second).thrown, 0u);
  host.Drain();
  EXPECT_TRUE(DriverCalled("put_DeviceNumber(2)"));
  EXPECT_TRUE(DeviceRegistry::Hold(&other, 99, 1, &holder));
  DeviceRegistry::Release(&other);
  EXPECT_FALSE(DeviceRegistry::Hold(&other, 99, 2, &holder));
  EXPECT_EQ(holder, kObjectId);
}

struct CloseFailure {
  const char* name;
  bool suspend;
  bool refusedByTheLock;  // else the driver fails ocDeactivate
};

class ClosingFailure : public ActivationTest, public ::testing::WithParamInterface<CloseFailure> {};

// A failed close is never raised: the block holds -2, 0xFFFF0000, class 4 and
// the printer counts as open.
TEST_P(ClosingFailure, EndsInTheBlockAndKeepsThePrinterOpen) {
  InitRequest activate = NewInitRequest();
  ASSERT_EQ(Activate(activate).thrown, 0u);
  host.Drain();
  const size_t commandsBefore = Commands().size();
  // Scripted in all four cases, but where the lock refuses, the command never reaches the driver
  // and this failure stays unused.
  FailCommand(ocDeactivate, {5});
  InitRequest request = NewInitRequest();

  Outcome outcome;
  if (GetParam().refusedByTheLock) {
    // The caller is inside an operation of the component: the lock refuses.
    OperationLock::Guard operation(commands.RunLock);
    outcome = GetParam().suspend ? Suspend(request) : Deactivate(request);
  } else {
    outcome = GetParam().suspend ? Suspend(request) : Deactivate(request);
  }

  EXPECT_EQ(outcome.thrown, 0u);
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, 0xFFFF0000u);
  EXPECT_EQ(request.Error.ErrorClass, 4);
  EXPECT_TRUE(device.DeviceOpen);
  // A refusal sends nothing, so the count stays the same. A driver failure adds exactly one
  // command, so the close is not tried a second time.
  EXPECT_EQ(Commands().size(), commandsBefore + (GetParam().refusedByTheLock ? 0 : 1));
  // The log is checked for deactivation only. Its end line is written even when closing failed,
  // and with a driver failure the line just before it names the command.
  if (!GetParam().suspend) {
    const std::vector<std::string> logs = LogMessages();
    EXPECT_EQ(logs[logs.size() - 1], "Deactivate end");
    if (!GetParam().refusedByTheLock) {
      EXPECT_NE(logs[logs.size() - 2].find("ocDeactivate"), std::string::npos) << logs[logs.size() - 2];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClosingFailure,
                         ::testing::Values(CloseFailure{"Deactivate", false, false},
                                           CloseFailure{"Suspend", true, false},
                                           CloseFailure{"DeactivateRefused", false, true},
                                           CloseFailure{"SuspendRefused", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a text of exactly one blank becomes empty; two blanks stay as they are. Byte 0x95 is the
// bullet in Windows-1251, and every one in the text is replaced, not just the first.
TEST(CaptionText, SingleBlankIsEmptyAndBulletIsTab) {
  EXPECT_EQ(PrepareCaption(" "), "");
  EXPECT_EQ(PrepareCaption("  "), "  ");
  EXPECT_EQ(PrepareCaption("\x95" "a\x95"), "\ta\t");
}

}  // namespace
}  // namespace qel::test
