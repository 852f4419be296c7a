// Commands whose answer was a failure although the printer did them: what
// the printer closes is exactly the host's document, and the host learns
// exactly what the printer did. Each case was seen at a desk.
#include <gtest/gtest.h>

#include "desk.h"
#include "fprnemu/control.h"

namespace qel::reliability {
namespace {

class UncertainAnswers : public Desk {
 protected:
  // The operation run without a fault: what it must close, and its calls.
  RunResult CleanRun(Op op) {
    EXPECT_TRUE(Prepare(op));
    return RunOnce(op, 0, FaultKind::Busy, Answer::Decline);
  }
};

// Case 5: a step that took effect but answered a failure is not sent again
// blindly. Retried (or busy, asking nothing), the open receipt is printed
// again from its first line; a cash record is resent only when the drawer
// says it did not go through.
TEST_F(UncertainAnswers, AStepThatTookEffectIsOnTheReceiptOnce) {
  const struct {
    const char* name;
    Op op;
    const char* method;
    int code;
    Answer answer;
  } cases[] = {
      {"a discount, retried", Op::Sale, "SummDiscount", -1, Answer::Retry},
      {"a surcharge, busy", Op::Sale, "SummCharge", 0x50, Answer::Decline},
      {"a card payment, retried", Op::Sale, "Payment", 0x72, Answer::Retry},
      {"a registration, busy", Op::Sale, "Registration", 0x50, Answer::Decline},
      {"a returned line, retried", Op::Return, "Return", -1, Answer::Retry},
      {"an annulled line, busy", Op::Annulment, "Annulate", 0x50, Answer::Decline},
      {"a refund, retried", Op::Return, "Payment", -3802, Answer::Retry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> clean = Starting(CleanRun(c.op).journal, "receipt");
    ASSERT_EQ(clean.size(), 1u);
    ASSERT_TRUE(Prepare(c.op));
    FprnEmuLoseAnswer(c.method, 1, c.code);
    const RunResult r = RunOnce(c.op, 0, FaultKind::Busy, c.answer);
    const std::vector<std::string> closed = Starting(r.journal, "receipt");
    EXPECT_EQ(r.outcome.result, 1) << std::hex << r.outcome.code << " " << r.outcome.text;
    ASSERT_EQ(closed.size(), 1u) << Joined(r.journal);
    EXPECT_EQ(Content(closed[0]), Content(clean[0])) << "not the host's document";
    EXPECT_EQ(Starting(r.journal, "cancelled").size(), 1u) << "the first attempt is cancelled\n" << Joined(r.journal);
    if (c.op != Op::Annulment) {
      EXPECT_TRUE(r.fiscalized);
      EXPECT_EQ("receipt #" + r.foreignId + " ", closed[0].substr(0, 10 + r.foreignId.size()));
    }
    if (c.code == 0x50) {
      EXPECT_EQ(r.questions, 0) << "busy asks nothing";
    }
  }
}

TEST_F(UncertainAnswers, ACashRecordThatWentThroughIsNotSentAgain) {
  for (Answer answer : {Answer::Retry, Answer::Decline}) {
    for (Op op : {Op::CashIn, Op::CashOut}) {
      SCOPED_TRACE(std::string(OpName(op)) + ", " + AnswerName(answer));
      ASSERT_TRUE(Prepare(op));
      FprnEmuLoseAnswer(op == Op::CashIn ? "CashIncome" : "CashOutcome", 1, -1);
      const RunResult r = RunOnce(op, 0, FaultKind::Busy, answer);
      const double moved = op == Op::CashIn ? 300.0 : -250.0;
      EXPECT_DOUBLE_EQ(r.drawerAfter - r.drawerBefore, moved) << Joined(r.journal);
      EXPECT_EQ(Starting(r.journal, "cash").size(), 1u) << Joined(r.journal);
      // Case 6: printed, so reported printed.
      EXPECT_EQ(r.outcome.result, 1) << std::hex << r.outcome.code << " " << r.outcome.text;
      EXPECT_TRUE(r.fiscalized);
      EXPECT_EQ(r.questions, 0);
    }
  }
}

// Case 6: printed, and reported printed. The printer is asked before a
// failure is reported.
TEST_F(UncertainAnswers, WhatThePrinterDidIsReportedAsDone) {
  {
    SCOPED_TRACE("a receipt that closed late, after the time-out");
    const RunResult clean = CleanRun(Op::Sale);
    // The closing is the sale's last call.
    const int closing = clean.calls;
    ASSERT_TRUE(Prepare(Op::Sale));
    const RunResult r = RunOnce(Op::Sale, closing, FaultKind::LateAnswer, Answer::Decline);
    EXPECT_EQ(r.outcome.result, 1) << std::hex << r.outcome.code << " " << r.outcome.text;
    EXPECT_TRUE(r.fiscalized);
    const std::vector<std::string> closed = Starting(r.journal, "receipt");
    ASSERT_EQ(closed.size(), 1u) << Joined(r.journal);
    EXPECT_EQ(Content(closed[0]), Content(Starting(clean.journal, "receipt").at(0)));
    EXPECT_TRUE(Starting(r.journal, "cancelled").empty()) << Joined(r.journal);
  }
  {
    SCOPED_TRACE("a Z-report whose answer was lost");
    ASSERT_TRUE(Prepare(Op::ShiftClose));
    FprnEmuLoseAnswer("Report", 1, -1);
    const RunResult r = RunOnce(Op::ShiftClose, 0, FaultKind::Busy, Answer::Decline);
    EXPECT_EQ(r.outcome.result, 1) << std::hex << r.outcome.code << " " << r.outcome.text;
    EXPECT_EQ(r.outcome.code, 0u);
    EXPECT_FALSE(r.shiftOpen);
    EXPECT_EQ(Starting(r.journal, "Z-report").size(), 1u);
  }
  {
    SCOPED_TRACE("an X-report whose answer was lost, retried");
    ASSERT_TRUE(Prepare(Op::XReport));
    FprnEmuLoseAnswer("Report", 1, 0x72);
    const RunResult r = RunOnce(Op::XReport, 0, FaultKind::Busy, Answer::Retry);
    EXPECT_EQ(r.outcome.result, 1) << std::hex << r.outcome.code << " " << r.outcome.text;
    EXPECT_EQ(Starting(r.journal, "X-report").size(), 1u) << "printed twice\n" << Joined(r.journal);
  }
}

// Case 6: a closing that hangs past the time-out and the questions behind
// it: the module cannot know whether the receipt closed, and says so rather
// than report it cancelled; the printer closes it when it wakes up.
TEST_F(UncertainAnswers, AClosingThatHangsPastEveryQuestionIsReportedAsUnknown) {
  const int closing = CleanRun(Op::Sale).calls;
  ASSERT_TRUE(Prepare(Op::Sale));
  const RunResult r = RunOnce(Op::Sale, Answer::Decline, [&] {
    AimFault(closing, FaultKind::LateAnswer);
    StallUntilTheEnd();
  });
  EXPECT_EQ(r.outcome.result, -2);
  EXPECT_EQ(r.outcome.code, 0xB0042u) << r.outcome.text;
  EXPECT_FALSE(r.fiscalized);
  EXPECT_EQ(r.foreignId, "");
  EXPECT_EQ(Starting(r.journal, "receipt").size(), 1u) << "closed when it woke up\n" << Joined(r.journal);
}

// Case 6: when the printer does not answer the question either, the module
// says so with its own error and marks nothing.
TEST_F(UncertainAnswers, APrinterThatDoesNotTellIsReportedAsUnknown) {
  const struct {
    const char* name;
    Op op;
    const char* operation;
  } cases[] = {
      {"cash in", Op::CashIn, "ocCashIncome"},
      {"sale", Op::Sale, "ocCloseReceipt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The operation's last call is the record or the closing: its answer is
    // lost, and every call after it fails.
    const int last = CleanRun(c.op).calls;
    ASSERT_TRUE(Prepare(c.op));
    const RunResult r = RunOnce(c.op, Answer::Retry, [last] {
      FprnEmuFaultAtCall(last, FPRNEMU_FAULT_LOSE, -1);
      for (int call = last + 1; call < last + 40; ++call) FprnEmuFaultAtCall(call, FPRNEMU_FAULT_FAIL, -1);
    });
    EXPECT_EQ(r.outcome.result, -2);
    EXPECT_EQ(r.outcome.code, 0xB0042u) << r.outcome.text;
    EXPECT_NE(r.outcome.text.find(std::string("did not tell whether ") + c.operation + " took effect"),
              std::string::npos)
        << r.outcome.text;
    EXPECT_FALSE(r.fiscalized);
  }
}

}  // namespace
}  // namespace qel::reliability
