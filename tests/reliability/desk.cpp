/*
 * Drives a linked-in copy of the module through one printer operation at a time against the
 * emulator, with a fault or stall aimed at a chosen driver call, and gathers what module, printer
 * and document show afterwards. Prepare brings the printer and the desk's records to the state an
 * operation needs. RunOnce then builds the document, arms the fault, runs the operation and
 * reactivates the component. Module waits run on a test clock, which a watcher thread pushes
 * forward while a driver call hangs. The stall flags are shared by that thread, the dispatch hook
 * and the operation, so the order in which they are set matters.
 */
#include "desk.h"

#include <chrono>
#include <cstring>

#include "fprnemu/control.h"
#include "qel/host_libraries.h"
#include "qel/host_records.h"
#include "qel/template_records.h"
#include "qeldblib/host_api.h"

extern "C" {
bool QEL_CALL QELInit(InitRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELPerform(PerformRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELDirectY(DirectRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELGetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);
// The module's trace lines: tens of thousands in a matrix, read by nobody.
QEL_EXPORT void qel_debug_output_sink(const char*) {}
}

namespace qel::reliability {

using abitest::View;

namespace {

// How long the module waits for a command (the test clock jumps past it).
constexpr uint64_t kCommandWaitMs = 100000;
// Real time a stalled call may take to end before the run gives up on it.
constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr int32_t kObjectId = 1;
// Codes of the faults: refused is a mode the printer does not allow, a lost
// answer comes back as no connection.
constexpr int kBusy = 0x50, kPaperOut = 0x72, kRefused = -3802, kNoConnection = -1;

// These wrappers give the typed exports the untyped signatures that ModuleExports expects, so the
// base fixture can call the linked module as it would a loaded one.
bool QEL_CALL LinkedInit(void* request, void* data, uint32_t size) {
  return QELInit(static_cast<InitRequest*>(request), data, size);
}
bool QEL_CALL LinkedPerform(void* request, void* data, uint32_t size) {
  return QELPerform(static_cast<PerformRequest*>(request), data, size);
}
bool QEL_CALL LinkedDirect(void* request, void* data, uint32_t size) {
  return QELDirectY(static_cast<DirectRequest*>(request), data, size);
}
bool QEL_CALL LinkedErrorInfo(const void* error, void* info, uint32_t size) {
  return QELGetErrorInfo(static_cast<const __QEL_ERROR_INFO*>(error), static_cast<ErrorInfoRequest*>(info), size);
}

// Text after the last newline is dropped, so "a\nb\nc" gives two lines; an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::Sale: return "sale";
    case Op::Return: return "return";
    case Op::Annulment: return "annulment";
    case Op::CashIn: return "cash in";
    case Op::CashOut: return "cash out";
    case Op::ShiftOpen: return "shift open";
    case Op::ShiftClose: return "shift close";
    case Op::XReport: return "X-report";
    case Op::Slip: return "slip";
    case Op::Text: return "text";
  }
  return "?";
}

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Busy: return "busy";
    case FaultKind::PaperOut: return "paper out";
    case FaultKind::Refused: return "refused";
    case FaultKind::LostAnswer: return "lost answer";
    case FaultKind::LostBusyAnswer: return "lost busy answer";
    case FaultKind::StallToTimeOut: return "stall to time-out";
    case FaultKind::LateAnswer: return "late answer";
  }
  return "?";
}

const char* AnswerName(Answer answer) { return answer == Answer::Retry ? "retry" : "decline"; }

// Passing ModuleExports makes the base fixture use the linked module. The module then shares this
// program's system clock, which SetUp replaces with clock_.
Desk::Desk()
    : AbiTest(abitest::ModuleExports{&LinkedInit, &LinkedPerform, &LinkedDirect, &LinkedErrorInfo}),
      clock_(platform::LocalNow()) {}

void Desk::SetUp() {
  // The test clock goes in before the base set-up, so the module finds it in place from its first
  // call.
  platform::SetSystemClockForTesting(&clock_);
  AbiTest::SetUp();
  if (HasFatalFailure()) return;
  // In memory: the matrix makes tens of thousands of driver calls.
  ASSERT_EQ(FprnEmuSetStateDirectory(""), 0);
  FprnEmuReset();
  ASSERT_TRUE(QelDbSeedDemoShop()) << QelDbLastError();
  SetStoredConfiguration(
      kObjectId,
      "[PAYMENTMEAN0]\r\nNAME=CASH\r\nTYPE=0\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
      "[PAYMENTMEAN1]\r\nNAME=VISA\r\nTYPE=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=2\r\n");
  ASSERT_TRUE(StoreSlipTemplate());
  // Service requests 16 and 27 are both dialogs and share one handler, so a question is counted
  // whichever way the module asks it.
  for (int32_t mode : {16, 27}) OnService(mode, [this](View request, View data) { return Dialog(request, data); });
  OnPerform([this](View, View) { return Dispatching(); });
  watcher_ = std::thread([this] { WatchStalls(); });
  const Outcome active = CreateAndActivate(kObjectId);
  ASSERT_EQ(active.result, 1) << active.text;
}

void Desk::TearDown() {
  // The watcher goes first: it uses clock_ and the emulator, and must not touch them while they
  // are being taken down.
  stopping_ = true;
  if (watcher_.joinable()) watcher_.join();
  FprnEmuClearFaults();
  // The module is linked in: its component goes with the test, not with an unload.
  if (init_) {
    // Mode 6 deactivates the component and mode 2 destroys it, in that order. init_ is null when
    // the base set-up never got as far as the exports.
    Init(kObjectId, 6);
    Init(kObjectId, 2);
  }
  AbiTest::TearDown();
  // The clock is uninstalled last because the base tear-down may still run module code, and clock_
  // dies with this object.
  platform::SetSystemClockForTesting(nullptr);
}

Outcome Desk::Perform(const char* operationGuid, void* data, uint32_t size) {
  Record request(abitest::perform::Total);
  request.U32(abitest::perform::Size, abitest::perform::Total);
  request.U32(abitest::perform::Version, 1);
  request.I32(abitest::perform::ObjectID, kObjectId);
  request.I32(abitest::perform::UserID, 1);
  request.I32(abitest::perform::OperationID, HostOperationId(operationGuid));
  request.U8(abitest::perform::PhaseFlags, 0x02);
  request.I32(abitest::perform::Block + abitest::block::ObjectID, -1);
  // Only the export's own return value is checked here. The operation's result is in the block
  // handed back, and callers judge it, since a failed operation is a normal outcome under a fault.
  EXPECT_TRUE(perform_(request.bytes(), data, size));
  return abitest::BlockAt(request, abitest::perform::Block);
}

// A slip of the goods, the total and the tenders, in the host's data under
// the component's key (1, as the test host answers service request 5).
bool Desk::StoreSlipTemplate() {
  static const std::string text =
      "[MAIN]\r\nFPTEMPLATE=1\r\nTEMPLATETYPESET=1\r\nCOMPONENTCOUNT=1\r\n"
      "[DOCUMENT0HEADER]\r\nLINESCOUNT=1\r\nLINE0=SLIP\r\n"
      "[DOCUMENT0TABLE]\r\nSALEITEM=~AUTO~\r\nDISCOUNTITEM=\"  ~STDNAME~%s~ ~TOTAL~%.2f~\"\r\n"
      "DOCTOTALLINE=TOTAL ~TOTAL~%.2f~\r\nTENDERITEM=~TENDERNAME~%-20s~~TOTAL~%12.2f~\r\n"
      "[DOCUMENT0FOOTER]\r\nLINESCOUNT=1\r\nLINE0=THANK YOU\r\n";
  __QEL_ERROR_INFO status{};
  int32_t transaction = -1;
  __QEL_DOC_TEMPLATE_INFO record{};
  // The record goes in with -1. After AddNewDocTemplate the number is read back from the same
  // field, first to attach the template text and then as slipTemplate_.
  record.TemplateId = -1;
  record.TypeSet = 1;
  record.OwnerKey = 1;
  if (!StartTransaction(&status, &transaction) || !AddNewDocTemplate(&status, transaction, &record) ||
      !SetDocTemplateDump(&status, transaction, record.TemplateId, text.data(), static_cast<uint32_t>(text.size()),
                          0x0409) ||
      !CommitTransaction(&status, &transaction))
    return false;
  slipTemplate_ = record.TemplateId;
  return true;
}

Outcome Desk::XReport() {
  Record data(4);
  return Perform(abitest::kOperationGuids[8], data.bytes(), 4);
}

bool Desk::Reactivate() {
  // Mode 5 is sent even when mode 6 failed, so the component gets its chance to come back up; the
  // answer is true only if both succeeded.
  const Outcome down = Init(kObjectId, 6);
  const Outcome up = Init(kObjectId, 5);
  return down.result == 1 && up.result == 1;
}

// Must run before each RunOnce: RunOnce takes the document of an annulment and the session of a
// shift close from here, and would dereference null without them. False means the starting state
// could not be reached.
bool Desk::Prepare(Op op) {
  FprnEmuClearFaults();
  FprnEmuReset();
  document_.reset();
  session_.reset();
  if (op != Op::ShiftOpen) {
    session_ = std::make_unique<Record>(56);
    if (OpenShift(*session_).result != 1) return false;
  }
  // Both operations pay cash out of the drawer, 80 net for the demo return and 250 for the cash
  // out, so 1000 is put in beforehand.
  if (op == Op::Return || op == Op::CashOut) {
    auto cash = abitest::DemoCash(5, ++nextDocId_, 1000.0);
    if (Print(*cash).result != 1) return false;
  }
  if (op == Op::Annulment) {
    document_ = abitest::DemoSale(++nextDocId_);
    if (Print(*document_).result != 1) return false;
  }
  return true;
}

RunResult Desk::RunOnce(Op op, int call, FaultKind kind, Answer answer) {
  return RunOnce(op, answer, [&] { AimFault(call, kind); });
}

// The arm callback is called after the document is built and the logs are cleared, directly before
// the operation, so whatever it arms meets this operation and not the preparation.
RunResult Desk::RunOnce(Op op, Answer answer, const std::function<void()>& arm) {
  RunResult r;
  switch (op) {
    case Op::Sale:
      document_ = abitest::DemoSale(++nextDocId_);
      break;
    case Op::Return:
      document_ = abitest::DemoReturn(++nextDocId_);
      break;
    case Op::CashIn:
      document_ = abitest::DemoCash(5, ++nextDocId_, 300.0);
      break;
    case Op::CashOut:
      document_ = abitest::DemoCash(4, ++nextDocId_, 250.0);
      break;
    case Op::Slip:
      document_ = abitest::DemoSale(++nextDocId_);
      document_->SetTemplateId(slipTemplate_);
      break;
    case Op::Text:
      document_ = std::make_unique<Document>(7, ++nextDocId_);
      document_->TextLine(1, "Заказ 17");
      document_->TextLine(2, "");
      document_->TextLine(3, "Стол 4");
      break;
    case Op::ShiftOpen:
      session_ = std::make_unique<Record>(56);
      break;
    // Annulment and shift close keep the records Prepare made; an X-report needs neither.
    default:
      break;
  }
  r.drawerBefore = FprnEmuGetCashInDrawer(kDevice);
  FprnEmuClearCallLog();
  FprnEmuClearJournal();
  // With Retry the first three questions get Yes and later ones No, so a fault that never goes
  // away still comes to an end. With Decline the first question already gets No.
  AnswerYes(answer == Answer::Retry ? 3 : 0);
  // Call 0 aims nothing; it only resets the stall flags, since arm may set a fault without going
  // through AimFault.
  AimFault(0, FaultKind::Busy);
  arm();
  switch (op) {
    case Op::Sale:
    case Op::Return:
    case Op::CashIn:
    case Op::CashOut:
    case Op::Slip:
    case Op::Text: r.outcome = Print(*document_); break;
    case Op::Annulment:
      r.outcome = Annul(*document_);
      break;
    case Op::ShiftOpen:
      r.outcome = OpenShift(*session_);
      break;
    case Op::ShiftClose:
      r.outcome = CloseShift(*session_);
      break;
    case Op::XReport:
      r.outcome = XReport();
      break;
  }
  // Results are read only after the stall has ended and the host thread is free again. Otherwise a
  // late call could still change the journal or the drawer after they were read.
  EndStall();
  FprnEmuClearFaults();
  r.calls = FprnEmuCallCount();
  r.questions = QuestionsAsked();
  r.journal = Journal();
  if (document_) {
    r.fiscalized = document_->Fiscalized();
    r.annulled = document_->Annulled();
    r.foreignId = document_->ForeignID();
  }
  if (session_) {
    // Offsets 8 and 16 lie in the session record that the shift operations fill.
    r.fiscalSessionId = session_->I32(8);
    r.sessionIsOpen = session_->bytes()[16];
  }
  r.shiftOpen = FprnEmuIsSessionOpen(kDevice) != 0;
  r.shiftNumber = FprnEmuGetSessionNumber(kDevice);
  r.drawerAfter = FprnEmuGetCashInDrawer(kDevice);

  // Emptied again so that activationJournal holds just what the printer did during the
  // reactivation, for instance to clear up a receipt left open.
  FprnEmuClearJournal();
  EXPECT_TRUE(Reactivate()) << OpName(op) << ": the activation after the run failed";
  r.checkStateAfterActivation = FprnEmuGetCheckState(kDevice);
  r.activationJournal = Journal();
  return r;
}

// ---- questions

void Desk::AnswerYes(int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  yesLeft_ = times;
  questions_ = 0;
}

int Desk::QuestionsAsked() {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

// Buttons value 12 marks a Yes/No question; another dialog is answered 1 and not counted. With
// yesLeft_ at 3, four questions get 3, 3, 3 and 4, and questions_ ends at 4. Returning true
// replaces the host's default answer, so the result in the request block has to be set here too.
std::optional<bool> Desk::Dialog(View request, View data) {
  int32_t answer = 1;
  if (data.I32(abitest::dialog::Buttons) == 12) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++questions_;
    answer = yesLeft_ > 0 ? 3 : 4;
    if (yesLeft_ > 0) --yesLeft_;
  }
  data.I32(abitest::dialog::Answer, answer);
  request.I32(abitest::init::Block + abitest::block::Result, 1);
  return true;
}

// ---- faults and stalls

void Desk::AimFault(int call, FaultKind kind) {
  // Watching is switched off before the other flags are reset, so that the watcher does not act on
  // a half-reset state.
  watching_ = false;
  advanced_ = false;
  stallEnded_ = false;
  untilTheEnd_ = false;
  late_ = kind == FaultKind::LateAnswer;
  if (call <= 0) return;
  switch (kind) {
    case FaultKind::Busy:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_FAIL, kBusy);
      break;
    case FaultKind::PaperOut:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_FAIL, kPaperOut);
      break;
    case FaultKind::Refused:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_FAIL, kRefused);
      break;
    case FaultKind::LostAnswer:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_LOSE, kNoConnection);
      break;
    // Lost like the case above, but the module gets the busy code instead of no connection.
    case FaultKind::LostBusyAnswer:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_LOSE, kBusy);
      break;
    case FaultKind::StallToTimeOut:
    case FaultKind::LateAnswer:
      FprnEmuFaultAtCall(call, FPRNEMU_FAULT_STALL, 0);
      // Set last, once the flags are reset and the stall is armed, as this is what lets the
      // watcher move the clock.
      watching_ = true;
      break;
  }
}

// The stalled call hangs the host thread; the module waits for it on the
// test clock. Time jumps past the wait once the call hangs.
void Desk::WatchStalls() {
  while (!stopping_) {
    // One jump per stall is enough to run out the module's wait. With untilTheEnd_ set, the clock
    // keeps jumping for as long as a call hangs.
    if (watching_ && (!advanced_ || untilTheEnd_) && FprnEmuStalledCalls() > 0) {
      // Marked first: when the module goes on, the jump has been made.
      advanced_ = true;
      clock_.Advance(kCommandWaitMs);
      // Until the end: each wait behind the stall runs out in turn.
      if (untilTheEnd_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Polls in real time, because the test clock moves only when somebody advances it.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The module sends a command: it gave up on the stalled call, which ends
// now, before the new command runs behind it on the host thread.
std::optional<bool> Desk::Dispatching() {
  // Acts only after the jump, so commands sent before the stall pass untouched. The exchange lets
  // either this hook or EndStall end the stall, whichever comes first, and never both. A late
  // answer is released to complete; a time-out is dropped with no connection.
  if (watching_ && advanced_ && !untilTheEnd_ && !stallEnded_.exchange(true)) {
    if (late_)
      FprnEmuReleaseStalls();
    else
      FprnEmuDropStalls(kNoConnection);
    // The jump is used up: the next wait starts from nothing.
    clock_.BeginWait(0xFFFFFFFEu);
  }
  return std::nullopt;  // the host runs it as always
}

void Desk::EndStall() {
  if (!watching_) return;
  // Covers a stall that no later command ended, such as one in the operation's last call. If the
  // aimed call was never reached, nothing hangs and there is nothing to end.
  if ((advanced_ || FprnEmuStalledCalls() > 0) && !stallEnded_.exchange(true)) {
    if (late_)
      FprnEmuReleaseStalls();
    else
      FprnEmuDropStalls(kNoConnection);
  }
  // The limit is measured on the steady clock, since the test clock's jumps say nothing about real
  // time.
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
  while (FprnEmuStalledCalls() > 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (FprnEmuStalledCalls() > 0) {
    ADD_FAILURE() << "a stalled call did not end";
    FprnEmuReleaseStalls();
  }
  watching_ = false;
  // An empty job on the host thread returns only when that thread is free to run it, so the work
  // that held the stalled call is over by then.
  RunOnHostThread([] {});
  clock_.BeginWait(0xFFFFFFFEu);
}

std::vector<std::string> Journal() {
  // The first call, without a buffer, asks for the length. One byte is added for the terminating
  // zero and cut off again below: a journal of 10 bytes uses a buffer of 11.
  std::string text(static_cast<size_t>(FprnEmuGetJournal(kDevice, nullptr, 0)) + 1, '\0');
  FprnEmuGetJournal(kDevice, text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return Lines(text);
}

// Removes the number after the first '#' so that lines differing only in it compare equal: "SALE
// #12 milk" becomes "SALE milk". A line without '#' comes back unchanged, and one that ends with
// the number keeps just the part before '#'.
std::string Content(const std::string& line) {
  const size_t number = line.find('#');
  if (number == std::string::npos) return line;
  const size_t after = line.find(' ', number);
  return line.substr(0, number) + (after == std::string::npos ? "" : line.substr(after + 1));
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& start) {
  // Matches keep their order and duplicates, so callers can count them; an empty start matches
  // every line.
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) found.push_back(line);
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  // Each line is indented and ends with a newline, ready for a failure message; no lines give an
  // empty string.
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

}  // namespace qel::reliability
