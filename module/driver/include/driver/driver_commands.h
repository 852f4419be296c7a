#pragma once
// Numbered driver commands. An operation stores a command's inputs here, runs
// it with RunCommand (the host runs the dispatcher on its own thread, which is
// the only thread that calls the driver) and reads the outputs afterwards;
// CheckedCall and CheckedCallWithRetry add the judgement of the result code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "driver/operation_lock.h"
#include "framework/component_services.h"
#include "framework/errors.h"
#include "qel/fprn.h"
#include "qel/platform/com.h"
#include "qel/platform/sync.h"

namespace qel {

// The printer access settings the commands need.
struct DriverSettingsSource {
  virtual ~DriverSettingsSource() = default;
  virtual int32_t AtolDeviceNumber() const = 0;
  virtual std::string Password() const = 0;    // operator password (cp1251)
  virtual std::string SAPassword() const = 0;  // system administrator password (cp1251)
  virtual uint16_t Department() const = 0;
};

// Command numbers of the operations.
enum DriverCommand : int32_t {
  ocNone = 0,
  ocActivate = 1,
  ocGetShortECRStatus = 2,
  ocCancelCheck = 3,
  ocReadTable = 4,
  ocWriteTable = 5,
  ocGetAttr = 6,
  ocDeactivate = 7,
  ocCloseSession = 8,
  ocOpenSession = 10,
  ocCloseReceipt = 11,
  ocSale = 12,
  ocCreateDriver = 13,
  ocGetSessionTotals = 14,
  ocCashOutcome = 15,
  ocCashIncome = 16,
  ocPrintString = 17,
  ocGetOperationRegister = 18,
  ocDiscount = 19,
  ocCharge = 20,
  ocPrintXReport = 21,
  ocReturnSale = 22,
  ocSetDateTime = 23,
  ocGetCaption = 25,
  ocSetCaption = 26,
  ocPayment = 27,
  ocSetMode = 28,
  ocOpenCheck = 29,
  ocAnnulate = 30,
  ocPrintHeader = 31,
  ocPrintFooter = 32,
  kNoCommand = 33,
};

// What the printer tells about a command whose answer was a failure.
enum class CommandEffect { kTookEffect, kNoEffect, kUnknown };

// From the module's side every failure of a command that changes the
// printer's state is uncertain: the answer of a call that took effect can be
// lost (any code, busy included), and a call given up after the time-out can
// still take effect. The rule says what may be done before it is sent again.
struct ResendRule {
  enum class Kind {
    kResend,          // doing it twice does no harm (reads, modes, captions, cancelling)
    kRestartReceipt,  // a step of an open receipt: ReceiptRestart is raised
    kVerifyFirst,     // the printer is asked first; only an effect that did not happen is sent again
  };
  Kind kind = Kind::kResend;
  // kVerifyFirst: asks the printer whether the command took effect.
  std::function<CommandEffect()> probe;

  static ResendRule RestartReceipt() { return {Kind::kRestartReceipt, {}}; }
  static ResendRule VerifyFirst(std::function<CommandEffect()> probe) {
    return {Kind::kVerifyFirst, std::move(probe)};
  }
};

// Raised instead of sending a receipt step again (busy, or Yes to the retry
// question): nothing of a receipt is fiscal until it closes, so the receipt's
// routine cancels it and prints the document again from its first line.
struct ReceiptRestart {};

// Result codes of our own, recorded when the driver gave no result. They are
// negative and far below the driver's own codes.
constexpr int32_t kResultTimedOut = -100000;   // the dispatcher did not finish in time
constexpr int32_t kResultAbandoned = -100001;  // Yes in a status-test box
constexpr int32_t kResultDispatchFailed = -100002;  // the dispatcher met an unexpected fault
constexpr int32_t kResultNoDriver = -100003;   // no driver object to call
constexpr const char* kTimedOutText = "the printer driver did not answer in 100 s";
constexpr const char* kAbandonedText = "the command was abandoned";
constexpr const char* kNoDriverText = "the printer driver is not created";

// How long an operation waits for a dispatched command, and how long of that
// it looks for the answer before it sleeps.
constexpr uint32_t kCommandWaitMs = 100000;
constexpr uint32_t kCommandSpinUs = 200;

// Retry codes of the driver: busy (repeated without asking), and the one that
// needs an empty command first.
constexpr int32_t kResultBusy = 0x50;
constexpr int32_t kResultResync = 0x58;
constexpr int32_t kResultOutOfPaper = 0x72;

// The values a command reads and writes. The component keeps those of its
// last command; a dispatch works on a copy of its own, handed back only to
// the operation that still waits for it.
struct DriverCommandValues {
  int32_t IntParam1 = 0, IntParam2 = 0, IntParam3 = 0, IntParam4 = 0;
  double AmountParam = 0.0;
  std::string TextParam;  // cp1251
  int32_t ECRError = 0;
  double PrinterDate = 0.0;
  double PrinterTime = 0.0;
  int16_t PointPosition = 0;
  std::vector<std::string> Attributes;  // serial number, machine number, description, taxpayer number
  int32_t ResultCode = 0;
  std::string ResultDescription;  // cp1251

  // Every member, for copying only what differs: a command's
  // copy and the component's values then share the lines they agree on.
  auto Members() {
    return std::tie(IntParam1, IntParam2, IntParam3, IntParam4, AmountParam, TextParam, ECRError, PrinterDate,
                    PrinterTime, PointPosition, Attributes, ResultCode, ResultDescription);
  }
};

// What the component shares with the dispatches the host runs for it (lock,
// done event, driver object, the command waiting for its dispatch...). A
// dispatch holds it while it runs, so the component may go meanwhile.
class DriverChannel;
struct SentCommand;

// Driver calls the settings dialog makes on its own thread, not as commands:
// creating the driver object before the first activation, letting the device
// go after its settings changed, and the driver's own settings dialog.
enum class DirectCall { kCreateDriver, kDisableDevice, kShowProperties };

class CDriverCommands : public DriverCommandValues {
 public:
  CDriverCommands(ComponentServices& component, DriverSettingsSource& settings);
  ~CDriverCommands();
  CDriverCommands(const CDriverCommands&) = delete;
  CDriverCommands& operator=(const CDriverCommands&) = delete;

  // The done event; made by the component's initialisation.
  void CreateDoneEvent();

  // Runs one command in the host's thread and waits for it. Raises the host's
  // refusal as an ErrorCode; otherwise returns whatever the driver answered
  // (a time-out records kResultTimedOut).
  void RunCommand(int32_t number);
  // RunCommand, then a non-zero ResultCode is a final failure with
  // fiscal_err::kCommandFailed. With kVerifyFirst the printer is asked first:
  // a command that took effect returns false, one whose outcome it does not
  // tell raises fiscal_err::kOutcomeUnknown. True when the command itself
  // answered success.
  bool CheckedCall(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                   const ResendRule& rule = {});
  // RunCommand in the retry loop with the Yes/No dialog, which asks with the
  // failure's message and text; a final failure raises the failure's code.
  // Each run gets the inputs the command was first given. The rule decides
  // what happens after a failure before the command is sent again (see
  // ResendRule); the return value is CheckedCall's.
  bool CheckedCallWithRetry(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                            const FiscalError& failure, const ResendRule& rule = {});
  // Logs the failure, writes it into the block (Result -2,
  // fiscal_err::kCommandFailed, class 3) and raises errorCode.
  [[noreturn]] void FinalFailure(__QEL_ERROR_INFO& block, const std::string& operationName, uint32_t errorCode);
  // Logs and writes into the block (Result -2, fiscal_err::kOutcomeUnknown,
  // class 3) that the printer did not tell what the command did, and raises it.
  [[noreturn]] void OutcomeUnknown(__QEL_ERROR_INFO& block, const std::string& operationName);

  // Makes the call on this thread with the status tests of a command;
  // ResultCode and ResultDescription tell its outcome (kResultNoDriver
  // without a driver object, kResultAbandoned after Yes in a status box).
  void RunDirect(DirectCall call);

  // The entry the host runs with the pointer of the dispatch record: it runs
  // the command the record was made for, if that still waits, and never
  // raises. A record of a component that is gone does nothing.
  static void QEL_CALL DispatchEntry(void* target);
  // The pointer of this component's last dispatch record (of none yet: one
  // that names the component and no command).
  void* DispatchTarget() const;
  // Serials after `last` start the next round of tokens (a test makes the
  // rounds short).
  void LimitSerialsForTesting(uint64_t last);
  // The command a dispatch of `target` would run now; kNoCommand when none.
  static int32_t PendingCommandOf(void* target);
  int32_t PendingCommand() const { return PendingCommandOf(DispatchTarget()); }

  int32_t DriverOperationID = -1;

 private:
  std::shared_ptr<DriverChannel> channel_;
  // The command object, kept from one command to the next: its strings and
  // lists keep their room, so sending a command allocates nothing, and a
  // dispatch finds in its cache what did not change. Given up to a dispatch
  // that still runs it when the operation stops waiting.
  std::unique_ptr<SentCommand> command_;

  // The members a command reads, as the operation set them.
  struct Inputs {
    int32_t intParams[4];
    double amount;
    std::string text;
    double printerDate;
  };
  Inputs SaveInputs() const;
  void RestoreInputs(const Inputs& inputs);
  // After a failure: asks the printer when the rule says so. True when the
  // command took effect after all; raises kOutcomeUnknown when the printer does not tell.
  bool TookEffectAfterAll(__QEL_ERROR_INFO& block, const std::string& operationName, const ResendRule& rule,
                          const Inputs& inputs);

 public:
  // ---- kept in the channel: a dispatch in flight may still use them ----
  platform::ComPtr<IFprnM45>& DriverObject;
  std::unique_ptr<platform::Event>& CommandDone;
  // Taken by the operation handlers around their whole run.
  OperationLock& RunLock;
  // Seam: creates the driver's IUnknown (command 13); the system's COM unless replaced.
  std::function<HRESULT(IUnknown** unknown)>& CreateDriverObject;
  // Seam: receives the trace lines; the debugger output unless replaced.
  std::function<void(const std::string& line)>& TraceOutput;

 private:
  // The operation stops waiting for the command of `token`: true when the
  // values came back after all (the dispatch finished just now), false when
  // the command never ran or the dispatch, still running, is left to delete it.
  bool StopWaiting(uintptr_t token);
  // The command's values become the component's.
  void TakeBack();

  ComponentServices& component_;
  DriverSettingsSource& settings_;
  platform::AdaptiveSpin spin_{std::chrono::microseconds(kCommandSpinUs)};
};

}  // namespace qel
