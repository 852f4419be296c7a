#pragma once
// CQELCriticalSection: a Windows mutex with detection of re-entry and of
// unbalanced release.
#include <atomic>
#include <exception>
#include <memory>

#include "qel/platform/sync.h"

namespace qel {

class CQELCriticalSection {
 public:
  CQELCriticalSection();                           // "[CLASSES]: no system sync object"
  virtual ~CQELCriticalSection() noexcept(false);  // "[CLASSES]: sync object in use"
  CQELCriticalSection(const CQELCriticalSection&) = delete;
  CQELCriticalSection& operator=(const CQELCriticalSection&) = delete;
  void Enter();  // EQELDeadlock on re-entry by the holder
  void Leave();  // EQELLivinglock without a matching Enter
  bool Held() const { return held_.load(std::memory_order_relaxed); }
  // Closes the mutex; raises when held. The destructor does it when nobody did.
  void Destroy();

 private:
  std::unique_ptr<platform::Mutex> mutex_;
  // Only the owner of the mutex writes it; atomic so that Held() may be asked from anywhere.
  std::atomic<bool> held_{false};
};

// Runs body between Enter and Leave. Leave runs on every way out; a failing
// Leave replaces the failure that was on its way.
template <typename Body>
void Locked(CQELCriticalSection& cs, Body&& body) {
  cs.Enter();
  try {
    body();
  } catch (...) {
    cs.Leave();
    throw;
  }
  cs.Leave();
}

// Scope form of Locked for code that cannot be a lambda. While an exception
// is unwinding, a failing Leave cannot replace it and is dropped.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CQELCriticalSection& cs);
  ~CriticalSectionLock() noexcept(false);
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CQELCriticalSection& cs_;
  int uncaught_;
};

}  // namespace qel
