// Operations of one component never interleave their commands, and the host
// calling back in from the thread that serves the dispatches is refused at
// once instead of deadlocking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_host.h"

namespace qel::test {
namespace {

using ::testing::ElementsAre;

class OperationLockTest : public ::testing::Test, public DriverFixture {
 protected:
  // What an operation handler does: the whole run under the lock.
  void Operation(const std::string& tag) {
    OperationLock::Guard guard(commands.RunLock);
    commands.TextParam = tag + "-1";
    commands.RunCommand(ocPrintString);
    commands.TextParam = tag + "-2";
    commands.RunCommand(ocPrintString);
  }
  // Outcome of an operation started where the host would start one.
  uint32_t TryOperation() {
    try {
      OperationLock::Guard guard(commands.RunLock);
      return 0;
    } catch (const ErrorCode& e) {
      return e.code;
    }
  }
};

TEST_F(OperationLockTest, OperationsOnOneComponentRunOneAfterTheOther) {
  constexpr int kRounds = 40;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) Operation("a" + std::to_string(i));
  });
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) Operation("b" + std::to_string(i));
  });
  a.join();
  b.join();

  std::vector<std::string> captions;
  for (const std::string& call : driver.Calls())
    if (call.rfind("put_Caption(", 0) == 0) captions.push_back(call.substr(12, call.size() - 13));
  ASSERT_EQ(captions.size(), 4u * kRounds);
  for (size_t i = 0; i < captions.size(); i += 2) {
    const std::string tag = captions[i].substr(0, captions[i].size() - 2);
    EXPECT_EQ(captions[i], tag + "-1");
    EXPECT_EQ(captions[i + 1], tag + "-2") << "commands of two operations interleaved at " << i;
  }
}

TEST_F(OperationLockTest, HostThreadInsideTheDispatcherIsRefusedAtOnce) {
  uint32_t inside = 0;
  driver.OnCall = [&](const std::string& call) {
    if (call == "PrintString") inside = TryOperation();
  };
  Operation("x");
  EXPECT_EQ(inside, err::kBusy);
}

TEST_F(OperationLockTest, HostThreadWhileAnOperationWaitsForItIsRefusedAtOnce) {
  // A dispatch for an operation of another thread tells which thread is the host's.
  {
    OperationLock::Guard guard(commands.RunLock);
    commands.RunCommand(ocNone);
  }
  uint32_t refused = 0;
  host.beforeDispatch = [&] {
    host.beforeDispatch = nullptr;
    refused = TryOperation();
  };
  Operation("x");
  EXPECT_EQ(refused, err::kBusy);
}

TEST_F(OperationLockTest, OperationOnTheHostThreadNestedInItselfIsRefused) {
  host.sameThread = true;
  uint32_t nested = 0;
  driver.OnCall = [&](const std::string& call) {
    if (call == "PrintString") nested = TryOperation();
  };
  Operation("x");
  EXPECT_EQ(nested, err::kBusy);
  // Afterwards the lock is free for anyone, the host thread included.
  EXPECT_EQ(TryOperation(), 0u);
}

TEST_F(OperationLockTest, HostThreadMayRunAnOperationWhenNoneRuns) {
  commands.RunCommand(ocNone);
  std::atomic<uint32_t> outcome{99};
  host.beforeDispatch = [&] {
    host.beforeDispatch = nullptr;
    outcome = TryOperation();
  };
  commands.RunCommand(ocNone);  // no operation holds the lock meanwhile
  EXPECT_EQ(outcome.load(), 0u);
}

// A host that runs every dispatch on the thread that asks for it: that
// thread ran dispatches, but only its own, and nobody needs it to run theirs.
TEST_F(OperationLockTest, AThreadThatRanOnlyItsOwnDispatchesWaitsLikeAnyOther) {
  host.sameThread = true;
  std::atomic<int> step{0};
  std::atomic<uint32_t> outcome{99};
  std::thread cashier([&] {
    Operation("own");
    step = 1;
    while (step != 2) std::this_thread::yield();
    step = 3;
    outcome = TryOperation();
  });
  while (step != 1) std::this_thread::yield();
  {
    OperationLock::Guard guard(commands.RunLock);
    step = 2;
    while (step != 3) std::this_thread::yield();
    // Give a refusal the time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(outcome.load(), 99u) << "refused instead of waiting";
  }
  cashier.join();
  EXPECT_EQ(outcome.load(), 0u);
}

TEST_F(OperationLockTest, ALockedOutCallerWaitsAndThenRuns) {
  std::atomic<bool> secondRan{false};
  std::thread second;
  {
    OperationLock::Guard guard(commands.RunLock);
    second = std::thread([&] {
      OperationLock::Guard inner(commands.RunLock);
      secondRan = true;
    });
    commands.RunCommand(ocCancelCheck);
    EXPECT_FALSE(secondRan.load());
  }
  second.join();
  EXPECT_TRUE(secondRan.load());
}

}  // namespace
}  // namespace qel::test
