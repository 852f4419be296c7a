// Shift opening and closing, X-report, shift totals, printer attributes and
// tax programming against a scripted printer and host.
#include "operations/shift_operations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fp_fixture.h"
#include "qel/operation_records.h"
#include "qel/platform/text.h"

namespace qel::test {
namespace {

using Seq = std::vector<int32_t>;

// Drives the shift, report, totals, attribute and tax handlers against a scripted driver and a
// faked host, and checks the exact order of driver commands along with the request, the record and
// the log. The fixture supplies an existing driver object, a request and a session record filled
// with a pattern, so changed and untouched fields can be told apart. Tests script the printer's
// status, failing commands and dialog answers first, then run one handler through Run. A failure
// can surface as a thrown code or in request.Error, and the tests pin down which of the two
// applies.
class ShiftTest : public FpTest {
 protected:
  ShiftTest() {
    // These operations run on an activated component: the driver exists.
    driver.AddRef();
    fp->Driver.DriverObject = platform::ComPtr<IFprnM45>(&driver);
    // IsOpen still reading 0xAB after a call means that the handler reported no shift. The ID 9
    // set below is the one the closing log line has to show.
    std::memset(&session, 0xAB, sizeof session);
    session.FiscalSessionID = 9;
  }
  // The size stays at its full value when the data is left out, so a missing record is tested
  // apart from a short one.
  Outcome Open(uint32_t size = sizeof(QEL_FISCAL_SESSION), bool withData = true) {
    return Run([&] { fp->OpenShift(&request, withData ? &session : nullptr, size); });
  }
  Outcome Close(uint32_t size = sizeof(QEL_FISCAL_SESSION), bool withData = true) {
    return Run([&] { fp->CloseShift(&request, withData ? &session : nullptr, size); });
  }
  void ExpectFailure(int32_t result, uint32_t code, int32_t errorClass) {
    EXPECT_EQ(request.Error.Result, result);
    EXPECT_EQ(request.Error.ErrorCode, code);
    EXPECT_EQ(request.Error.ErrorClass, errorClass);
  }

  PerformRequest request = NewPerformRequest();
  QEL_FISCAL_SESSION session;
};

// ---- record checks of the shift operations ----

struct RecordCheck {
  const char* name;
  bool open;
  bool withData;
  uint32_t size;
  uint32_t thrown;
};

class ShiftRecordCheck : public ShiftTest, public ::testing::WithParamInterface<RecordCheck> {};

TEST_P(ShiftRecordCheck, FailsBeforeAnythingIsLogged) {
  const RecordCheck& c = GetParam();
  const Outcome outcome = c.open ? Open(c.size, c.withData) : Close(c.size, c.withData);
  EXPECT_EQ(outcome.thrown, c.thrown);
  // Empty logs and commands prove that the record is checked before the handler does anything
  // visible.
  EXPECT_TRUE(Logs().empty());
  EXPECT_TRUE(Commands().empty());
}

// 55 is one byte less than the 56 passed in the missing cases. A short record throws 4 and an
// absent one throws 2, for opening and closing alike.
INSTANTIATE_TEST_SUITE_P(Records, ShiftRecordCheck,
                         ::testing::Values(RecordCheck{"OpenShort", true, true, 55, 4},
                                           RecordCheck{"OpenMissing", true, false, 56, 2},
                                           RecordCheck{"CloseShort", false, true, 55, 4},
                                           RecordCheck{"CloseMissing", false, false, 56, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- shift opening ----

TEST_F(ShiftTest, OpeningOpensTheShiftWritesThePosNumberAndPrintsTheOpeningReceipt) {
  // The script does not change this value during the run, so both reads of register 21, before and
  // after the opening, answer 42.
  driver.SetLong("get_Count", 42);  // register 21: the shift just opened
  data.posId = 17;

  // The expected order is: status twice, register 21, the opening (10), register 21 again, the POS
  // number into table 1 (5), then the opening receipt (12, 11). The receipt comes last, so a
  // failure there finds the shift already open and numbered.
  EXPECT_EQ(Open().thrown, 0u);

  // Register 21 before the opening too: the opened shift follows that one,
  // should the read after the opening fail.
  EXPECT_EQ(Commands(), (Seq{2, 2, 18, 10, 18, 5, 12, 11}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  EXPECT_EQ(session.FiscalSessionID, 42);
  EXPECT_EQ(session.IsOpen, 1);
  EXPECT_EQ(session.Cleared1, 0);
  for (uint8_t b : session.Cleared2) EXPECT_EQ(b, 0);
  // The host's own bytes stay as they were.
  EXPECT_EQ(session.Key1, static_cast<int32_t>(0xABABABAB));
  EXPECT_EQ(session.HostValue1, static_cast<int32_t>(0xABABABAB));
  for (uint8_t b : session.HostData1) EXPECT_EQ(b, 0xAB);
  for (uint8_t b : session.HostData2) EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(session.Padding1[0], 0xAB);

  EXPECT_TRUE(DriverCalled("put_RegisterNumber(21)"));
  EXPECT_TRUE(DriverCalled("WriteTable(1,1,1,17,)"));
  EXPECT_TRUE(DriverCalled("put_Name(Открытие смены)"));
  EXPECT_TRUE(DriverCalled("put_Price(0)"));
  EXPECT_EQ(data.userIds, (std::vector<int32_t>{5}));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Session opening", "Session opened FiscalSessionID: 42"}));
  // No pause is taken here; the 2000 ms wait belongs to the path that first closes an old shift.
  EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(ShiftTest, OpeningWithClockMismatchRunsNoCommand) {
  fp->Device.ClockMismatch = true;
  // A clock mismatch is both thrown and written to the request, unlike the failed opening steps
  // further down, which return normally.
  EXPECT_EQ(Open().thrown, fiscal_err::kClockMismatch.code);
  EXPECT_TRUE(Commands().empty());
  ExpectFailure(-2, fiscal_err::kClockMismatch.code, 3);
  EXPECT_STREQ(request.Error.Text, "Date/Time mismatch in fiscal printer and POS.");
}

TEST_F(ShiftTest, OpeningCancelsAReceiptLeftOpenInRegistrationMode) {
  SetStatus(1, 1, false);
  // The status has to change once command 3 is sent, otherwise the next status query would still
  // show the open receipt. That gives 2, 3, 2 before the usual opening sequence.
  onCommand = [this](int32_t command) {
    if (command == 3) SetStatus(1, 0, false);
  };
  EXPECT_EQ(Open().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{2, 3, 2, 18, 10, 18, 5, 12, 11}));
}

TEST_F(ShiftTest, OpenShiftAnsweredYesIsClosedFirstAfterAPause) {
  SetStatus(0, 0, true);
  // The old shift is closed (8) before register 21 is first read (18), so the number taken as the
  // base for the new shift already counts that closing.
  host.QueueAnswers({kAnswerYes});

  EXPECT_EQ(Open().thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{2, 2, 8, 18, 10, 18, 5, 12, 11}));
  // The wait is measured on the test clock, so the test itself does not take two seconds.
  EXPECT_EQ(clock.SleptMs(), 2000u);
  EXPECT_EQ(request.Error.Result, 1);
  const std::vector<SeenDialog> dialogs = host.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Confirmation");
  EXPECT_EQ(dialogs[0].text, "Session in fiscal printer is already open. Close session?");
  EXPECT_EQ(dialogs[0].buttons, 12);
}

TEST_F(ShiftTest, OpenShiftAnsweredNoDoesNothing) {
  SetStatus(0, 0, true);
  host.QueueAnswers({2});

  EXPECT_EQ(Open().thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{2, 2}));
  // Declining gives Result 0, which is neither the 1 of success nor the -2 of a failure, and the
  // session record keeps its fill.
  EXPECT_EQ(request.Error.Result, 0);
  EXPECT_EQ(session.IsOpen, 0xAB);
  EXPECT_EQ(clock.SleptMs(), 0u);
}

struct OpeningFailure {
  const char* name;
  int32_t failingCommand;  // 0: a host library call fails
  uint32_t code;
  Seq commands;  // what was sent
};

class ShiftOpeningFailure : public ShiftTest, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(ShiftOpeningFailure, EndsWithTheCodeInClassFour) {
  const OpeningFailure& c = GetParam();
  // The code 5 is queued for one run of the command; later runs answer 0 again.
  if (c.failingCommand)
    FailCommand(c.failingCommand, {5});
  else
    data.posAnswers = false;

  EXPECT_EQ(Open().thrown, 0u);  // reported by the handler itself

  ExpectFailure(-2, c.code, 4);
  EXPECT_EQ(Commands(), c.commands);
  if (c.failingCommand) {
    EXPECT_NE(std::string(request.Error.Text).find("ResultCode: 5"), std::string::npos);
  }
  EXPECT_EQ(session.IsOpen, 0xAB) << "no shift opened";
}

// In the OpenSession case the failed command 10 is followed by one more status query. The script
// still says that no shift is open, so the failure stands. The POS number is asked of the host
// before the printer is touched, which is why that case expects no commands at all.
INSTANTIATE_TEST_SUITE_P(Steps, ShiftOpeningFailure,
                         ::testing::Values(OpeningFailure{"Status", 2, 0xB0003, {2}},
                                           // Asked whether the shift opened after all: no.
                                           OpeningFailure{"OpenSession", 10, 0xB0003, {2, 2, 18, 10, 2}},
                                           OpeningFailure{"PosNumber", 0, 0xB0009, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the shift is open on the printer the host is told so: a later step
// that fails comes as a note (Result 1, class 1) with its code and text, and
// an opening receipt left open is voided.
TEST_F(ShiftTest, AFailureAfterTheOpeningIsANoteOfTheOpenedShift) {
  const struct {
    const char* name;
    int32_t failingCommand;
    // If writing the POS number fails, no receipt has been started and nothing is voided; if the
    // receipt fails at 12, command 3 follows to void it.
    Seq commands;
  } cases[] = {
      {"POS number", 5, {2, 2, 18, 10, 18, 5}},
      {"opening receipt", 12, {2, 2, 18, 10, 18, 5, 12, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host keeps the commands of both cases in one list, so only the part added after this
    // point is compared.
    const size_t before = Commands().size();
    // A fresh request keeps the note of the first case from being taken for that of the second.
    request = NewPerformRequest();
    driver.SetLong("get_Count", 42);
    FailCommand(c.failingCommand, {5});
    EXPECT_EQ(Open().thrown, 0u);
    ExpectFailure(1, 0xB0003, 1);
    EXPECT_NE(std::string(request.Error.Text).find("ResultCode: 5"), std::string::npos);
    const Seq all = Commands();
    EXPECT_EQ(Seq(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.commands);
    EXPECT_EQ(session.IsOpen, 1);
    EXPECT_EQ(session.FiscalSessionID, 42);
  }
}

// A failed opening that the printer did: asked, it tells the shift is open.
TEST_F(ShiftTest, AnOpeningWhoseAnswerWasLostIsAskedAboutAndGoesOn) {
  driver.SetLong("get_Count", 42);
  FailCommand(10, {5});
  // The command answers 5 although the status now shows an open shift, which is how a lost answer
  // looks to the handler. The query after 10 finds the shift open, so the sequence goes on with
  // the register read, the mode (28), the POS number and the receipt.
  onCommand = [this](int32_t command) {
    if (command == 10) SetStatus(1, 0, true);
  };
  EXPECT_EQ(Open().thrown, 0u);
  EXPECT_EQ(request.Error.Result, 1) << request.Error.Text;
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  // The mode set behind the opening did not run: it is set on its own.
  EXPECT_EQ(Commands(), (Seq{2, 2, 18, 10, 2, 18, 28, 5, 12, 11}));
  EXPECT_EQ(session.FiscalSessionID, 42);
}

// ---- shift closing ----

TEST_F(ShiftTest, ClosingPrintsTheZReport) {
  SetStatus(0, 0, true);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{2, 2, 8}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  EXPECT_TRUE(DriverCalled("put_Password(99)"));
  // The Z-report runs in mode 3 with report type 1; the X-report test below expects mode 2 with
  // type 2. Mixing them up would close a shift that was only to be read.
  EXPECT_TRUE(DriverCalled("put_Mode(3)"));
  EXPECT_TRUE(DriverCalled("put_ReportType(1)"));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Session closing FiscalSessionID: 9"}));
}

TEST_F(ShiftTest, ClosingWithoutAnOpenShiftCountsAsDone) {
  SetStatus(0, 0, false);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{2, 2}));
  // The host gets Result 1, as the shift is closed either way, and the code with class 1 tells
  // that there was nothing to close.
  ExpectFailure(1, fiscal_err::kNoShift.code, 1);
}

TEST_F(ShiftTest, ClosingCancelsAReceiptLeftOpenInRegistrationMode) {
  // The scripted status keeps showing the open receipt even after command 3. Closing still goes on
  // to 8 after the second query, so the receipt is cancelled once and not in an endless loop.
  SetStatus(1, 1, true);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{2, 3, 2, 8}));
}

TEST_F(ShiftTest, ZReportRetriedUntilItSucceeds) {
  SetStatus(0, 0, true);
  // Two failures with two Yes answers lead to a third run that succeeds: 8, 2, 8, 2, 8 after the
  // opening checks.
  FailCommand(8, {5, 5});
  host.QueueAnswers({kAnswerYes, kAnswerYes});
  EXPECT_EQ(Close().thrown, 0u);
  // Before each retry the status tells that the shift is still open.
  EXPECT_EQ(Commands(), (Seq{2, 2, 8, 2, 8, 2, 8}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(host.Dialogs().size(), 2u);
}

TEST_F(ShiftTest, ZReportDeclinedFailsWithItsCode) {
  SetStatus(0, 0, true);
  // No answer is queued, so the retry question counts as declined. The request then carries the
  // Z-report's own code rather than 0xB0003, while the text still names the command and its result
  // 5.
  FailCommand(8, {5});
  EXPECT_EQ(Close().thrown, 0u);
  ExpectFailure(-2, fiscal_err::kZReport.code, 4);
  EXPECT_NE(std::string(request.Error.Text).find("Method name: ocCloseSession ResultCode: 5"), std::string::npos)
      << request.Error.Text;
}

// ---- X-report ----

TEST_F(ShiftTest, XReportSetsReportModeAndPrints) {
  uint32_t record = 0;
  EXPECT_EQ(Run([&] { fp->XReport(&request, &record, sizeof record); }).thrown, 0u);
  // The next document number first: a failed report is checked against it.
  EXPECT_EQ(Commands(), (Seq{28, 18, 21}));
  EXPECT_TRUE(DriverCalled("put_Mode(2)"));
  EXPECT_TRUE(DriverCalled("put_Password(99)"));
  EXPECT_TRUE(DriverCalled("put_ReportType(2)"));
  EXPECT_EQ(request.Error.ObjectID, kObjectId);
  EXPECT_EQ(request.Error.Result, 1);
}

TEST_F(ShiftTest, XReportWithClockMismatchPrintsNothing) {
  // Here the mismatch is reported in the request with class 4 and the call returns, whereas
  // opening a shift throws it with class 3.
  fp->Device.ClockMismatch = true;
  uint32_t record = 0;
  EXPECT_EQ(Run([&] { fp->XReport(&request, &record, sizeof record); }).thrown, 0u);
  EXPECT_TRUE(Commands().empty());
  ExpectFailure(-2, fiscal_err::kClockMismatch.code, 4);
  EXPECT_STREQ(request.Error.Text, "Date/Time mismatch in fiscal printer and POS.");
}

TEST_F(ShiftTest, XReportDeclinedFailsWithItsCode) {
  // The failed print is not retried without a Yes, and the error is the X-report's own code
  // instead of the general command failure.
  FailCommand(21, {5});
  uint32_t record = 0;
  EXPECT_EQ(Run([&] { fp->XReport(&request, &record, sizeof record); }).thrown, 0u);
  ExpectFailure(-2, fiscal_err::kXReport.code, 4);
}

TEST_F(ShiftTest, XReportChecksItsRecord) {
  // Three bytes are fewer than the four-byte record the other X-report tests pass, so the size
  // check throws 4; a null record of the right size throws 2.
  uint8_t record[3] = {};
  EXPECT_EQ(Run([&] { fp->XReport(&request, record, sizeof record); }).thrown, 4u);
  EXPECT_EQ(Run([&] { fp->XReport(&request, nullptr, 4); }).thrown, 2u);
  EXPECT_TRUE(Commands().empty());
}

// ---- shift totals ----

struct TotalsCase {
  const char* name;
  // Tenders assigned to the payment mean with index 0, the one whose money is reported as cash.
  std::vector<int32_t> cashMeanTenders;
  std::vector<int32_t> requested;
  int16_t pointPosition;
  double registerSum;
  // The tender expected to receive the cash sum; it is also written into every entry as
  // CashTenderID.
  int32_t cashTender;
  double cash;
};

class ShiftTotals : public ShiftTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(ShiftTotals, ReportsCashInTheCashTenderOnly) {
  const TotalsCase& c = GetParam();
  fp->Config->PaymentMeanByIndex(0)->TenderIDs = c.cashMeanTenders;
  fp->Driver.PointPosition = c.pointPosition;
  driver.SetDouble("get_Summ", c.registerSum);
  std::vector<QEL_TOTALS_TENDER> tenders(c.requested.size());
  // The entries are filled first and get their IDs afterwards, so the check of HostData can show
  // that the handler leaves the host's bytes alone.
  std::memset(tenders.data(), 0x5A, tenders.size() * sizeof(QEL_TOTALS_TENDER));
  for (size_t i = 0; i < c.requested.size(); ++i) tenders[i].TenderID = c.requested[i];
  std::vector<QEL_TOTALS_TAX> taxes(2);
  QEL_SHIFT_TOTALS_DATA totals{static_cast<uint32_t>(tenders.size()), tenders.data(),
                               static_cast<uint32_t>(taxes.size()), taxes.data()};

  EXPECT_EQ(Run([&] { fp->ShiftTotals(&request, &totals, sizeof totals); }).thrown, 0u);

  // One register read serves all tenders; the sum is not queried per tender.
  EXPECT_EQ(Commands(), (Seq{14}));
  EXPECT_TRUE(DriverCalled("put_RegisterNumber(12)"));
  EXPECT_EQ(request.Error.Result, 1);
  for (const QEL_TOTALS_TENDER& entry : tenders) {
    EXPECT_EQ(entry.CashTenderID, c.cashTender);
    // The whole sum belongs to one tender and the others must show 0, or the host would count the
    // same cash twice.
    EXPECT_DOUBLE_EQ(entry.Amount, entry.TenderID == c.cashTender ? c.cash : 0.0) << entry.TenderID;
    // -1 marks figures the printer cannot supply, which keeps them apart from a real zero; the tax
    // entries below are marked the same way.
    for (double value : entry.Unavailable) EXPECT_EQ(value, -1.0);
    EXPECT_EQ(entry.HostData[0], 0x5A);
  }
  for (const QEL_TOTALS_TAX& tax : taxes) {
    EXPECT_EQ(tax.Value, -1);
    EXPECT_EQ(tax.Amount, -1.0);
  }
}

// Cash goes to the first requested tender that belongs to the cash mean: with {9} and a request
// for 5 and 9 it is 9. If none belongs, as with {4, 9} against 5 and 7, the first requested one,
// 5, takes it. Point position 0 divides the register by 100 (12345 gives 123.45), position 1 by
// 10000 (150000 gives 15.0).
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftTotals,
    ::testing::Values(TotalsCase{"CashMeanTenderRequested", {9}, {5, 9}, 0, 12345, 9, 123.45},
                      TotalsCase{"CashMeanEmpty", {}, {5, 9}, 0, 12345, 5, 123.45},
                      TotalsCase{"CashMeanTenderNotRequested", {4, 9}, {5, 7}, 0, 12345, 5, 123.45},
                      TotalsCase{"PointPositionZero", {5}, {5}, 0, 150000, 5, 1500.0},
                      TotalsCase{"PointPositionOne", {5}, {5}, 1, 150000, 5, 15.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShiftTest, ShiftTotalsWithoutTendersFail) {
  // A count of zero is a failure reported in the request, while a count without its array, in the
  // next test, is thrown as 2.
  QEL_SHIFT_TOTALS_DATA totals{0, nullptr, 0, nullptr};
  EXPECT_EQ(Run([&] { fp->ShiftTotals(&request, &totals, sizeof totals); }).thrown, 0u);
  ExpectFailure(-2, 0xB0000, 4);
  EXPECT_STREQ(request.Error.Text, "Invalid request: Total tenders count = 0");
}

TEST_F(ShiftTest, ShiftTotalsWithACountButNoArrayAreRefusedBeforeThePrinterIsAsked) {
  QEL_TOTALS_TENDER tender{};
  tender.TenderID = 5;
  // The second case has a valid tender array but three taxes without one. The tender must stay
  // unwritten, so both arrays are checked before the first entry is filled.
  const QEL_SHIFT_TOTALS_DATA cases[] = {{2, nullptr, 0, nullptr}, {1, &tender, 3, nullptr}};
  for (QEL_SHIFT_TOTALS_DATA totals : cases) {
    EXPECT_EQ(Run([&] { fp->ShiftTotals(&request, &totals, sizeof totals); }).thrown, 2u)
        << totals.TenderCount << " tenders, " << totals.TaxCount << " taxes";
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(tender.CashTenderID, 0) << "no entry written";
}

// ---- printer attributes ----

TEST_F(ShiftTest, AttributesAreStoredAndCutToTheirFields) {
  driver.SetText("get_SerialNumber", "1234567890123456789012345");
  driver.SetText("get_MachineNumber", "MN-2");
  driver.SetText("get_UDescription", "Felix-RK");
  driver.SetText("get_INN", "7701");
  QEL_PRINTER_ATTRIBUTES record;
  // Bytes that still hold 0x5A afterwards were not touched; the host's own fields must be among
  // them.
  std::memset(&record, 0x5A, sizeof record);

  EXPECT_EQ(Run([&] { fp->PrinterAttributes(&request, &record, sizeof record); }).thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{6}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_STREQ(record.SerialNumber, "1234567890123456789");
  EXPECT_STREQ(record.MachineNumber, "MN-2");
  EXPECT_STREQ(record.TaxpayerID, "7701");
  EXPECT_STREQ(record.DeviceDescription, "Felix-RK");
  EXPECT_EQ(record.HostData1[0], 0x5A);
  EXPECT_EQ(record.HostData2[0], 0x5A);
  // The device state keeps all 25 digits, while the record above got the first 19.
  EXPECT_EQ(fp->Device.SerialNumber, "1234567890123456789012345");
}

TEST_F(ShiftTest, AttributesFailureIsClassThree) {
  FailCommand(6, {5});
  QEL_PRINTER_ATTRIBUTES record{};
  EXPECT_EQ(Run([&] { fp->PrinterAttributes(&request, &record, sizeof record); }).thrown, 0u);
  ExpectFailure(-2, 0xB0003, 3);
  // The size check throws 4, unlike the failed command above, which is reported in the request
  // with class 3.
  uint8_t small[1107] = {};
  EXPECT_EQ(Run([&] { fp->PrinterAttributes(&request, small, sizeof small); }).thrown, 4u);
}

// ---- tax programming ----

class TaxProgramming : public ShiftTest {
 protected:
  struct Row {
    LONG rate = 0;
    std::string name;
  };
  TaxProgramming() {
    data.taxes = {{10, "VAT", 1800}, {11, "Reduced", 1799.9}, {12, "Zero", 0}};
    // Table 6 as the printer holds it; ReadTable answers from the row asked.
    driver.OnCall = [this](const std::string& call) {
      // The driver reports its calls as text. Anything that does not parse as a table read with
      // three numbers is ignored, so writes do not alter the scripted answer.
      int table = 0, row = 0, field = 0;
      if (std::sscanf(call.c_str(), "ReadTable(%d,%d,%d)", &table, &row, &field) != 3) return;
      // Rate and name are both set whichever field was asked for. A row the test did not fill is
      // created here with rate 0 and an empty name.
      driver.SetLong("ReadTable", printer[row].rate);
      driver.SetText("ReadTable", printer[row].name);
    };
  }
  Outcome Program() {
    uint8_t record[16] = {};
    return Run([&] { fp->TaxProgramming(&request, record, sizeof record); });
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    // Accepting the name only at the start of the text keeps out calls that merely contain it.
    for (const std::string& call : driver.Calls())
      if (call.rfind("WriteTable", 0) == 0) writes.push_back(call);
    return writes;
  }
  std::vector<std::string> Reads() {
    std::vector<std::string> reads;
    for (const std::string& call : driver.Calls())
      if (call.rfind("ReadTable", 0) == 0) reads.push_back(call);
    return reads;
  }
  // Keyed by table row, which is also the tax group number counted from 1. Writes are not applied
  // to it, so a second run sees the same printer contents as the first.
  std::map<int, Row> printer;
};

struct TaxCase {
  const char* name;
  int32_t taxId;  // assigned to group 3
  LONG printerRate;
  std::string printerName;
  std::vector<std::string> writes;
};

class TaxProgrammingCase : public TaxProgramming, public ::testing::WithParamInterface<TaxCase> {};

TEST_P(TaxProgrammingCase, WritesOnlyWhatDiffers) {
  const TaxCase& c = GetParam();
  // The third entry stands for group 3 and therefore row 3; the other groups have no tax and their
  // rows read as rate 0, so they call for no write.
  fp->Config->TaxIDs = {0, 0, c.taxId, 0};
  printer[3] = {c.printerRate, c.printerName};

  EXPECT_EQ(Program().thrown, 0u);

  EXPECT_EQ(Writes(), c.writes);
  // Both fields of all four rows are read, even for groups without a tax, because a leftover rate
  // there has to be found and cleared.
  EXPECT_EQ(Reads(), (std::vector<std::string>{"ReadTable(6,1,1)", "ReadTable(6,1,2)", "ReadTable(6,2,1)",
                                               "ReadTable(6,2,2)", "ReadTable(6,3,1)", "ReadTable(6,3,2)",
                                               "ReadTable(6,4,1)", "ReadTable(6,4,2)"}));
  EXPECT_EQ(request.Error.ObjectID, kObjectId);
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(LogMessages().front(), "Program taxes");
}

// Tax IDs 0 and -1 and the unknown 99 are treated alike: a rate such as 700 or 500 is set to 0,
// and the old name is left as it is. For a known tax the rate and the name are compared
// separately, so one difference causes one write. The host's 1799.9 is cut to 1799 before it is
// written.
INSTANTIATE_TEST_SUITE_P(
    Groups, TaxProgrammingCase,
    ::testing::Values(TaxCase{"NoTaxRateZero", 0, 0, "Old", {}},
                      TaxCase{"NoTaxRateSet", -1, 700, "Old", {"WriteTable(6,3,1,0,)"}},
                      TaxCase{"Equal", 10, 1800, "VAT", {}},
                      TaxCase{"RateDiffers", 10, 1000, "VAT", {"WriteTable(6,3,1,1800,)"}},
                      TaxCase{"NameDiffers", 10, 1800, "Old", {"WriteTable(6,3,2,0,VAT)"}},
                      TaxCase{"UnknownHostTax", 99, 500, "Old", {"WriteTable(6,3,1,0,)"}},
                      TaxCase{"RateTruncated", 11, 0, "Reduced", {"WriteTable(6,3,1,1799,)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaxProgramming, SecondRunReusesTheTaxList) {
  fp->Config->TaxIDs = {10, 0, 0, 0};
  EXPECT_EQ(Program().thrown, 0u);
  EXPECT_EQ(Program().thrown, 0u);
  // The host is asked for its taxes once; the second run works from the list kept after the first.
  EXPECT_EQ(data.enumTaxesCalls, 1);
  ASSERT_NE(fp->TaxList, nullptr);
  // The configuration points into the list that TaxList holds, so the two have to be changed
  // together.
  EXPECT_EQ(fp->Config->Taxes, fp->TaxList.get());
  EXPECT_EQ(data.languages.front(), kWorkstationLanguage);
}

TEST_F(TaxProgramming, HostFailureComesBeforeAnyTableAccess) {
  // The failed host call is thrown as code 1 and also stored in the request with the host's own
  // text, before a single table is read.
  data.enumAnswer = {false, 0, 0, "no database"};
  EXPECT_EQ(Program().thrown, 1u);
  EXPECT_TRUE(Commands().empty());
  ExpectFailure(-2, 1, 4);
  EXPECT_STREQ(request.Error.Text, "no database");
}

TEST_F(TaxProgramming, FailedWriteRaisesWithTheLogText) {
  fp->Config->TaxIDs = {10, 11, 0, 0};
  // The printer's rows are empty, so both the rate and the name of group 1 differ and are written.
  // The second write fails and ends the run, which is why no write for group 2 appears.
  FailCommand(5, {0, 5});  // the rate of group 1 is written, its name fails
  EXPECT_EQ(Program().thrown, 0xB0003u);
  ExpectFailure(-2, 0xB0003, 3);
  EXPECT_NE(std::string(request.Error.Text).find("ocWriteTable"), std::string::npos) << request.Error.Text;
  EXPECT_EQ(Writes(), (std::vector<std::string>{"WriteTable(6,1,1,1800,)", "WriteTable(6,1,2,0,VAT)"}));
}

}  // namespace
}  // namespace qel::test
