#pragma once
// A cash desk for the reliability tests: the module linked into the test
// program and driven through its four exports (so that its 100-second waits
// run on a test clock), the real host libraries, and the emulator with a
// fault aimed at one call of an operation. A call that stalls is given up by
// the module after its time-out; when the module sends its next command the
// stalled call ends, taking effect late or dropped without effect.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_document.h"
#include "qel/platform/time.h"
#include "test_host.h"

namespace qel::reliability {

using abitest::Document;
using abitest::Outcome;
using abitest::Record;

constexpr int kDevice = 1;

// The fiscal operations of the desk.
// The last two are non-fiscal: a sale printed as a slip by a template, and a
// text document.
enum class Op { Sale, Return, Annulment, CashIn, CashOut, ShiftOpen, ShiftClose, XReport, Slip, Text };
constexpr Op kOps[] = {Op::Sale,      Op::Return,     Op::Annulment, Op::CashIn, Op::CashOut,
                       Op::ShiftOpen, Op::ShiftClose, Op::XReport,   Op::Slip,   Op::Text};
inline bool NonFiscal(Op op) { return op == Op::Slip || op == Op::Text; }
const char* OpName(Op op);

// How the printer fails the aimed call.
enum class FaultKind { Busy, PaperOut, Refused, LostAnswer, LostBusyAnswer, StallToTimeOut, LateAnswer };
constexpr FaultKind kFaultKinds[] = {FaultKind::Busy,       FaultKind::PaperOut,       FaultKind::Refused,
                                     FaultKind::LostAnswer, FaultKind::LostBusyAnswer, FaultKind::StallToTimeOut,
                                     FaultKind::LateAnswer};
const char* FaultName(FaultKind kind);

// What the operator answers to the retry questions of a run.
enum class Answer { Retry, Decline };
const char* AnswerName(Answer answer);

// What one operation left: the result block, the host's record, and what
// the printer did (its journal during the operation, its state after it).
struct RunResult {
  Outcome outcome;
  std::vector<std::string> journal;
  // The journal of the activation after the operation, and the receipt state then.
  std::vector<std::string> activationJournal;
  int checkStateAfterActivation = -1;
  bool fiscalized = false, annulled = false;
  std::string foreignId;
  int32_t fiscalSessionId = 0;
  uint8_t sessionIsOpen = 0;
  bool shiftOpen = false;
  int shiftNumber = 0;
  double drawerBefore = 0.0, drawerAfter = 0.0;
  int calls = 0;  // driver calls of the operation
  int questions = 0;
};

// The printer's journal since it was last cleared, a line each.
std::vector<std::string> Journal();
// A journal line without its document number: what was printed.
std::string Content(const std::string& line);
// The lines that begin with `start`.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& start);
// Lines for a failure message.
std::string Joined(const std::vector<std::string>& lines);

class Desk : public abitest::AbiTest {
 protected:
  Desk();
  void SetUp() override;
  void TearDown() override;

  // ---- the printer between runs ----
  // A fresh printer, made ready for the operation (an open shift, cash in
  // the drawer, a printed sale to annul); true when that went fine.
  bool Prepare(Op op);
  // Deactivation and activation, as the host does them at the next start.
  bool Reactivate();
  bool StoreSlipTemplate();

  // ---- one run ----
  // Runs the operation with a fault aimed at its driver call `call` (0: no
  // fault), the operator answering as told, then activates the component
  // again and reports what happened.
  RunResult RunOnce(Op op, int call, FaultKind kind, Answer answer);
  // The same with the faults armed by `arm`, after the call log is cleared.
  RunResult RunOnce(Op op, Answer answer, const std::function<void()>& arm);

  // ---- operations through the exports ----
  Outcome Perform(const char* operationGuid, void* data, uint32_t size);
  Outcome Print(Document& d) { return Perform(abitest::kOperationGuids[7], d.data(), d.size()); }
  Outcome Annul(Document& d) { return Perform(abitest::kOperationGuids[9], d.data(), d.size()); }
  Outcome OpenShift(Record& session) { return Perform(abitest::kOperationGuids[4], session.bytes(), 56); }
  Outcome CloseShift(Record& session) { return Perform(abitest::kOperationGuids[5], session.bytes(), 56); }
  Outcome XReport();

  // ---- questions and faults ----
  // Retry questions are answered Yes this many times, then No.
  void AnswerYes(int times);
  int QuestionsAsked();
  // The fault for the next operation: aimed at `call` (0: none).
  void AimFault(int call, FaultKind kind);
  // A stall of this run that lasts until the operation is over: every
  // command the module sends behind it times out as well.
  void StallUntilTheEnd() { untilTheEnd_ = true; }
  // Ends a stall the module gave up on, as the fault kind says, and waits
  // until the host thread has finished what it was doing.
  void EndStall();


  // The document of the last sale, return or cash record RunOnce printed
  // (the annulment's is the sale it annulled).
  std::unique_ptr<Document> document_;
  std::unique_ptr<Record> session_;
  int32_t nextDocId_ = 1000;
  // The slip's template, stored for the component in the host's data.
  int32_t slipTemplate_ = -1;

 private:
  std::optional<bool> Dialog(abitest::View request, abitest::View data);
  std::optional<bool> Dispatching();
  void WatchStalls();

  platform::TestClock clock_;
  std::mutex mutex_;
  int yesLeft_ = 0;
  int questions_ = 0;

  // The stall of this run: the desk advances the clock past the module's
  // wait once the call hangs, and ends it when the module goes on.
  std::atomic<bool> watching_{false};
  std::atomic<bool> advanced_{false};
  std::atomic<bool> stallEnded_{false};
  std::atomic<bool> late_{false};
  std::atomic<bool> untilTheEnd_{false};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace qel::reliability
