// The fault matrix: every operation of the desk, with each kind of fault
// aimed at each driver call it sends in turn, the operator retrying and
// declining. After every run the printer's journal and the host's record
// must agree:
//   - no receipt is left open after the next activation;
//   - what the printer closed is the host's document, line by line (the
//     journal of the run without a fault, document numbers aside);
//   - the host's record (Fiscalized, the shift record) says what the printer did;
//   - nothing is finished twice;
//   - the result reported is the printer's outcome.
// A table of runs, held and broken per operation and fault kind is printed,
// and any broken run fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "desk.h"

namespace qel::reliability {
namespace {

constexpr Answer kAnswers[] = {Answer::Retry, Answer::Decline};

int DocNumberOf(const std::string& line) {
  const size_t number = line.find('#');
  return number == std::string::npos ? -1 : std::atoi(line.c_str() + number + 1);
}

bool Starts(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }

// The journal lines that are the operation's own outcome.
std::vector<std::string> Finished(Op op, const std::vector<std::string>& journal) {
  std::vector<std::string> found;
  for (const std::string& line : journal) {
    const std::string content = Content(line);
    bool mine = false;
    switch (op) {
      case Op::Sale:
        mine = Starts(content, "receipt sale |");
        break;
      case Op::Return:
        mine = Starts(content, "receipt return |");
        break;
      case Op::Annulment:
        mine = Starts(content, "receipt annulment |");
        break;
      case Op::CashIn:
        mine = Starts(line, "cash in ");
        break;
      case Op::CashOut:
        mine = Starts(line, "cash out ");
        break;
      case Op::ShiftOpen:
        mine = Starts(line, "shift ");
        break;
      case Op::ShiftClose:
        mine = Starts(line, "Z-report ");
        break;
      case Op::XReport:
        mine = Starts(line, "X-report ");
        break;
      case Op::Slip:
      case Op::Text:
        // A non-fiscal document finishes nothing the journal keeps.
        break;
    }
    if (mine) found.push_back(line);
  }
  return found;
}

// The invariants of one run against the run without a fault; the names of
// those that broke.
std::vector<std::string> Broken(Op op, const RunResult& r, const RunResult& clean);

// A non-fiscal document: the printer keeps nothing of it, so the invariants
// are that nothing fiscal happened, no receipt is left open, and the host's
// document is marked (a text document) exactly when success is reported.
std::vector<std::string> BrokenNonFiscal(Op op, const RunResult& r) {
  std::vector<std::string> broken;
  if (r.checkStateAfterActivation != 0) broken.push_back("a receipt is left open after the next activation");
  if (!r.journal.empty()) broken.push_back("the printer finished something fiscal: " + Joined(r.journal));
  const bool reported = r.outcome.result == 1;
  if (r.fiscalized != (op == Op::Text && reported)) broken.push_back("the host's record differs from the result");
  if (!r.foreignId.empty()) broken.push_back("a non-fiscal document got a ForeignID");
  const bool wellFormed = reported ? r.outcome.errorClass == 0 : r.outcome.result == -2 && r.outcome.code != 0;
  if (!wellFormed) broken.push_back("the result block is not well formed");
  return broken;
}

std::vector<std::string> Broken(Op op, const RunResult& r, const RunResult& clean) {
  if (NonFiscal(op)) return BrokenNonFiscal(op, r);
  std::vector<std::string> broken;
  const std::vector<std::string> finished = Finished(op, r.journal);
  const std::vector<std::string> expected = Finished(op, clean.journal);
  const bool done = !finished.empty();

  if (r.checkStateAfterActivation != 0) broken.push_back("a receipt is left open after the next activation");

  bool same = true;
  for (const std::string& line : finished) same = same && !expected.empty() && Content(line) == Content(expected[0]);
  // The shift opening's own receipt, when it closed, is the one of the clean run.
  if (op == Op::ShiftOpen) {
    const std::vector<std::string> receipts = Finished(Op::Sale, r.journal);
    const std::vector<std::string> cleanReceipts = Finished(Op::Sale, clean.journal);
    for (const std::string& line : receipts)
      same = same && !cleanReceipts.empty() && Content(line) == Content(cleanReceipts[0]);
    if (receipts.size() > 1) broken.push_back("finished twice: the opening receipt");
  }
  if (!same) broken.push_back("what the printer finished differs from the document");

  bool recordRight = true;
  switch (op) {
    case Op::Sale:
    case Op::Return:
      recordRight = r.fiscalized == done && (!done || r.foreignId == std::to_string(DocNumberOf(finished[0])));
      break;
    case Op::CashIn:
    case Op::CashOut:
      recordRight = r.fiscalized == done;
      break;
    case Op::Annulment:
      // The host's flags are the host's to change.
      recordRight = r.fiscalized && !r.annulled;
      break;
    case Op::ShiftOpen:
      recordRight = (r.sessionIsOpen == 1) == r.shiftOpen &&
                    (r.outcome.result != 1 || r.fiscalSessionId == r.shiftNumber);
      break;
    default:
      break;
  }
  if (!recordRight) broken.push_back("the host's record differs from what the printer did");

  if (finished.size() > 1) broken.push_back("finished twice");

  const bool reported = r.outcome.result == 1;
  const bool outcome = op == Op::ShiftOpen ? r.shiftOpen : done;
  const bool wellFormed = reported ? (r.outcome.errorClass == 0 || (op == Op::ShiftOpen && r.outcome.errorClass == 1))
                                   : r.outcome.result == -2 && r.outcome.code != 0;
  if (reported != outcome || !wellFormed) broken.push_back("the result differs from the printer's outcome");
  return broken;
}

struct Cell {
  int runs = 0, held = 0, broken = 0;
};

// The whole matrix, gathered across the operations a test program runs.
class MatrixTable {
 public:
  static MatrixTable& Instance() {
    static MatrixTable table;
    return table;
  }
  void Add(Op op, FaultKind kind, bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    Cell& cell = cells_[{op, kind}];
    ++cell.runs;
    ++(held ? cell.held : cell.broken);
  }
  std::string Text(const std::vector<Op>& ops) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ostringstream out;
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %-18s %6s %6s %7s\n", "operation", "fault", "runs", "held", "broken");
    out << line;
    Cell total;
    for (Op op : ops) {
      for (FaultKind kind : kFaultKinds) {
        const auto it = cells_.find({op, kind});
        if (it == cells_.end()) continue;
        const Cell& c = it->second;
        std::snprintf(line, sizeof line, "%-12s %-18s %6d %6d %7d\n", OpName(op), FaultName(kind), c.runs, c.held,
                      c.broken);
        out << line;
        total.runs += c.runs;
        total.held += c.held;
        total.broken += c.broken;
      }
    }
    std::snprintf(line, sizeof line, "%-12s %-18s %6d %6d %7d\n", "all", "", total.runs, total.held, total.broken);
    out << line;
    return out.str();
  }
  std::vector<Op> Ops() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Op> ops;
    for (Op op : kOps)
      for (FaultKind kind : kFaultKinds)
        if (cells_.count({op, kind})) {
          ops.push_back(op);
          break;
        }
    return ops;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<Op, FaultKind>, Cell> cells_;
};

// Prints the whole table once every operation of the program has run.
class PrintTheWholeMatrix : public ::testing::Environment {
 public:
  void TearDown() override {
    const std::vector<Op> ops = MatrixTable::Instance().Ops();
    if (ops.size() > 1) std::cout << "\nThe fault matrix\n" << MatrixTable::Instance().Text(ops) << std::flush;
  }
};
const auto* const kPrintTheWholeMatrix = ::testing::AddGlobalTestEnvironment(new PrintTheWholeMatrix);

class FaultMatrix : public Desk, public ::testing::WithParamInterface<Op> {};

TEST_P(FaultMatrix, EveryFaultAtEveryCallKeepsPrinterAndHostInStep) {
  const Op op = GetParam();
  ASSERT_TRUE(Prepare(op)) << OpName(op) << ": preparing the printer failed";
  const RunResult clean = RunOnce(op, 0, FaultKind::Busy, Answer::Decline);
  ASSERT_EQ(clean.outcome.result, 1) << OpName(op) << " without a fault: " << clean.outcome.text;
  ASSERT_TRUE(Broken(op, clean, clean).empty()) << Joined(clean.journal);
  if (!NonFiscal(op)) {
    ASSERT_FALSE(Finished(op, clean.journal).empty()) << Joined(clean.journal);
  }

  std::vector<std::string> reports;
  int broken = 0;
  for (FaultKind kind : kFaultKinds) {
    for (Answer answer : kAnswers) {
      for (int call = 1; call <= clean.calls; ++call) {
        std::vector<std::string> failures;
        RunResult r;
        if (!Prepare(op)) {
          failures.push_back("preparing the printer failed");
        } else {
          r = RunOnce(op, call, kind, answer);
          failures = Broken(op, r, clean);
        }
        MatrixTable::Instance().Add(op, kind, failures.empty());
        if (failures.empty()) continue;
        ++broken;
        if (reports.size() >= 10) continue;
        std::ostringstream report;
        report << OpName(op) << ", " << FaultName(kind) << " at call " << call << ", " << AnswerName(answer)
               << ": result " << r.outcome.result << " code 0x" << std::hex << r.outcome.code << std::dec << " "
               << r.outcome.text << "\n";
        for (const std::string& failure : failures) report << "  broken: " << failure << "\n";
        report << " journal:\n" << Joined(r.journal) << " after the activation:\n" << Joined(r.activationJournal);
        reports.push_back(report.str());
      }
    }
  }
  std::cout << MatrixTable::Instance().Text({op}) << std::flush;
  std::string all;
  for (const std::string& report : reports) all += report;
  EXPECT_EQ(broken, 0) << all;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix, ::testing::ValuesIn(kOps),
                         [](const ::testing::TestParamInfo<Op>& info) {
                           std::string name;
                           for (const char* p = OpName(info.param); *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace qel::reliability
