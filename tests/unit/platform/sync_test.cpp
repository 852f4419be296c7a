#include "qel/platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "qel/platform/task_queue.h"
#include "qel/platform/time.h"

namespace qel::platform {
namespace {

using WaitResult = Mutex::WaitResult;

TEST(Mutex, OwnerMayWaitAgainAndMustReleaseEachOwnership) {
  Mutex mutex;
  ASSERT_TRUE(mutex.Valid());
  ASSERT_EQ(mutex.Wait(), WaitResult::Acquired);
  ASSERT_EQ(mutex.Wait(), WaitResult::Acquired);  // the owner comes back in

  // Still owned after one release: another thread can neither release it nor get it.
  ASSERT_TRUE(mutex.Release());
  bool releasedByOther = true;
  std::thread([&] { releasedByOther = mutex.Release(); }).join();
  EXPECT_FALSE(releasedByOther);

  ASSERT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release());  // no ownership left

  WaitResult other = WaitResult::Failed;
  std::thread([&] {
    other = mutex.Wait();
    mutex.Release();
  }).join();
  EXPECT_EQ(other, WaitResult::Acquired);
}

TEST(Mutex, SecondThreadWaitsUntilTheOwnerReleases) {
  Mutex mutex;
  ASSERT_EQ(mutex.Wait(), WaitResult::Acquired);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    if (mutex.Wait() == WaitResult::Acquired) acquired = true;
    mutex.Release();
  });
  EXPECT_FALSE(acquired.load());
  mutex.Release();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST(Mutex, ThreadEndingWhileOwningLeavesItAbandoned) {
  Mutex mutex;
  std::thread([&] { ASSERT_EQ(mutex.Wait(), WaitResult::Acquired); }).join();

  // The next waiter gets it, told that the owner is gone, and it works normally after.
  ASSERT_EQ(mutex.Wait(), WaitResult::Abandoned);
  ASSERT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release());
  ASSERT_EQ(mutex.Wait(), WaitResult::Acquired);
  EXPECT_TRUE(mutex.Release());
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CriticalSection section;
  int shared = 0;
  section.Enter();
  section.Enter();
  std::thread other([&] {
    CriticalSectionGuard guard(section);
    shared = 2;
  });
  shared = 1;
  section.Leave();
  EXPECT_EQ(shared, 1);  // the other thread is still kept out
  section.Leave();
  other.join();
  EXPECT_EQ(shared, 2);
}

TEST(Event, IsManualResetAndStartsClear) {
  Event event;
  ASSERT_TRUE(event.Valid());
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitReal(0));
  event.Set();
  EXPECT_TRUE(event.WaitReal(0));
  EXPECT_TRUE(event.WaitReal(kWaitInfinite));  // stays set for every waiter
  RealClock real;
  EXPECT_TRUE(event.Wait(100000, real));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitReal(0));
}

TEST(Event, SetWakesEverySleeperAndLosesNoWakeUp) {
  // Several threads asleep without a time limit all wake on one set.
  Event go;
  std::atomic<int> woken{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 4; ++i) sleepers.emplace_back([&] { woken += go.WaitReal(kWaitInfinite) ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  go.Set();
  for (std::thread& t : sleepers) t.join();
  EXPECT_EQ(woken.load(), 4);

  // Two threads hand a turn back and forth, each resetting its event before
  // it answers: a set that slipped past a waiter would leave it asleep.
  Event ping, pong;
  constexpr int kRounds = 20000;
  std::atomic<int> missed{0};
  std::thread answerer([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!ping.WaitReal(10000)) ++missed;
      ping.Reset();
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    if (!pong.WaitReal(10000)) ++missed;
    pong.Reset();
  }
  answerer.join();
  EXPECT_EQ(missed.load(), 0);
}

// Spinning pays only while answers come within the window: after a run of
// late ones a wait looks once and sleeps, but for a probe now and then; an
// answer in time brings spinning back.
TEST(AdaptiveSpin, SpinsOnlyWhileRecentAnswersCameWithinTheWindow) {
  using Clock = AdaptiveSpin::Clock;
  AdaptiveSpin spin(std::chrono::microseconds(200));
  int looks = 0;
  auto never = [&] { return ++looks, false; };
  auto waitOnce = [&] {  // looks of one wait that ends with a slow answer
    looks = 0;
    const Clock::time_point begun = Clock::now();
    EXPECT_FALSE(spin.Spin(begun, never));
    spin.Answered(begun - std::chrono::milliseconds(20));  // a slow printer
    return looks;
  };
  for (uint32_t n = 1; n <= AdaptiveSpin::kSlowAnswers; ++n) EXPECT_GT(waitOnce(), 1) << "still spins at wait " << n;
  int spun = 0, once = 0;
  for (uint32_t n = 0; n < 2 * AdaptiveSpin::kProbeEvery; ++n) ++(waitOnce() == 1 ? once : spun);
  EXPECT_EQ(spun, 2) << "a probe every " << AdaptiveSpin::kProbeEvery << " waits";
  EXPECT_EQ(once, static_cast<int>(2 * AdaptiveSpin::kProbeEvery) - 2);

  spin.Answered(Clock::now());  // an answer within the window
  looks = 0;
  bool soon = false;
  EXPECT_TRUE(spin.Spin(Clock::now(), [&] { return ++looks == 3; }, &soon));
  EXPECT_EQ(looks, 3);
  EXPECT_TRUE(soon) << "found within the paused looks";
  looks = 0;
  EXPECT_TRUE(spin.Spin(Clock::now(), [&] { return ++looks == static_cast<int>(AdaptiveSpin::kPausedLooks) + 1; }, &soon));
  EXPECT_FALSE(soon) << "found after the paused looks";
  EXPECT_FALSE(spin.Spin(Clock::now(), never, &soon));
  EXPECT_FALSE(soon);

  // An answer found within the paused looks, told without a clock, does the same.
  for (uint32_t n = 0; n < AdaptiveSpin::kSlowAnswers; ++n) spin.Answered(Clock::now() - std::chrono::milliseconds(20));
  ASSERT_FALSE(spin.Spinning());
  spin.AnsweredInTime();
  EXPECT_TRUE(spin.Spinning());
}

// Waits on a test clock must never cost their length in real time.
class EventOnTestClock : public ::testing::Test {
 protected:
  static constexpr uint32_t kLongWaitMs = 100000;
  static constexpr auto kRealBound = std::chrono::seconds(20);

  void TearDown() override {
    EXPECT_LT(std::chrono::steady_clock::now() - started_, kRealBound);
  }

  Event event_;
  TestClock clock_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

TEST_F(EventOnTestClock, WaitEndsWhenAnotherThreadAdvancesPastTheDeadline) {
  std::atomic<bool> done{false};
  std::thread advancer([&] {
    while (!done) {
      clock_.Advance(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const bool signalled = event_.Wait(kLongWaitMs, clock_);
  const uint64_t after = clock_.MonotonicMs();
  done = true;
  advancer.join();
  EXPECT_FALSE(signalled);
  // It did not end early on the test clock. Time the other thread advanced
  // before the wait began counts as passed already, so the deadline is
  // measured from the clock's start, not from a reading taken before the wait.
  EXPECT_GE(after, kLongWaitMs);
  EXPECT_EQ(clock_.SleptMs(), 0u);
}

TEST_F(EventOnTestClock, TimeAdvancedBeforeTheWaitCounts) {
  clock_.Advance(kLongWaitMs);
  EXPECT_FALSE(event_.Wait(kLongWaitMs, clock_));
  // A wait of zero looks once and ends.
  EXPECT_FALSE(event_.Wait(0, clock_));
}

TEST_F(EventOnTestClock, SetWakesTheWaiterWithoutAdvancingTime) {
  std::thread setter([&] { event_.Set(); });
  EXPECT_TRUE(event_.Wait(kLongWaitMs, clock_));
  setter.join();
  EXPECT_EQ(clock_.MonotonicMs(), 0u);
}

TEST_F(EventOnTestClock, SleepOnAnotherThreadAlsoMovesTime) {
  std::thread sleeper([&] {
    for (int i = 0; i < 100; ++i) {
      clock_.Sleep(2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_FALSE(event_.Wait(kLongWaitMs / 2, clock_));
  sleeper.join();
  EXPECT_EQ(clock_.SleptMs(), 200000u);
}

TEST(CurrentThreadId, DiffersBetweenThreads) {
  const uint64_t mine = CurrentThreadId();
  uint64_t other = mine;
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_EQ(CurrentThreadId(), mine);
  EXPECT_NE(other, mine);
}

// A closed queue takes nothing; an open one runs its tasks in order on the
// serving thread, also those queued before it began, and Serve ends once the
// queue is closed and what it held has run.
TEST(TaskQueue, RunsTasksInOrderOnItsServerUntilClosedAndDrained) {
  TaskQueue queue(std::chrono::microseconds(50));
  EXPECT_FALSE(queue.Post([] {}));
  queue.Open();
  std::vector<int> ran;
  std::thread::id server;
  ASSERT_TRUE(queue.Post([&] { ran.push_back(1); }));
  std::thread serving([&] {
    server = std::this_thread::get_id();
    queue.Serve();
  });
  std::thread sender([&] {
    for (int n = 2; n <= 200; ++n) {
      queue.Post([&ran, &server, n] {
        EXPECT_EQ(std::this_thread::get_id(), server);
        ran.push_back(n);
      });
    }
    queue.Post([&] { queue.Close(); });
  });
  sender.join();
  serving.join();
  EXPECT_FALSE(queue.Post([] {}));
  ASSERT_EQ(ran.size(), 200u);
  for (int n = 1; n <= 200; ++n) EXPECT_EQ(ran[static_cast<size_t>(n - 1)], n);
}

}  // namespace
}  // namespace qel::platform
