#pragma once
// The operation handlers in memory: their context's driver commands run on
// the host thread of driver/fake_host.h against a scripted driver, the host's
// data library is faked, and time is a test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "context/test_context.h"
#include "driver/fake_host.h"
#include "operations/activation.h"
#include "qel/platform/time.h"
#include "settings/fake_host_data.h"

namespace qel::test {

// Driver commands in the order the host ran them.
using Seq = std::vector<int32_t>;

// A thrown ErrorCode, or 0 when the call returned.
struct Outcome {
  uint32_t thrown = 0;
};

class OperationTest : public ::testing::Test {
 protected:
  OperationTest() {
    platform::SetSystemClockForTesting(&clock);
    commands.CreateDriverObject = [this](IUnknown** unknown) {
      driver.AddRef();
      *unknown = static_cast<IFprnM45*>(&driver);
      return S_OK;
    };
    settings.ResetToDefaults();
    settings.SAPassword = "99";
    settings.Password = "30";
    driver.SetExtension(true);
    host.beforeDispatch = [this] { BeforeDispatch(); };
  }
  ~OperationTest() override {
    host.Drain();
    platform::SetSystemClockForTesting(nullptr);
  }

  // ---- script ----
  // Result codes of the next runs of a command, in order; afterwards 0.
  void FailCommand(int32_t command, std::initializer_list<LONG> codes) {
    std::lock_guard<std::mutex> lock(scriptMutex_);
    auto& queue = results_[command];
    queue.insert(queue.end(), codes.begin(), codes.end());
  }
  // The printer's status as command 2 reads it.
  void SetStatus(LONG mode, LONG checkState, bool shiftOpen, LONG ecrError = 0) {
    driver.SetLong("get_Mode", mode);
    driver.SetLong("get_CheckState", checkState);
    driver.SetLong("get_SessionOpened", shiftOpen ? 1 : 0);
    driver.SetLong("get_ECRError", ecrError);
  }
  void SetPrinterClock(double value) {
    const platform::DateTimeParts p = platform::DecodeOleDateTime(value);
    driver.SetLong("get_Day", p.day);
    driver.SetLong("get_Month", p.month);
    driver.SetLong("get_Year", p.year);
    driver.SetLong("get_Hour", p.hour);
    driver.SetLong("get_Minute", p.minute);
    driver.SetLong("get_Second", p.second);
  }
  // Runs on the host thread before each command, with its number.
  std::function<void(int32_t command)> onCommand;

  // ---- what happened ----
  std::vector<int32_t> Commands() { return host.Performed(); }
  std::vector<std::string> Logs() { return host.LogLines(); }
  // The log lines without their "FPO OBJID: 7 <date> <time> " prefix.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    for (const std::string& line : host.LogLines()) {
      size_t at = 0;
      for (int blanks = 0; blanks < 5 && at != std::string::npos; ++blanks) at = line.find(' ', at + 1);
      messages.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return messages;
  }
  bool DriverCalled(const std::string& call) {
    for (const std::string& c : driver.Calls())
      if (c == call) return true;
    return false;
  }

  // ---- running ----
  // Activation, deactivation and suspension as the component runs them, with
  // `active` as its mark.
  Outcome Activate(InitRequest& request) {
    return Run([&] {
      OperationLock::Guard guard(commands.RunLock);
      ActivatePrinter(context, request.Error, active);
    });
  }
  Outcome Deactivate(InitRequest& request) {
    return Run([&] { DeactivatePrinter(context, request.Error, active); });
  }
  Outcome Suspend(InitRequest& request) {
    return Run([&] { SuspendPrinter(context, request.Error); });
  }
  template <typename Body>
  static Outcome Run(Body&& body) {
    Outcome outcome;
    try {
      body();
    } catch (const ErrorCode& e) {
      outcome.thrown = e.code;
    }
    return outcome;
  }
  static InitRequest NewInitRequest() {
    InitRequest request{};
    request.Size = sizeof request;
    request.ObjectID = kObjectId;
    request.Error.ObjectID = kObjectId;
    request.Error.Result = 1;
    return request;
  }
  static PerformRequest NewPerformRequest() {
    PerformRequest request{};
    request.Size = sizeof request;
    request.ObjectID = kObjectId;
    request.UserID = 5;
    request.Error.ObjectID = -1;
    return request;
  }

  platform::TestClock clock;
  FakeHost host;
  QuestionScript questions;  // status-test boxes answer No
  HostData data;
  ScriptedDriver driver;
  TestContext context;
  CQELFPCfg& settings = *context.settings;
  DeviceState& device = context.device;
  CDriverCommands& commands = context.commands;
  std::atomic<bool> active{false};

 private:
  void BeforeDispatch() {
    const int32_t command = commands.PendingCommand();
    LONG code = 0;
    {
      std::lock_guard<std::mutex> lock(scriptMutex_);
      auto found = results_.find(command);
      if (found != results_.end() && !found->second.empty()) {
        code = found->second.front();
        found->second.pop_front();
      }
    }
    driver.SetDefaultResult(code);
    if (onCommand) onCommand(command);
  }

  std::mutex scriptMutex_;
  std::map<int32_t, std::deque<LONG>> results_;
};

// The operations of an activated component: the driver object exists.
class HandlerTest : public OperationTest {
 protected:
  HandlerTest() {
    driver.AddRef();
    commands.DriverObject = platform::ComPtr<IFprnM45>(&driver);
  }
  void ExpectFailure(int32_t result, uint32_t code, int32_t errorClass) {
    EXPECT_EQ(request.Error.Result, result);
    EXPECT_EQ(request.Error.ErrorCode, code);
    EXPECT_EQ(request.Error.ErrorClass, errorClass);
  }

  PerformRequest request = NewPerformRequest();
};

}  // namespace qel::test
