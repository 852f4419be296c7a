#include "driver/driver_commands.h"

#include <chrono>
#include <thread>
#include <utility>

#include "driver_channel.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel {

using platform::Format;

namespace {

constexpr size_t kDialogBodyMax = 1024;

// The channel whose command this thread is sending right now. A host that
// runs the dispatch within its call finds the channel here rather than in
// the registry: it cannot go while its own command is being sent.
thread_local DriverChannel* t_sending = nullptr;

// Where the last dispatch went: the channel's number and the command it ran.
// An operation mostly sends its next command in the same object, and the
// lines of it that changed come from the operation's processor: fetching
// the first one before the registry lookup overlaps its way with the lookup.
// An address only, never read through: a fetch of an address never faults,
// whatever became of what lay there. One note for the process, not one per
// thread: a host serves its dispatches from one thread, two threads that
// cross only fetch a line for nothing, and more thread-local data would give
// the module a dynamic thread-local block, on which LeakSanitizer crashes
// once it is unloaded.
struct alignas(64) DispatchHint {
  std::atomic<uintptr_t> number{0};
  std::atomic<const void*> taken{nullptr};
};
DispatchHint g_lastDispatch;

// to = from, member by member (AssignIfDifferent).
void UpdateValues(DriverCommandValues& to, DriverCommandValues& from) {
  std::apply(
      [&from](auto&... target) {
        std::apply([&target...](const auto&... source) { (AssignIfDifferent(target, source), ...); },
                   from.Members());
      },
      to.Members());
}

}  // namespace

// ---- CDriverCommands ----

CDriverCommands::CDriverCommands(ComponentServices& component, DriverSettingsSource& settings)
    : channel_(std::make_shared<DriverChannel>()),
      DriverObject(channel_->DriverObject),
      CommandDone(channel_->CommandDone),
      RunLock(channel_->RunLock),
      CreateDriverObject(channel_->CreateDriverObject),
      TraceOutput(channel_->TraceOutput),
      component_(component),
      settings_(settings) {
  // Done here and not in the channel's own constructor, because the registry needs the finished
  // shared_ptr to keep a weak one.
  DriverChannel::Register(channel_);
}

// Dispatches still in flight keep the channel (and the driver object) until
// they return; later ones find nothing.
CDriverCommands::~CDriverCommands() { channel_->Unregister(); }

void CDriverCommands::CreateDoneEvent() {
  if (!CommandDone) CommandDone = std::make_unique<platform::Event>();
}

void* CDriverCommands::DispatchTarget() const { return reinterpret_cast<void*>(channel_->LastToken()); }

void CDriverCommands::LimitSerialsForTesting(uint64_t last) {
  channel_->LimitSerialsForTesting(static_cast<uintptr_t>(last));
}

int32_t CDriverCommands::PendingCommandOf(void* target) {
  const uintptr_t token = DispatchToken::Of(target);
  const std::shared_ptr<DriverChannel> channel = DriverChannel::Find(token);
  return channel && channel->Pending(token) ? channel->own.sentNumber.load(std::memory_order_relaxed) : kNoCommand;
}

void CDriverCommands::TakeBack() {
  // Copied, not moved: the sent copy keeps these values for the next command,
  // which then writes only what changed.
  UpdateValues(*this, *command_);
}

bool CDriverCommands::StopWaiting(uintptr_t token) {
  switch (channel_->Abandon(token)) {
    case DriverChannel::kDone: return true;
    case DriverChannel::kRunning:
      // The dispatch deletes it once it returns; the next command gets a new one.
      (void)command_.release();
      return false;
    case DriverChannel::kAbandoned: return false;
  }
  return false;
}

void CDriverCommands::RunDirect(DirectCall call) {
  SentCommand command;
  static_cast<DriverCommandValues&>(command) = *this;
  command.settings_.deviceNumber = settings_.AtolDeviceNumber();
  command.ResultCode = 0;
  command.ResultDescription.clear();
  try {
    MakeDirectCall(*channel_, command, call);
  } catch (const CommandAbandoned&) {
    command.ResultCode = kResultAbandoned;
    command.ResultDescription = kAbandonedText;
  } catch (const NoDriverObject&) {
    command.ResultCode = kResultNoDriver;
    command.ResultDescription = kNoDriverText;
  }
  static_cast<DriverCommandValues&>(*this) = std::move(command);
}

void CDriverCommands::RunCommand(int32_t number) {
  DriverChannel& channel = *channel_;
  if (!command_) command_ = std::make_unique<SentCommand>();
  SentCommand* const command = command_.get();
  UpdateValues(*command, *this);
  AssignIfDifferent(command->number, number);
  AssignIfDifferent(command->hostWindow, component_.MainWindow());
  AssignIfDifferent(command->settings_.deviceNumber, settings_.AtolDeviceNumber());
  AssignIfDifferent(command->settings_.password, settings_.Password());
  AssignIfDifferent(command->settings_.saPassword, settings_.SAPassword());
  AssignIfDifferent(command->settings_.department, settings_.Department());
  // Published before the token exists: a dispatch that has the token sees it.
  if (channel.sent.command.load(std::memory_order_relaxed) != command)
    channel.sent.command.store(command, std::memory_order_release);
  const uintptr_t token = channel.NextToken();
  channel.own.sentNumber.store(number, std::memory_order_relaxed);
  // A number without a body is not handed over: it ends as a command the
  // driver never answered.
  const bool handed = number >= 0 && number < kNoCommand;
  if (!handed) channel.Abandon(token);

  QEL_DRIVER_DISPATCH record{&CDriverCommands::DispatchEntry, reinterpret_cast<void*>(token)};
  PerformRequest request;
  try {
    struct Sending {
      DriverChannel* previous = t_sending;
      explicit Sending(DriverChannel* channel) { t_sending = channel; }
      ~Sending() { t_sending = previous; }
    } sending(&channel);
    component_.SendPerformRequest(DriverOperationID, &record, sizeof record, request, err::kFailed);
  } catch (...) {
    if (handed) StopWaiting(token);
    throw;
  }
  // A host that serves driver work from its own thread answers within
  // microseconds: looking for the answer a while saves the wake-up of this
  // thread. A printer that takes milliseconds gets no spinning. A host that
  // ran the command in its call has answered already: nothing to wait for,
  // nor to time.
  auto answered = [&channel, token] { return channel.answer.token.load(std::memory_order_seq_cst) == token; };
  if (handed && !answered()) {
    const auto begun = platform::AdaptiveSpin::Clock::now();
    bool soon = false;
    if (!spin_.Spin(begun, answered, &soon)) {
      // Asleep: the dispatch sets the done event only for the command that
      // is waited for so. A set meant for an earlier one wakes the wait
      // once more at most.
      CreateDoneEvent();
      platform::Event& done = *CommandDone;
      for (int wakes = 0; wakes < 3; ++wakes) {
        done.Reset();
        channel.sent.sleeper.store(token, std::memory_order_seq_cst);
        if (answered() || !done.Wait(kCommandWaitMs, platform::SystemClock())) break;
      }
      channel.sent.sleeper.store(0, std::memory_order_relaxed);
    }
    // An answer the spin found soon needs no clock read before the next command.
    if (soon)
      spin_.AnsweredInTime();
    else
      spin_.Answered(begun);
  }
  // Finished in time: its values become the component's. Otherwise a late
  // dispatch neither runs the command nor hands anything over.
  if (handed && (answered() || StopWaiting(token))) {
    TakeBack();
    return;
  }
  ResultCode = kResultTimedOut;
  ResultDescription = kTimedOutText;
}

CDriverCommands::Inputs CDriverCommands::SaveInputs() const {
  return Inputs{{IntParam1, IntParam2, IntParam3, IntParam4}, AmountParam, TextParam, PrinterDate};
}

void CDriverCommands::RestoreInputs(const Inputs& inputs) {
  IntParam1 = inputs.intParams[0];
  IntParam2 = inputs.intParams[1];
  IntParam3 = inputs.intParams[2];
  IntParam4 = inputs.intParams[3];
  AmountParam = inputs.amount;
  TextParam = inputs.text;
  PrinterDate = inputs.printerDate;
}

// True means the command worked despite its answer, and the result is set to 0. False leaves the
// failure to the caller, and an unknown outcome throws so that nothing is sent twice.
bool CDriverCommands::TookEffectAfterAll(__QEL_ERROR_INFO& block, const std::string& operationName,
                                         const ResendRule& rule, const Inputs& inputs) {
  if (rule.kind != ResendRule::Kind::kVerifyFirst || !rule.probe) return false;
  // The probe runs commands of its own, so result and inputs are put back before anything reports
  // them or sends the command again.
  const int32_t code = ResultCode;
  const std::string description = ResultDescription;
  const CommandEffect effect = rule.probe();
  RestoreInputs(inputs);
  ResultCode = code;
  ResultDescription = description;
  if (effect == CommandEffect::kUnknown) OutcomeUnknown(block, operationName);
  if (effect == CommandEffect::kNoEffect) return false;
  component_.WriteLog(Format("%s took effect although it answered %d.", operationName.c_str(),
                             static_cast<int>(code)));
  ResultCode = 0;
  ResultDescription.clear();
  return true;
}

// True means the command answered 0, false that it failed but a probe showed its effect. A real
// failure does not return: FinalFailure throws.
bool CDriverCommands::CheckedCall(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                                  const ResendRule& rule) {
  const Inputs inputs = SaveInputs();
  RunCommand(number);
  if (ResultCode == 0) return true;
  if (TookEffectAfterAll(block, operationName, rule, inputs)) return false;
  FinalFailure(block, operationName, fiscal_err::kCommandFailed.code);
}

bool CDriverCommands::CheckedCallWithRetry(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                                           const FiscalError& failure, const ResendRule& rule) {
  const Inputs inputs = SaveInputs();
  const bool restartsReceipt = rule.kind == ResendRule::Kind::kRestartReceipt;
  auto restart = [&] {
    component_.WriteLog(Format("%s answered %d: the receipt is printed again from its first line.",
                               operationName.c_str(), static_cast<int>(ResultCode)));
    if (ResultCode == kResultResync) RunCommand(ocNone);
    throw ReceiptRestart{};
  };
  // The inputs are given back only once a command has run over them.
  bool ran = false;
  for (;;) {
    if (ResultCode == kResultResync) {
      RunCommand(ocNone);
      ran = true;
    }
    if (ran) RestoreInputs(inputs);
    RunCommand(number);
    ran = true;
    if (ResultCode == 0) return true;
    if (TookEffectAfterAll(block, operationName, rule, inputs)) return false;
    if (ResultCode == kResultBusy || ResultCode == kResultResync) {
      if (restartsReceipt) restart();
      continue;
    }
    // The user asked to terminate in the status-test box: no second question.
    if (ResultCode == kResultAbandoned) FinalFailure(block, operationName, failure.code);

    const uint16_t language = component_.WorkstationLanguage(0);
    const std::string caption = component_.LoadMessage(msg::kConfirmation.number, msg::kConfirmation.text, 0);
    std::string body = ResultCode == kResultOutOfPaper
                           ? component_.LoadMessage(msg::kOutOfPaper.number, msg::kOutOfPaper.text, 0)
                           : component_.LoadMessage(failure.message,
                                                    ("/L/BError: " + std::string(failure.text) + " Retry?").c_str(), 0);
    body += "/n/n/S/GError description: " + ResultDescription + "/nResult code: " + std::to_string(ResultCode) +
            "/nOperation Code: " + operationName;
    if (body.size() > kDialogBodyMax) body.resize(kDialogBodyMax);
    const int32_t answer =
        component_.DialogBox(&block, caption, language, body, language, 0, kButtonsYesNo, 0, 0);
    if (answer != kAnswerYes) FinalFailure(block, operationName, failure.code);
    if (restartsReceipt) restart();
  }
}

void CDriverCommands::FinalFailure(__QEL_ERROR_INFO& block, const std::string& operationName, uint32_t errorCode) {
  const std::string message = Format("\nMethod name: %s ResultCode: %d", operationName.c_str(),
                                     static_cast<int>(ResultCode)) +
                              "\nError string: " + ResultDescription + "\nResult code: " +
                              std::to_string(ResultCode);
  component_.WriteLog(message);
  // The block always carries kCommandFailed with the details, while the thrown code is the one the
  // caller chose.
  SetFailure(block, fiscal_err::kCommandFailed.code, kClassModule, message);
  throw ErrorCode{errorCode};
}

// Throws instead of returning, so neither a repeat nor a success can follow an outcome nobody
// knows.
void CDriverCommands::OutcomeUnknown(__QEL_ERROR_INFO& block, const std::string& operationName) {
  const std::string message = component_.FailureText(fiscal_err::kOutcomeUnknown,
                                                     {operationName, std::to_string(ResultCode), ResultDescription});
  component_.WriteLog(message);
  SetFailure(block, fiscal_err::kOutcomeUnknown.code, kClassModule, message);
  throw ErrorCode{fiscal_err::kOutcomeUnknown.code};
}

void QEL_CALL CDriverCommands::DispatchEntry(void* target) {
  const uintptr_t token = DispatchToken::Of(target);
  if (!token) return;
  try {
    const uintptr_t number = DispatchToken::NumberOf(token);
    if (DriverChannel* const sending = t_sending; sending && sending->Number() == number) {
      sending->Dispatch(token);
      return;
    }
    DispatchHint& hint = g_lastDispatch;
    const bool same = hint.number.load(std::memory_order_relaxed) == number;
    if (same) __builtin_prefetch(hint.taken.load(std::memory_order_relaxed));
    if (const std::shared_ptr<DriverChannel> channel = DriverChannel::Find(token)) {
      // A number names one channel while it is registered. Written only when it changes.
      if (!same) {
        hint.number.store(number, std::memory_order_relaxed);
        hint.taken.store(nullptr, std::memory_order_relaxed);
      }
      if (const void* taken = channel->Dispatch(token); taken && taken != hint.taken.load(std::memory_order_relaxed))
        hint.taken.store(taken, std::memory_order_relaxed);
    }
  } catch (...) {
    // Nothing reaches the host.
  }
}

// ---- DriverChannel ----

void DriverChannel::Register(const std::shared_ptr<DriverChannel>& channel) {
  channel->self_ = channel;
  registry_.With([&](Registry& channels) { channel->Renumber(channels); });
}

void DriverChannel::Unregister() {
  registry_.With([&](Registry& channels) { channels.erase(Number()); });
}

std::shared_ptr<DriverChannel> DriverChannel::Find(uintptr_t token) {
  return registry_.With([&](Registry& channels) -> std::shared_ptr<DriverChannel> {
    const auto found = channels.find(DispatchToken::NumberOf(token));
    return found == channels.end() ? nullptr : found->second.lock();
  });
}

uintptr_t DriverChannel::FreeNumber(const Registry& channels) {
  // Numbers go round only on 32 bits, after thousands of channels or
  // millions of commands; one in use is skipped.
  static std::atomic<uintptr_t> next{0};
  for (;;) {
    const uintptr_t number = (next.fetch_add(1, std::memory_order_relaxed) + 1) & DispatchToken::kNumberMask;
    if (number != 0 && channels.find(number) == channels.end()) return number;
  }
}

void DriverChannel::Renumber(Registry& channels) {
  // Taken while the old number is still in use: the channel never gets it back at once.
  const uintptr_t number = FreeNumber(channels);
  if (const uintptr_t old = Number()) channels.erase(old);
  channels[number] = self_;
  number_.store(number, std::memory_order_relaxed);
  lastToken_ = DispatchToken::First(number);
  // Every earlier token is settled: none of them can claim this word.
  claim_.word.store(Word(lastToken_, kDone), std::memory_order_release);
}

uintptr_t DriverChannel::NextToken() {
  if ((lastToken_ & DispatchToken::kSerialMask) >= lastSerial_)
    registry_.With([&](Registry& channels) { Renumber(channels); });
  return ++lastToken_;
}

DriverChannel::State DriverChannel::Abandon(uintptr_t token) {
  uint64_t word = claim_.word.load(std::memory_order_acquire);
  for (;;) {
    if (TokenOf(word) == token && StateOf(word) != kRunning) return StateOf(word);
    // Not claimed yet, or claimed and running: from now on it is abandoned.
    const State was = TokenOf(word) == token ? kRunning : kAbandoned;
    if (claim_.word.compare_exchange_weak(word, Word(token, kAbandoned), std::memory_order_acq_rel,
                                          std::memory_order_acquire))
      return was;
  }
}

const void* DriverChannel::Dispatch(uintptr_t token) {
  // Read before the claim: once claimed, the operation may give the command
  // up and send the next one in another object.
  SentCommand* const command = sent.command.load(std::memory_order_acquire);
  uint64_t word = claim_.word.load(std::memory_order_acquire);
  for (;;) {
    if (!Claimable(word, token) || !command) return nullptr;
    if (claim_.word.compare_exchange_weak(word, Word(token, kRunning), std::memory_order_acq_rel,
                                          std::memory_order_acquire))
      break;
  }
  // The host's window is the main window while the command runs; restored
  // and the dispatch mark cleared on every way out.
  struct Scope {
    DriverChannel& channel;
    uintptr_t previousWindow;
    uintptr_t window;
    bool noted;
    // Mostly the window is the main one already: nothing to write.
    Scope(DriverChannel& c, uint32_t w) : channel(c), previousWindow(platform::ApplicationMainWindow()), window(w) {
      if (window != previousWindow) platform::SetApplicationMainWindow(window);
      noted = channel.RunLock.DispatchBegin();
    }
    ~Scope() {
      channel.RunLock.DispatchEnd(noted);
      if (window != previousWindow) platform::SetApplicationMainWindow(previousWindow);
    }
  };
  auto fail = [&](int32_t code, const std::string& text) {
    command->ResultCode = code;
    command->ResultDescription = text;
  };
  try {
    Scope scope(*this, command->hostWindow);
    try {
      MakeCommandCalls(*this, *command);
    } catch (const CommandAbandoned&) {
      fail(kResultAbandoned, kAbandonedText);
    } catch (const NoDriverObject&) {
      fail(kResultNoDriver, kNoDriverText);
    } catch (const std::exception& e) {
      fail(kResultDispatchFailed, std::string("driver command failed: ") + e.what());
    } catch (...) {
      fail(kResultDispatchFailed, "driver command failed");
    }
  } catch (...) {
    fail(kResultDispatchFailed, "driver command failed");
  }
  // An operation that gave up waiting left the command to this dispatch.
  // Once it is marked done the operation may take it back at any time.
  uint64_t running = Word(token, kRunning);
  if (!claim_.word.compare_exchange_strong(running, Word(token, kDone), std::memory_order_acq_rel)) {
    delete command;
    return nullptr;
  }
  answer.token.store(token, std::memory_order_seq_cst);
  if (sent.sleeper.load(std::memory_order_seq_cst) == token) CommandDone->Set();
  return command;
}

}  // namespace qel
