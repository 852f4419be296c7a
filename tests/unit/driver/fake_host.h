/*
 * Lets tests run driver commands against a scripted host, with a real second thread in the host's
 * role. A command enters through a static callback that checks and copies its dispatch record,
 * then runs, queues, refuses or drops it as the switches say. The callbacks reach the live object
 * through a static pointer, and the question script does the same, so one of each may exist at a
 * time. What they see is stored under a mutex and handed to the test as copies. The switches are
 * read without that lock and have to be set before the command starts. The fixture at the end
 * wires the parts together and waits for the host thread before they are destroyed.
 */
#pragma once
// The host's side of driver commands, in memory: HostPerform runs the
// dispatch record at once when called on the host thread (or when told to run
// everything on the caller's thread) and queues it for the host thread
// otherwise; HostService answers log lines, dialogs and the language query.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_commands.h"
#include "framework/component.h"
#include "qel/platform/com.h"
#include "qel/platform/sync.h"
#include "qel/platform/system.h"
#include "scripted_driver.h"

namespace qel::test {

// Both the answer to the lookup of the driver operation's GUID and the one operation number
// OnPerform accepts.
constexpr int32_t kDriverOperation = 4711;
constexpr int32_t kObjectId = 7;
constexpr uint32_t kHostWindow = 0x00C0FFEE;
constexpr uint16_t kWorkstationLanguage = 25;

// Holds copies, because the dialog record belongs to the caller and need not outlive the callback.
struct SeenDialog {
  std::string caption;
  std::string text;
  int32_t buttons = 0;
  uint16_t captionLanguage = 0;
  uint16_t textLanguage = 0;
};

class FakeHost {
 public:
  // Refuse makes the callback return false. The two Fail values return true with Result -2, the
  // second with failCode as well. Drop reports success but does not run the entry, so the command
  // stays unserved.
  enum class Perform { Run, Refuse, FailWithoutCode, FailWithCode, Drop };

  FakeHost() {
    current_ = this;
    thread_ = std::thread([this] { Loop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the thread has stored its id. HostThreadId and OnPerform read it without the
    // lock, which works because it does not change after this point.
    started_.wait(lock, [this] { return hostThreadId_ != 0; });
  }
  ~FakeHost() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock so that the loop cannot miss it between testing its condition and going
      // to sleep. Dispatches already queued are still run before the join returns.
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Cleared after the join, because a dispatch that is still running may call Service or
    // HostPerform.
    current_ = nullptr;
  }

  // ---- switches ----
  bool sameThread = false;  // run every dispatch on the caller's thread
  Perform perform = Perform::Run;
  uint32_t failCode = 0;
  // Runs on the host thread before it runs a queued dispatch.
  std::function<void()> beforeDispatch;

  // Dialogs take these answers one by one in order; once they run out, a dialog is answered with
  // 0.
  void QueueAnswers(std::initializer_list<int32_t> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }

  // ---- what happened ----
  std::vector<SeenDialog> Dialogs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialogs_;
  }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logLines_;
  }
  // Command number pending at each HostPerform.
  std::vector<int32_t> Performed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return performed_;
  }
  uint64_t HostThreadId() const { return hostThreadId_; }
  // The records the host was given and has not run (Drop).
  std::vector<QEL_DRIVER_DISPATCH> Dropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
  }
  // Waits until the host thread has nothing left to run.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough, since the loop removes a record before it runs it. Do not call
    // this from inside a dispatch: running_ would stay true and the wait would not end.
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
  }

  // ---- the callbacks ----
  static bool QEL_CALL Service(InitRequest* request, void* data, uint32_t) { return current_->OnService(request, data); }
  static bool QEL_CALL HostPerform(PerformRequest* request, void* data, uint32_t size) {
    return current_->OnPerform(request, data, size);
  }

 private:
  bool OnService(InitRequest* request, void* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (request->Mode) {
      case kServiceLog:
        logLines_.push_back(static_cast<QEL_LOG_RECORD*>(data)->Line);
        break;
      case kServiceDialogBox: {
        auto* dialog = static_cast<QEL_DIALOG_BOX*>(data);
        dialogs_.push_back({dialog->Caption, dialog->Text, dialog->Buttons, dialog->CaptionLanguage,
                            dialog->TextLanguage});
        dialog->Answer = 0;
        if (!answers_.empty()) {
          dialog->Answer = answers_.front();
          answers_.pop_front();
        }
        break;
      }
      case kServiceLanguage:
        static_cast<QEL_LANGUAGE_QUERY*>(data)->Language = kWorkstationLanguage;
        break;
      // The counter goes up with each lookup of another GUID: the first gets 4712, the next 4713.
      case kServiceOperationId: {  // every GUID is known, each with a number of its own
        auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
        GUID driverOperation{};
        platform::GuidFromText(kDriverOperationGuidText, &driverOperation);
        lookup->Id = lookup->Guid == driverOperation ? kDriverOperation
                                                     : kDriverOperation + static_cast<int32_t>(++operationIds_);
        break;
      }
      default:
        break;
    }
    // Modes the switch does not handle are answered with success too.
    request->Error.Result = 1;
    return true;
  }

  bool OnPerform(PerformRequest* request, void* data, uint32_t size) {
    // The size check comes first because the copy below reads a whole record from data.
    if (request->OperationID != kDriverOperation || size != sizeof(QEL_DRIVER_DISPATCH)) return false;
    QEL_DRIVER_DISPATCH record;
    // Copied because a queued record is used after this call has returned. Component is still a
    // pointer, so its target has to live until the dispatch has run.
    std::memcpy(&record, data, sizeof record);
    {
      // The caller made the command pending on this thread just before.
      const int32_t pending = CDriverCommands::PendingCommandOf(record.Component);
      // Held for this block alone. The entry may run further down on this same thread and call
      // Service, which takes the same non-recursive mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      performed_.push_back(pending);
    }
    switch (perform) {
      case Perform::Refuse:
        return false;
      case Perform::FailWithoutCode:
        request->Error.Result = -2;
        return true;
      case Perform::FailWithCode:
        request->Error.Result = -2;
        request->Error.ErrorCode = failCode;
        return true;
      case Perform::Drop: {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped_.push_back(record);
        request->Error.Result = 1;
        return true;
      }
      case Perform::Run:
        break;
    }
    request->Error.Result = 1;
    // On the host thread the record must not be queued: a caller waiting there for its command
    // would block the one thread that could run it.
    if (sameThread || platform::CurrentThreadId() == hostThreadId_) {
      record.Entry(record.Component);
      return true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(record);
    }
    wake_.notify_all();
    return true;
  }

  void Loop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hostThreadId_ = platform::CurrentThreadId();
    }
    started_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Reached with an empty queue just when stop_ is set, so shutdown first works off what is
      // queued.
      if (queue_.empty()) return;
      const QEL_DRIVER_DISPATCH record = queue_.front();
      queue_.pop_front();
      // Set before the lock is released, so that Drain cannot find the queue empty and take the
      // host for idle while the record is about to run.
      running_ = true;
      // The entry runs unlocked because it may call back into the host, which locks the same
      // mutex.
      lock.unlock();
      if (beforeDispatch) beforeDispatch();
      record.Entry(record.Component);
      lock.lock();
      running_ = false;
      idle_.notify_all();
    }
  }

  static inline FakeHost* current_ = nullptr;
  std::mutex mutex_;
  // One mutex serves three signals: work or stop for the loop, the thread id for the constructor,
  // and an idle host for Drain.
  std::condition_variable wake_, started_, idle_;
  std::deque<QEL_DRIVER_DISPATCH> queue_;
  std::deque<int32_t> answers_;
  std::vector<SeenDialog> dialogs_;
  std::vector<std::string> logLines_;
  std::vector<int32_t> performed_;
  std::vector<QEL_DRIVER_DISPATCH> dropped_;
  bool stop_ = false;
  bool running_ = false;
  size_t operationIds_ = 0;
  uint64_t hostThreadId_ = 0;
  std::thread thread_;
};

// The component as far as driver commands need it.
class TestComponent : public CQELComponent {
 public:
  TestComponent() {
    ObjectID = kObjectId;
    HostWindow = kHostWindow;
    HostService = &FakeHost::Service;
    HostPerform = &FakeHost::HostPerform;
  }
  void RegisterOperations() override {}
};

// The passwords differ so that the expected calls show which one was used: opening a session sends
// 99 first and 30 for the mode change.
struct TestSettings : DriverSettingsSource {
  int32_t AtolDeviceNumber() const override { return 3; }
  std::string Password() const override { return "30"; }
  std::string SAPassword() const override { return "99"; }
  uint16_t Department() const override { return 2; }
};

// Answers of the task-modal status-test boxes.
class QuestionScript {
 public:
  struct Asked {
    std::string caption, text;
  };
  QuestionScript() {
    current_ = this;
    platform::SetQuestionHandlerForTesting(&QuestionScript::Answer);
  }
  ~QuestionScript() {
    // The handler is removed before the pointer is cleared, so a later question does not reach
    // Answer with no script behind it.
    platform::SetQuestionHandlerForTesting(nullptr);
    current_ = nullptr;
  }
  void Queue(std::initializer_list<platform::QuestionAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }
  std::vector<Asked> AskedSoFar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  static platform::QuestionAnswer Answer(const char* caption, const char* text) {
    QuestionScript& self = *current_;
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.asked_.push_back({caption, text});
    // A question without a queued answer gets No, but it is still recorded and AskedSoFar will
    // show it.
    if (self.answers_.empty()) return platform::QuestionAnswer::No;
    const platform::QuestionAnswer answer = self.answers_.front();
    self.answers_.pop_front();
    return answer;
  }
  static inline QuestionScript* current_ = nullptr;
  std::mutex mutex_;
  std::deque<platform::QuestionAnswer> answers_;
  std::vector<Asked> asked_;
};

// Host, component, driver and commands wired together.
class DriverFixture {
 public:
  DriverFixture() : commands(component, settings) {
    // Set directly, without a lookup; OnPerform refuses a dispatch with another number.
    commands.DriverOperationID = kDriverOperation;
    commands.CreateDoneEvent();
    // This reference is the one DriverObject gives up when it is replaced. The count then falls
    // from 2 to 1, not to zero, as the driver is a plain member.
    driver.AddRef();
    commands.DriverObject = platform::ComPtr<IFprnM45>(&driver);
    commands.TraceOutput = [this](const std::string& line) {
      // Trace lines can come from the host thread while the test reads them.
      std::lock_guard<std::mutex> lock(traceMutex_);
      traces_.push_back(line);
    };
  }
  // Nothing may still run on the host thread once the members go.
  ~DriverFixture() { host.Drain(); }

  std::vector<std::string> Traces() {
    std::lock_guard<std::mutex> lock(traceMutex_);
    return traces_;
  }
  void ClearTraces() {
    std::lock_guard<std::mutex> lock(traceMutex_);
    traces_.clear();
  }

  // The order of these members matters. The commands are built last because they take component
  // and settings, and they are destroyed before the driver and the host they use.
  FakeHost host;
  QuestionScript questions;
  ScriptedDriver driver;
  // Held by pointer: the component's destructor may throw, a fixture's may not.
  std::unique_ptr<TestComponent> componentOwner = std::make_unique<TestComponent>();
  // Binds to the object made on the line above, so it has to stay below it.
  TestComponent& component = *componentOwner;
  TestSettings settings;
  CDriverCommands commands;

 private:
  std::mutex traceMutex_;
  std::vector<std::string> traces_;
};

}  // namespace qel::test
