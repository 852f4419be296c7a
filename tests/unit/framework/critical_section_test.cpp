/*
 * Checks how CQELCriticalSection treats misuse and lost owners: entering again or leaving unheld
 * throws an Exception with a fixed text instead of hanging. MessageOf turns that exception into
 * its text for comparison. Held reports whether the lock is taken, and Locked runs a body between
 * Enter and Leave.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "framework/critical_section.h"
#include "framework/errors.h"

namespace qel {
namespace {

// An empty result means that nothing was thrown. Other exception types pass through and fail the
// test.
std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(CriticalSection, HolderEnteringAgainGetsDeadlockAndKeepsTheLock) {
  CQELCriticalSection cs;
  cs.Enter();
  EXPECT_EQ(MessageOf([&] { cs.Enter(); }), "[CLASSES]: deadlock !!!");
  EXPECT_TRUE(cs.Held());
  // The failed wait gave its ownership back: one Leave frees the lock for another thread.
  cs.Leave();
  bool entered = false;
  std::thread other([&] {
    cs.Enter();
    entered = true;
    cs.Leave();
  });
  other.join();
  EXPECT_TRUE(entered);
}

TEST(CriticalSection, MisuseMessages) {
  CQELCriticalSection cs;
  EXPECT_EQ(MessageOf([&] { cs.Leave(); }), "[CLASSES]: livinglock !!!");
  cs.Enter();
  EXPECT_EQ(MessageOf([&] { cs.Destroy(); }), "[CLASSES]: sync object in use");
  cs.Leave();
  EXPECT_NO_THROW(cs.Destroy());
}

TEST(CriticalSection, LockedLeavesOnEveryWayOut) {
  CQELCriticalSection cs;
  EXPECT_THROW(Locked(cs, [] { throw ErrorCode{5}; }), ErrorCode);
  EXPECT_FALSE(cs.Held());
  Locked(cs, [&] { EXPECT_TRUE(cs.Held()); });
  EXPECT_FALSE(cs.Held());
}

TEST(CriticalSection, OwnerThreadEndingWithoutLeaveMakesEveryLaterEnterADeadlock) {
  CQELCriticalSection cs;
  // The thread ends while it owns the lock, which leaves the mutex abandoned for the main thread.
  std::thread([&] { cs.Enter(); }).join();
  EXPECT_EQ(MessageOf([&] { cs.Enter(); }), "[CLASSES]: deadlock !!!");
  EXPECT_EQ(MessageOf([&] { cs.Enter(); }), "[CLASSES]: deadlock !!!");
  // The flag clears, but the mutex is nobody's to release any more.
  EXPECT_THROW(cs.Leave(), Exception);
  EXPECT_FALSE(cs.Held());
}

}  // namespace
}  // namespace qel
