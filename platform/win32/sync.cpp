#include "qel/platform/sync.h"

#include <windows.h>

#include <atomic>

namespace qel::platform {

struct Mutex::Impl {
  HANDLE handle = nullptr;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) { impl_->handle = CreateMutexA(nullptr, FALSE, nullptr); }

Mutex::~Mutex() {
  if (impl_->handle) CloseHandle(impl_->handle);
}

bool Mutex::Valid() const { return impl_->handle != nullptr; }

Mutex::WaitResult Mutex::Wait() {
  if (!impl_->handle) return WaitResult::Failed;
  switch (WaitForSingleObject(impl_->handle, INFINITE)) {
    case WAIT_OBJECT_0: return WaitResult::Acquired;
    // The previous owner's thread ended without releasing. The caller does own the mutex now and
    // must release it, but the data it guards may be half changed.
    case WAIT_ABANDONED: return WaitResult::Abandoned;
    default: return WaitResult::Failed;
  }
}

bool Mutex::Release() { return impl_->handle && ReleaseMutex(impl_->handle) != 0; }

// As on POSIX: the flag is the event's state, so that set, reset and a look
// at it are no kernel calls; a slim lock and a condition variable only put
// waiters to sleep, and a set wakes them only when one has said that it
// waits (the count before the look at the flag, the flag before the look at
// the count, both sequentially consistent).
struct Event::Impl {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
};

Event::Event() : impl_(std::make_unique<Impl>()) {}

Event::~Event() = default;

bool Event::Valid() const { return true; }

void Event::Set() {
  if (set_.exchange(true) || waiters_.load() == 0) return;
  AcquireSRWLockExclusive(&impl_->lock);
  WakeAllConditionVariable(&impl_->wake);
  ReleaseSRWLockExclusive(&impl_->lock);
}

void Event::Reset() { set_.store(false, std::memory_order_release); }

bool Event::IsSet() const { return set_.load(std::memory_order_acquire); }

bool Event::WaitReal(uint32_t milliseconds) {
  if (set_.load(std::memory_order_acquire)) return true;
  if (milliseconds == 0) return false;
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  AcquireSRWLockExclusive(&impl_->lock);
  waiters_.fetch_add(1);
  while (!set_.load()) {
    DWORD slice = INFINITE;
    if (milliseconds != kWaitInfinite) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      slice = static_cast<DWORD>(deadline - now);
    }
    SleepConditionVariableSRW(&impl_->wake, &impl_->lock, slice, 0);
  }
  waiters_.fetch_sub(1);
  const bool set = set_.load();
  ReleaseSRWLockExclusive(&impl_->lock);
  return set;
}

struct CriticalSection::Impl {
  CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) { InitializeCriticalSection(&impl_->section); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(&impl_->section); }
void CriticalSection::Enter() { EnterCriticalSection(&impl_->section); }
void CriticalSection::Leave() { LeaveCriticalSection(&impl_->section); }

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace qel::platform
