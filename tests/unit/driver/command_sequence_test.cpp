// Each driver command makes exactly its calls, in order, records its result
// where it should and traces each record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_host.h"
#include "qel/platform/system.h"
#include "qel/platform/time.h"

namespace qel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A record: the two result reads.
constexpr const char* R = "#record";

// One row of the table: what to run and what the run must leave behind. A row has as many labels
// as R entries, because a record writes one trace line. A row without labels has no calls either
// and expects the earlier result to be kept.
struct CommandCase {
  const char* name;
  int32_t number;
  std::vector<std::string> calls;   // R expands to get_ResultCode, get_ResultDescription
  std::vector<std::string> labels;  // trace labels, in order
  // Handed to SetExtension before the run. The table and clock commands appear twice: without it
  // they make no call and no record, with it one of each.
  bool extension = false;
  // The scripted answer to get_CheckState. With 1 the activation row expects CancelCheck right
  // after that read; with 0 it goes straight on to put_Slot94.
  LONG checkState = 0;
};

// Turns a row's shorthand into the list the driver logs: {"CancelCheck", R} becomes CancelCheck,
// get_ResultCode, get_ResultDescription.
std::vector<std::string> Expand(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    // std::string compares with R by content, not by address, so the copies of the marker stored
    // in the table still match. No real call may have the marker's text.
    if (call == R) {
      out.push_back("get_ResultCode");
      out.push_back("get_ResultDescription");
    } else {
      out.push_back(call);
    }
  }
  return out;
}

// The status and attributes rows share this read order. It has to stand above kCases: these
// objects are initialized from top to bottom, and the table copies it while being built.
const std::vector<std::string> kClock = {"get_Day", "get_Month", "get_Year", "get_Second", "get_Minute", "get_Hour"};

// A braced list of strings cannot take a vector in its middle, so the rows that contain kClock are
// put together from parts. Parts keep their order and an empty one adds nothing.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Inputs: IntParam1..4 = 11..14, AmountParam 2.5, TextParam "txt"; settings:
// device 3, password "30", administrator password "99", department 2.
const CommandCase kCases[] = {
    {"none0", ocNone, {}, {}},
    {"activate",
     ocActivate,
     {"put_DeviceNumber(3)", "put_DeviceEnabled(1)", R, "GetStatus", R, "get_CheckState", "put_Slot94(39)",
      "put_Slot88(0)", "SetValue"},
     {"DeviceEnabled", "GetStatus"}},
    {"activateOpenReceipt",
     ocActivate,
     {"put_DeviceNumber(3)", "put_DeviceEnabled(1)", R, "GetStatus", R, "get_CheckState", "CancelCheck",
      "put_Slot94(39)", "put_Slot88(0)", "SetValue"},
     {"DeviceEnabled", "GetStatus"},
     false,
     1},
    {"shortStatus",
     ocGetShortECRStatus,
     Join({{"GetStatus", R, "get_PointPosition", "get_Mode", "get_AdvancedMode", "get_CheckState"},
           kClock,
           {"get_SessionOpened", "get_ECRError", "get_ECRErrorDescription"}}),
     {"GetStatus"}},
    {"cancelCheck", ocCancelCheck, {"CancelCheck", R}, {"CancelCheck"}},
    {"readTableWithoutExtension", ocReadTable, {}, {}},
    {"writeTableWithoutExtension", ocWriteTable, {}, {}},
    {"readTable", ocReadTable, {"ReadTable(11,12,13)", R}, {"ReadTable"}, true},
    {"writeTable", ocWriteTable, {"WriteTable(11,12,13,14,txt)", R}, {"WriteTable"}, true},
    {"attributes",
     ocGetAttr,
     Join({{"GetStatus", R, "get_SerialNumber", "get_MachineNumber", "get_UDescription", "get_INN"},
           kClock,
           {"put_RegisterNumber(1)", "put_Slot289(1)", "put_Slot65(0)", "put_Slot407(0)", "GetRegister", R,
            "get_MachineNumber", "GetDeviceMetrics", R, "get_UDescription"}}),
     {"GetStatus", "GetRegister", "GetDeviceMetrics"}},
    {"deactivate", ocDeactivate, {"put_DeviceEnabled(0)", R}, {"DeviceEnabled = FALSE"}},
    {"closeSession",
     ocCloseSession,
     {"put_Password(99)", "put_Mode(3)", "SetMode", R, "put_ReportType(1)", "Report", R},
     {"SetMode ( 3 )", "Report ( 1 )"}},
    {"none9", 9, {}, {}},  // a number without a command
    {"openSession",
     ocOpenSession,
     {"put_Password(99)", "put_Slot178(0)", "put_Caption(Открытие смены)", "OpenSession", R, "put_Password(30)",
      "put_Mode(1)", "SetMode", R},
     {"OpenSession", "SetMode ( 1 )"}},
    {"closeReceipt", ocCloseReceipt, {"CloseCheck", R}, {"CloseCheck"}},
    {"sale",
     ocSale,
     {"put_Price(2.5)", "put_Quantity(1)", "put_Department(2)", "put_Slot374(1)", "put_Slot377(0)", "put_Name(txt)",
      "Registration", R},
     {"Registration"}},
    {"sessionTotals",
     ocGetSessionTotals,
     {"put_RegisterNumber(12)", "put_Slot407(0)", "GetRegister", R, "get_Summ"},
     {"GetRegister(12)"}},
    {"cashOutcome", ocCashOutcome, {"put_Slot178(0)", "put_Summ(2.5)", "CashOutcome", R}, {"CashOutcome"}},
    {"cashIncome", ocCashIncome, {"put_Slot178(0)", "put_Summ(2.5)", "CashIncome", R}, {"CashIncome"}},
    {"printString", ocPrintString, {"put_Slot374(1)", "put_Caption(txt)", "PrintString", R}, {"PrintString"}},
    {"operationRegister",
     ocGetOperationRegister,
     {"put_RegisterNumber(11)", "put_Slot289(12)", "put_Slot65(13)", "put_Slot407(14)", "GetRegister", R, "get_Count",
      "get_DocNumber"},
     {"GetRegister"}},
    {"discount",
     ocDiscount,
     {"put_Summ(2.5)", "put_Slot155(11)", "put_Slot178(0)", "SummDiscount", R},
     {"SummDiscount"}},
    {"charge", ocCharge, {"put_Summ(2.5)", "put_Slot155(11)", "put_Slot178(0)", "SummCharge", R}, {"SummCharge"}},
    {"xReport", ocPrintXReport, {"put_ReportType(2)", "Report", R}, {"Report ( 2 )"}},
    {"returnSale",
     ocReturnSale,
     {"put_Price(2.5)", "put_Quantity(1)", "put_Department(2)", "put_Name(txt)", "Return", R},
     {"Return"}},
    {"clockWithoutExtension", ocSetDateTime, {}, {}},
    {"clock", ocSetDateTime, {"SetDateTime(46000.5)", R}, {"SetDateTime"}, true},
    {"none24", 24, {}, {}},
    {"getCaption",
     ocGetCaption,
     {"put_CaptionPurpose(11)", "GetCaption", R, "get_MaxCaptionLength", R, "get_Caption", R},
     {"GetCaption", "MaxCaptionLength", "Caption"}},
    {"setCaption",
     ocSetCaption,
     {"put_CaptionPurpose(11)", R, "put_Caption(txt)", R, "SetCaption", R, "get_MaxCaptionLength", R},
     {"CaptionPurpose", "Caption", "SetCaption", "get_MaxCaptionLength"}},
    {"payment", ocPayment, {"put_Summ(2.5)", "put_Slot65(12)", "Payment", R}, {"Payment"}},
    {"setMode", ocSetMode, {"put_Password(txt)", "put_Mode(11)", "SetMode", R}, {"SetMode"}},
    {"openCheck", ocOpenCheck, {"put_Slot178(0)", "put_Slot289(11)", "OpenCheck", R}, {"OpenCheck"}},
    {"annulate",
     ocAnnulate,
     {"put_Price(2.5)", "put_Quantity(1)", "put_Department(2)", "put_Name(txt)", "Annulate", R},
     {"Annulate"}},
    {"printHeader", ocPrintHeader, {"PrintHeader", R}, {"PrintHeader"}},
    {"printFooter", ocPrintFooter, {"PrintFooter", R}, {"PrintFooter"}},
};

// gtest builds a new fixture for each row, so host, driver, traces and command members start over
// and a row does not depend on those before it.
class CommandSequence : public ::testing::TestWithParam<CommandCase>, public DriverFixture {};

TEST_P(CommandSequence, CallsRecordsAndTracesInOrder) {
  const CommandCase& c = GetParam();
  driver.SetExtension(c.extension);
  driver.SetLong("get_CheckState", c.checkState);
  // Four different numbers make a swapped parameter visible: WriteTable(11,12,13,14,txt) would
  // come out in another order.
  commands.IntParam1 = 11;
  commands.IntParam2 = 12;
  commands.IntParam3 = 13;
  commands.IntParam4 = 14;
  commands.AmountParam = 2.5;
  commands.TextParam = "txt";
  // The fraction has to survive up to the driver: the clock row expects SetDateTime(46000.5), not
  // a whole number.
  commands.PrinterDate = 46000.5;
  // What an earlier command left: a command without records must keep it.
  commands.ResultCode = 77;
  commands.ResultDescription = "earlier";

  // The checks below read plain members without waiting, so they count on RunCommand coming back
  // after the host thread has done the work.
  commands.RunCommand(c.number);

  // Matches order and number exactly; an empty list demands that the driver was not called at all.
  EXPECT_THAT(driver.Calls(), ElementsAreArray(Expand(c.calls)));
  std::vector<std::string> traces;
  // With no result queued the scripted driver answers 0 and "no errors", so the label CancelCheck
  // gives "=== FELIX === CancelCheck 0 no errors".
  for (const std::string& label : c.labels) traces.push_back("=== FELIX === " + label + " 0 no errors");
  EXPECT_THAT(Traces(), ElementsAreArray(traces));
  if (c.labels.empty()) {
    EXPECT_EQ(commands.ResultCode, 77);
    EXPECT_EQ(commands.ResultDescription, "earlier");
  } else {
    EXPECT_EQ(commands.ResultCode, 0);
    EXPECT_EQ(commands.ResultDescription, "no errors");
    // Checked in this branch because rows without labels make no driver call and so have no
    // calling thread to compare.
    EXPECT_EQ(driver.LastCallThread(), host.HostThreadId());
  }
  // Every interface the command asked for is given back.
  EXPECT_EQ(driver.References(), 2u);
  // The dispatcher took the command: nothing is left pending.
  EXPECT_EQ(commands.PendingCommand(), kNoCommand);
}

// The row's name becomes the last part of the test name, so gtest needs it to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllCommands, CommandSequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// For behaviour the table cannot express: failing results, scripted outputs, object creation, host
// switches and direct dispatch.
class DriverCommandTest : public ::testing::Test, public DriverFixture {};

// A refused opening is the command's result: the mode is not set behind it,
// so its answer cannot stand for the opening's.
TEST_F(DriverCommandTest, AFailedShiftOpeningIsTheResultOfItsCommand) {
  // The first record takes this result, and in ocOpenSession that is the one right after
  // OpenSession. The openSession row shows what follows on success: the other password,
  // put_Mode(1), SetMode and a second record.
  driver.QueueResults({-3801});
  commands.RunCommand(ocOpenSession);
  EXPECT_EQ(commands.ResultCode, -3801);
  for (const std::string& call : driver.Calls()) EXPECT_NE(call, "SetMode");
}

// Several commands run on one object, with checks after each. The IntParam members and TextParam
// are input for some commands and output for others, so a step sets again the inputs that matter
// to it.
TEST_F(DriverCommandTest, OutputsLandInTheCommandMembers) {
  driver.SetLong("get_PointPosition", 2);
  driver.SetLong("get_Mode", 1);
  driver.SetLong("get_AdvancedMode", 5);
  driver.SetLong("get_CheckState", 1);
  driver.SetLong("get_Day", 31);
  driver.SetLong("get_Month", 12);
  driver.SetLong("get_Year", 2025);
  driver.SetLong("get_Hour", 23);
  driver.SetLong("get_Minute", 59);
  driver.SetLong("get_Second", 30);
  driver.SetLong("get_SessionOpened", 1);
  driver.SetLong("get_ECRError", -3822);
  driver.SetText("get_ECRErrorDescription", "Смена превысила 24 часа");
  commands.RunCommand(ocGetShortECRStatus);
  EXPECT_EQ(commands.PointPosition, 2);
  EXPECT_EQ(commands.IntParam1, 1);
  EXPECT_EQ(commands.IntParam2, 5);
  EXPECT_EQ(commands.IntParam3, 1);
  EXPECT_EQ(commands.IntParam4, 1);
  EXPECT_EQ(commands.ECRError, -3822);
  // The scripted text is UTF-8 like this source, while the member holds Windows-1251 bytes, so the
  // expected value is converted first.
  EXPECT_EQ(commands.TextParam, platform::Utf8ToCp1251("Смена превысила 24 часа"));
  // Date and time come back apart and add up to one moment, the time as part of a day: 23:59:30 is
  // 86370 of 86400 seconds, about 0.99965.
  EXPECT_EQ(platform::FormatDateTime(commands.PrinterDate + commands.PrinterTime), "31.12.2025 23:59:30");
  // The cast cuts off a fraction, so equality holds just when PrinterDate is a whole number and no
  // time has leaked into it.
  EXPECT_DOUBLE_EQ(commands.PrinterDate, static_cast<double>(static_cast<int64_t>(commands.PrinterDate)));

  driver.SetText("get_SerialNumber", "00112233");
  driver.SetText("get_MachineNumber", "MN-1");
  driver.SetText("get_UDescription", "Felix-RK");
  driver.SetText("get_INN", "7701234567");
  // The leftover entry shows that the command replaces the list and does not append to it. The
  // attributes row reads machine number and description twice, yet each appears once in the list.
  commands.Attributes = {"stale"};
  commands.RunCommand(ocGetAttr);
  EXPECT_THAT(commands.Attributes, ElementsAre("00112233", "MN-1", "Felix-RK", "7701234567"));

  driver.SetDouble("get_Summ", 1234.5);
  commands.RunCommand(ocGetSessionTotals);
  EXPECT_DOUBLE_EQ(commands.AmountParam, 1234.5);

  driver.SetLong("get_Count", 41);
  driver.SetLong("get_DocNumber", 42);
  // This command sends IntParam1 out as the register number and then overwrites it with the count,
  // so a caller who needs the number must keep a copy.
  commands.RunCommand(ocGetOperationRegister);
  EXPECT_EQ(commands.IntParam1, 41);
  EXPECT_EQ(commands.IntParam2, 42);

  driver.SetLong("get_MaxCaptionLength", 38);
  driver.SetText("get_Caption", "ООО Ромашка");
  // 72 goes in as the caption purpose; the same member brings back the maximum length, 38.
  commands.IntParam1 = 72;
  commands.RunCommand(ocGetCaption);
  EXPECT_EQ(commands.IntParam1, 38);
  EXPECT_EQ(commands.TextParam, platform::Utf8ToCp1251("ООО Ромашка"));

  // Without the extension ocReadTable makes no call, and the values scripted next would not be
  // fetched.
  driver.SetExtension(true);
  driver.SetLong("ReadTable", 1800);
  driver.SetText("ReadTable", "НДС");
  commands.IntParam1 = 6;
  commands.RunCommand(ocReadTable);
  EXPECT_EQ(commands.IntParam1, 1800);
  EXPECT_EQ(commands.TextParam, platform::Utf8ToCp1251("НДС"));
}

TEST_F(DriverCommandTest, CreateDriverReplacesTheObjectAndSetsSlot14) {
  ScriptedDriver created;
  commands.CreateDriverObject = [&](IUnknown** unknown) {
    // An interface handed out through an out-parameter carries a reference that the receiver has
    // to release, as COM requires.
    created.AddRef();
    *unknown = static_cast<IFprnM45*>(&created);
    return S_OK;
  };
  commands.RunCommand(ocCreateDriver);
  EXPECT_EQ(commands.DriverObject.Get(), static_cast<IFprnM45*>(&created));
  EXPECT_THAT(created.Calls(), ElementsAre("put_Slot14(1)"));
  // The old object is let go; the new one is held once (the IUnknown is released).
  EXPECT_EQ(driver.References(), 1u);
  // One of the two is the fake's own starting count, which DriverObject does not hold.
  EXPECT_EQ(created.References(), 2u);
  EXPECT_THAT(questions.AskedSoFar(), IsEmpty());
  // The local object is destroyed at the end of this body, before the fixture's commands. Letting
  // go here keeps DriverObject from releasing a dead object later.
  commands.DriverObject.Reset();
}

// With nobody to see the trace, a success's description is not read and no
// line is made; a failure's is, since the retry question and the log show it.
TEST_F(DriverCommandTest, WithoutAListenerOnlyAFailureReadsItsDescription) {
  struct Case {
    LONG code;
    std::vector<std::string> calls;
    std::string description;
  };
  const Case cases[] = {
      {0, {"CancelCheck", "get_ResultCode"}, ""},
      {0x72, {"CancelCheck", "get_ResultCode", "get_ResultDescription"}, "error 114"},
  };
  commands.TraceOutput = nullptr;
  platform::SetDebugOutputListenedForTesting(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    driver.ClearCalls();
    driver.QueueResults({c.code});
    commands.ResultDescription = "earlier";
    commands.RunCommand(ocCancelCheck);
    EXPECT_EQ(driver.Calls(), c.calls);
    EXPECT_EQ(commands.ResultCode, c.code);
    EXPECT_EQ(commands.ResultDescription, c.description);
  }
  platform::SetDebugOutputListenedForTesting(-1);
  EXPECT_THAT(Traces(), IsEmpty());
}

TEST_F(DriverCommandTest, SameThreadHostRunsTheDispatcherAtOnce) {
  // The entry now runs inside HostPerform, so the work is over before RunCommand gets the host's
  // answer, and it has to cope with that order.
  host.sameThread = true;
  commands.RunCommand(ocCancelCheck);
  EXPECT_THAT(driver.Calls(), ElementsAre("CancelCheck", "get_ResultCode", "get_ResultDescription"));
  EXPECT_EQ(driver.LastCallThread(), platform::CurrentThreadId());
}

TEST_F(DriverCommandTest, HostWindowIsTheMainWindowWhileTheCommandRuns) {
  platform::SetApplicationMainWindow(0x1234);
  uintptr_t seen = 0;
  // The hook runs during the driver call and so sees the window in the middle of the command; a
  // look after the run could find the restored one.
  driver.OnCall = [&](const std::string& call) {
    if (call == "CancelCheck") seen = platform::ApplicationMainWindow();
  };
  commands.RunCommand(ocCancelCheck);
  EXPECT_EQ(seen, kHostWindow);
  // Drain waits until the entry has returned on the host thread, so the window is read after the
  // dispatch is over and not while it is on its way out.
  host.Drain();
  EXPECT_EQ(platform::ApplicationMainWindow(), 0x1234u);
  // The main window is process-wide, so it is set back to 0 for the tests that follow.
  platform::SetApplicationMainWindow(0);
}

TEST_F(DriverCommandTest, ASecondDispatchWithoutANewCommandDoesNothing) {
  commands.RunCommand(ocCancelCheck);
  driver.ClearCalls();
  // Calls the entry as the host does, with the same kind of target, after the command has been
  // taken. An entry that ran the last command again would log CancelCheck here.
  CDriverCommands::DispatchEntry(commands.DispatchTarget());
  EXPECT_THAT(driver.Calls(), IsEmpty());
}

}  // namespace
}  // namespace qel::test
