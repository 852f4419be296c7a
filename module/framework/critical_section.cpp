#include "framework/critical_section.h"

#include <mutex>
#include <vector>

#include "framework/errors.h"

namespace qel {

namespace {
constexpr const char* kNoSyncObject = "[CLASSES]: no system sync object";
constexpr const char* kReleaseFailed = "[CLASSES]: sync object release failed";
constexpr const char* kInUse = "[CLASSES]: sync object in use";
// A held mutex is never closed under its owner: it is kept, reachable, for
// the rest of the process.
void KeepHeldMutex(std::unique_ptr<platform::Mutex> mutex) {
  static auto* guard = new std::mutex;
  static auto* kept = new std::vector<platform::Mutex*>;
  std::lock_guard<std::mutex> lock(*guard);
  kept->push_back(mutex.release());
}

}  // namespace

CQELCriticalSection::CQELCriticalSection() : mutex_(std::make_unique<platform::Mutex>()) {
  if (!mutex_->Valid()) throw Exception(kNoSyncObject);
}

CQELCriticalSection::~CQELCriticalSection() noexcept(false) {
  if (!mutex_) return;
  if (!Held()) {
    mutex_.reset();
    return;
  }
  KeepHeldMutex(std::move(mutex_));
  if (std::uncaught_exceptions() == 0) throw Exception(kInUse);
}

void CQELCriticalSection::Enter() {
  if (!mutex_) throw Exception(kNoSyncObject);
  // An abandoned mutex counts as acquired; Held is then still set and the
  // new owner is told about the deadlock below.
  if (mutex_->Wait() == platform::Mutex::WaitResult::Failed) throw Exception(kNoSyncObject);
  if (Held()) {
    // The holder came back: give back the ownership this wait added.
    mutex_->Release();
    throw EQELDeadlock();
  }
  held_.store(true, std::memory_order_relaxed);
}

void CQELCriticalSection::Leave() {
  if (!Held()) throw EQELLivinglock();
  held_.store(false, std::memory_order_relaxed);
  if (!mutex_ || !mutex_->Release()) throw Exception(kReleaseFailed);
}

void CQELCriticalSection::Destroy() {
  if (Held()) throw Exception(kInUse);
  mutex_.reset();
}

CriticalSectionLock::CriticalSectionLock(CQELCriticalSection& cs) : cs_(cs), uncaught_(std::uncaught_exceptions()) {
  cs_.Enter();
}

CriticalSectionLock::~CriticalSectionLock() noexcept(false) {
  if (std::uncaught_exceptions() > uncaught_) {
    try {
      cs_.Leave();
    } catch (...) {
    }
    return;
  }
  cs_.Leave();
}

}  // namespace qel
