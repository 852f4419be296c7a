// Shift opening and closing against a scripted printer and host.
#include "operations/shift.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "operation_fixture.h"
#include "qel/operation_records.h"

namespace qel::test {
namespace {

// Runs the shift opening and closing handlers through Open and Close and checks what they leave
// behind: the printer commands in order, the driver calls, the dialogs, the log and the error
// fields of the request. A test first scripts the printer status, failures and host answers, then
// makes the call, since the handler reads that script while it runs. Both handlers work on the one
// session record of the fixture, which starts out filled with a known byte so that untouched
// fields can be recognised.
class ShiftTest : public HandlerTest {
 protected:
  ShiftTest() {
    // The 0xAB filler makes writes visible: a field still reading 0xAB, or 0xABABABAB for a 32-bit
    // one, was not set by the handler. The ID is set after the fill, or the fill would overwrite
    // it.
    std::memset(&session, 0xAB, sizeof session);
    session.FiscalSessionID = 9;
  }
  // The defaults describe a well-formed record. Only the size told to the handler changes with the
  // argument; the memory behind the pointer is the full session member in either case.
  Outcome Open(uint32_t size = sizeof(QEL_FISCAL_SESSION), bool withData = true) {
    return Run([&] { OpenShift(context, &request, withData ? &session : nullptr, size); });
  }
  Outcome Close(uint32_t size = sizeof(QEL_FISCAL_SESSION), bool withData = true) {
    return Run([&] { CloseShift(context, &request, withData ? &session : nullptr, size); });
  }

  QEL_FISCAL_SESSION session;
};

// ---- record checks of the shift operations ----

struct RecordCheck {
  const char* name;
  bool open;
  bool withData;
  uint32_t size;
  // Code 4 answers a record that is too short (55), code 2 a null record. The null cases pass 56
  // so that the size check cannot be what stops them.
  uint32_t thrown;
};

class ShiftRecordCheck : public ShiftTest, public ::testing::WithParamInterface<RecordCheck> {};

TEST_P(ShiftRecordCheck, FailsBeforeAnythingIsLogged) {
  const RecordCheck& c = GetParam();
  const Outcome outcome = c.open ? Open(c.size, c.withData) : Close(c.size, c.withData);
  EXPECT_EQ(outcome.thrown, c.thrown);
  // A refused record must leave no trace: the check comes ahead of the log line and of the first
  // status request.
  EXPECT_TRUE(Logs().empty());
  EXPECT_TRUE(Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Records, ShiftRecordCheck,
                         ::testing::Values(RecordCheck{"OpenShort", true, true, 55, 4},
                                           RecordCheck{"OpenMissing", true, false, 56, 2},
                                           RecordCheck{"CloseShort", false, true, 55, 4},
                                           RecordCheck{"CloseMissing", false, false, 56, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- shift opening ----

TEST_F(ShiftTest, OpeningOpensTheShiftWritesThePosNumberAndPrintsTheOpeningReceipt) {
  // The number reported to the host comes from this register value, so 42 must replace the 9 the
  // fixture put into the record.
  driver.SetLong("get_Count", 42);  // register 21: the shift just opened
  data.posId = 17;

  EXPECT_EQ(Open().thrown, 0u);

  // Register 21 before the opening too: the opened shift follows that one,
  // should the read after the opening fail.
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocGetOperationRegister, ocOpenSession,
                             ocGetOperationRegister, ocWriteTable, ocSale, ocCloseReceipt}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  EXPECT_EQ(session.FiscalSessionID, 42);
  EXPECT_EQ(session.IsOpen, 1);
  EXPECT_EQ(session.Cleared1, 0);
  // These bytes started as 0xAB, so a zero proves that the handler cleared them and did not just
  // leave them alone.
  for (uint8_t b : session.Cleared2) EXPECT_EQ(b, 0);
  // The host's own bytes stay as they were.
  EXPECT_EQ(session.Key1, static_cast<int32_t>(0xABABABAB));
  EXPECT_EQ(session.HostValue1, static_cast<int32_t>(0xABABABAB));
  for (uint8_t b : session.HostData1) EXPECT_EQ(b, 0xAB);
  for (uint8_t b : session.HostData2) EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(session.Padding1[0], 0xAB);

  EXPECT_TRUE(DriverCalled("put_RegisterNumber(21)"));
  // The 17 is the posId set above, written as the numeric value; the text value after it is empty.
  EXPECT_TRUE(DriverCalled("WriteTable(1,1,1,17,)"));
  EXPECT_TRUE(DriverCalled("put_Name(Открытие смены)"));
  EXPECT_TRUE(DriverCalled("put_Price(0)"));
  EXPECT_EQ(data.userIds, (std::vector<int32_t>{5}));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Session opening", "Session opened FiscalSessionID: 42"}));
  // The pause belongs to closing an old shift first. With no shift open the opening must not wait.
  EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(ShiftTest, OpeningWithClockMismatchRunsNoCommand) {
  device.ClockMismatch = true;
  EXPECT_EQ(Open().thrown, fiscal_err::kClockMismatch.code);
  EXPECT_TRUE(Commands().empty());
  // The code both leaves the handler as thrown and stands in the request, here with class 3. The
  // step failures further down are reported with class 4 and nothing thrown.
  ExpectFailure(-2, fiscal_err::kClockMismatch.code, 3);
  EXPECT_STREQ(request.Error.Text, "Date/Time mismatch in fiscal printer and POS.");
}

TEST_F(ShiftTest, OpeningCancelsAReceiptLeftOpenInRegistrationMode) {
  // The arguments are the mode, the receipt state and whether a shift is open: here registration
  // mode, a receipt open, no shift.
  SetStatus(1, 1, false);
  // Without this hook the scripted status would not change by itself in step with the cancel; with
  // it, the second status request finds the receipt gone.
  onCommand = [this](int32_t command) {
    if (command == ocCancelCheck) SetStatus(1, 0, false);
  };
  EXPECT_EQ(Open().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocCancelCheck, ocGetShortECRStatus, ocGetOperationRegister,
                             ocOpenSession, ocGetOperationRegister, ocWriteTable, ocSale, ocCloseReceipt}));
}

TEST_F(ShiftTest, OpenShiftAnsweredYesIsClosedFirstAfterAPause) {
  SetStatus(0, 0, true);
  host.QueueAnswers({kAnswerYes});

  EXPECT_EQ(Open().thrown, 0u);

  // The old shift is closed before register 21 is read for the first time, so the number kept as a
  // fallback already takes that closing into account.
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocCloseSession, ocGetOperationRegister,
                             ocOpenSession, ocGetOperationRegister, ocWriteTable, ocSale, ocCloseReceipt}));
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
  // Any value other than kAnswerYes would do for a refusal; 2 is the one used here.
  host.QueueAnswers({2});

  EXPECT_EQ(Open().thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus}));
  // Result 0 sets a refusal by the operator apart from success (1) and failure (-2).
  EXPECT_EQ(request.Error.Result, 0);
  // The filler is still there, so the record does not claim an open shift that this call did not
  // open.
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
  // A printer failure is scripted as result code 5, which must turn up in the error text. The host
  // failure has no such code, so the text check below is skipped for it.
  if (c.failingCommand)
    FailCommand(c.failingCommand, {5});
  else
    data.posAnswers = false;

  EXPECT_EQ(Open().thrown, 0u);  // reported by the handler itself

  ExpectFailure(-2, c.code, 4);
  // For PosNumber the list is empty: the host is asked for the number before the printer gets its
  // first command, so a failure there leaves the printer untouched.
  EXPECT_EQ(Commands(), c.commands);
  if (c.failingCommand) {
    EXPECT_NE(std::string(request.Error.Text).find("ResultCode: 5"), std::string::npos);
  }
  EXPECT_EQ(session.IsOpen, 0xAB) << "no shift opened";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ShiftOpeningFailure,
    ::testing::Values(OpeningFailure{"Status", ocGetShortECRStatus, 0xB0003, {ocGetShortECRStatus}},
                      // Asked whether the shift opened after all: no.
                      OpeningFailure{"OpenSession",
                                     ocOpenSession,
                                     0xB0003,
                                     {ocGetShortECRStatus, ocGetShortECRStatus, ocGetOperationRegister, ocOpenSession,
                                      ocGetShortECRStatus}},
                      OpeningFailure{"PosNumber", 0, 0xB0009, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the shift is open on the printer the host is told so: a later step
// that fails comes as a note (Result 1, class 1) with its code and text, and
// an opening receipt left open is voided.
TEST_F(ShiftTest, AFailureAfterTheOpeningIsANoteOfTheOpenedShift) {
  const struct {
    const char* name;
    int32_t failingCommand;
    Seq commands;
  } cases[] = {
      {"POS number",
       ocWriteTable,
       {ocGetShortECRStatus, ocGetShortECRStatus, ocGetOperationRegister, ocOpenSession, ocGetOperationRegister,
        ocWriteTable}},
      {"opening receipt",
       ocSale,
       {ocGetShortECRStatus, ocGetShortECRStatus, ocGetOperationRegister, ocOpenSession, ocGetOperationRegister,
        ocWriteTable, ocSale, ocCancelCheck}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The command list keeps growing over both cases. The first sends 6 commands, so the second is
    // compared from index 6 on, with its own 8.
    const size_t before = Commands().size();
    // A fresh request keeps the error fields of the first case from satisfying the checks of the
    // second.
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
  FailCommand(ocOpenSession, {5});
  // The hook runs even though the command reports failure. It stands for a printer that opened the
  // shift while its answer went missing, which the next status request then reveals.
  onCommand = [this](int32_t command) {
    if (command == ocOpenSession) SetStatus(1, 0, true);
  };
  EXPECT_EQ(Open().thrown, 0u);
  EXPECT_EQ(request.Error.Result, 1) << request.Error.Text;
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  // The mode set behind the opening did not run: it is set on its own.
  EXPECT_EQ(Commands(),
            (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocGetOperationRegister, ocOpenSession, ocGetShortECRStatus,
                 ocGetOperationRegister, ocSetMode, ocWriteTable, ocSale, ocCloseReceipt}));
  EXPECT_EQ(session.FiscalSessionID, 42);
}

// ---- shift closing ----

TEST_F(ShiftTest, ClosingPrintsTheZReport) {
  SetStatus(0, 0, true);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocCloseSession}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(request.Error.ErrorCode, 0u);
  EXPECT_TRUE(DriverCalled("put_Password(99)"));
  EXPECT_TRUE(DriverCalled("put_Mode(3)"));
  EXPECT_TRUE(DriverCalled("put_ReportType(1)"));
  // The 9 comes from the host's record; closing does not read the shift number from the printer,
  // as the command list shows.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Session closing FiscalSessionID: 9"}));
}

TEST_F(ShiftTest, ClosingWithoutAnOpenShiftCountsAsDone) {
  SetStatus(0, 0, false);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus}));
  // Result 1 tells the host that the closing is done, while the code and class 1 note that there
  // was no shift. No ocCloseSession is sent.
  ExpectFailure(1, fiscal_err::kNoShift.code, 1);
}

TEST_F(ShiftTest, ClosingCancelsAReceiptLeftOpenInRegistrationMode) {
  // Same mode and receipt state as in the opening test, but with the shift open, since otherwise
  // no Z report would follow the cancel.
  SetStatus(1, 1, true);
  EXPECT_EQ(Close().thrown, 0u);
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocCancelCheck, ocGetShortECRStatus, ocCloseSession}));
}

TEST_F(ShiftTest, ZReportRetriedUntilItSucceeds) {
  SetStatus(0, 0, true);
  // The list holds the result codes of successive attempts: the first two fail, each is answered
  // with yes, and the third has no failure left and succeeds. That makes three ocCloseSession
  // commands but only two dialogs.
  FailCommand(ocCloseSession, {5, 5});
  host.QueueAnswers({kAnswerYes, kAnswerYes});
  EXPECT_EQ(Close().thrown, 0u);
  // Before each retry the status tells that the shift is still open.
  EXPECT_EQ(Commands(), (Seq{ocGetShortECRStatus, ocGetShortECRStatus, ocCloseSession, ocGetShortECRStatus,
                             ocCloseSession, ocGetShortECRStatus, ocCloseSession}));
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(host.Dialogs().size(), 2u);
}

TEST_F(ShiftTest, ZReportDeclinedFailsWithItsCode) {
  SetStatus(0, 0, true);
  // No yes is queued for the retry question, so this single failure is final.
  FailCommand(ocCloseSession, {5});
  EXPECT_EQ(Close().thrown, 0u);
  // The code names the Z report as the failed step instead of the general 0xB0003; the command and
  // its result code survive only in the text.
  ExpectFailure(-2, fiscal_err::kZReport.code, 4);
  EXPECT_NE(std::string(request.Error.Text).find("Method name: ocCloseSession ResultCode: 5"), std::string::npos)
      << request.Error.Text;
}

}  // namespace
}  // namespace qel::test
