#include "qel/platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace qel::platform
