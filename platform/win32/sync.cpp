/*
 * Implements the mutex, event and critical section on Windows objects held in a private Impl.
 * Mutex and Event keep a null handle when creation fails, and their methods then report failure or
 * do nothing, so callers can ask Valid first.
 */
#include "qel/platform/sync.h"

#include <windows.h>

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

struct Event::Impl {
  HANDLE handle = nullptr;
};

// Manual reset and initially unset: once set, it stays so for all waiters until Reset.
Event::Event() : impl_(std::make_unique<Impl>()) { impl_->handle = CreateEventA(nullptr, TRUE, FALSE, nullptr); }

Event::~Event() {
  if (impl_->handle) CloseHandle(impl_->handle);
}

bool Event::Valid() const { return impl_->handle != nullptr; }

void Event::Set() {
  if (impl_->handle) SetEvent(impl_->handle);
}

void Event::Reset() {
  if (impl_->handle) ResetEvent(impl_->handle);
}

// A zero timeout polls without blocking, and with manual reset the poll does not consume the
// signal.
bool Event::IsSet() const { return impl_->handle && WaitForSingleObject(impl_->handle, 0) == WAIT_OBJECT_0; }

bool Event::WaitReal(uint32_t milliseconds) {
  return impl_->handle && WaitForSingleObject(impl_->handle, milliseconds) == WAIT_OBJECT_0;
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
