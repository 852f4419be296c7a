#pragma once
// Locks and events with Windows semantics on every OS.
#include <cstdint>
#include <memory>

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

// Manual-reset event, created not signalled.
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

}  // namespace qel::platform
