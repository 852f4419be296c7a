#pragma once
// Locks and events with Windows semantics on every OS.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace qel::platform {

class Clock;

// Wait without a time limit (INFINITE on Windows).
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// A mutex its owner may wait on again (the wait succeeds and adds one
// ownership), with abandoned-owner detection where the OS has it.
class Mutex {
 public:
  enum class WaitResult { Acquired, Abandoned, Failed };
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  bool Valid() const;       // false when the OS could not create it
  WaitResult Wait();        // no time limit
  bool Release();           // false when the caller does not own it
 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Manual-reset event, created not signalled. Its state is a flag beside the
// object: set, reset and a look at it take no lock and no system call; the
// system's objects behind it only put waiters to sleep.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool Valid() const;
  void Set();
  void Reset();
  bool IsSet() const;
  // Real-time wait; true when signalled.
  bool WaitReal(uint32_t milliseconds);
  // Wait measured on the given clock (a test clock's wait costs no real time
  // once the clock has been advanced past the deadline).
  bool Wait(uint32_t milliseconds, Clock& clock);
 private:
  std::atomic<bool> set_{false};
  // Waiters about to sleep: a set wakes sleepers only when there are some.
  std::atomic<uint32_t> waiters_{0};
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Recursive critical section, as the Windows one.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter();
  void Leave();
 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionGuard() { cs_.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
 private:
  CriticalSection& cs_;
};

// Identifier of the calling thread, comparable between threads.
uint64_t CurrentThreadId();

// Tells the processor that the caller spins (a pause), and nothing else.
void CpuRelax();

// Spinning for an answer before sleeping, only while it pays: while the
// recent answers came within the window, Spin looks for one until the window
// ends; after kSlowAnswers answers in a row came later, the caller sleeps at
// once, spinning only every kProbeEvery-th wait to see whether answers come
// in time again (one that does brings spinning back). A busy machine that
// delays one answer does not stop the spinning; a slow printer costs a spin
// every kProbeEvery commands. Threads may share one.
class alignas(64) AdaptiveSpin {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kSlowAnswers = 8;
  static constexpr uint32_t kProbeEvery = 16;
  static constexpr unsigned kPausedLooks = 256;
  explicit AdaptiveSpin(std::chrono::microseconds window) : window_(window) {}

  // From `begun`, the start of the wait: spins while `ready` is false, up to
  // the end of the window, when spinning has paid of late. True when `ready`
  // came true; then *soon, if given, tells whether it did within the first
  // kPausedLooks looks, which is in time whatever a clock would say.
  template <typename Ready>
  bool Spin(Clock::time_point begun, Ready&& ready, bool* soon = nullptr) {
    const uint32_t wait = waits_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!Spinning() && wait % kProbeEvery != 0) {
      const bool answered = ready();
      if (soon) *soon = answered;
      return answered;
    }
    const Clock::time_point until = begun + window_;
    // A few looks with a processor pause catch a partner on another core;
    // after them each look gives the processor away first, so that a
    // partner waiting for it (a busy machine) runs.
    for (unsigned n = 1;; ++n) {
      if (ready()) {
        if (soon) *soon = n < kPausedLooks;
        return true;
      }
      if (n < kPausedLooks) {
        CpuRelax();
        continue;
      }
      std::this_thread::yield();
      if (Clock::now() >= until) {
        if (soon) *soon = false;
        return ready();
      }
    }
  }
  // The answer is there (after the spin or the sleep) for the wait begun then.
  void Answered(Clock::time_point begun) {
    const uint32_t slow = Clock::now() - begun <= window_ ? 0 : slowInARow_.load(std::memory_order_relaxed) + 1;
    slowInARow_.store(slow < kSlowAnswers ? slow : kSlowAnswers, std::memory_order_relaxed);
  }
  // The same for an answer Spin found soon: no clock to read, which would
  // only delay the caller.
  void AnsweredInTime() {
    if (slowInARow_.load(std::memory_order_relaxed) != 0) slowInARow_.store(0, std::memory_order_relaxed);
  }
  bool Spinning() const { return slowInARow_.load(std::memory_order_relaxed) < kSlowAnswers; }

 private:
  const std::chrono::microseconds window_;
  std::atomic<uint32_t> slowInARow_{0};
  std::atomic<uint32_t> waits_{0};
};

}  // namespace qel::platform
