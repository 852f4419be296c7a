#include "qel/platform/sync.h"

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace qel::platform {

// A recursive robust pthread mutex: the owner may lock it again, others may
// not unlock it, and the death of the owning thread is reported to the next
// locker (EOWNERDEAD), as WAIT_ABANDONED on Windows.
struct Mutex::Impl {
  pthread_mutex_t mutex;
  bool valid = false;
  // Kept beside the mutex so that a release by a thread that does not own
  // it is refused without asking pthreads to unlock someone else's mutex.
  std::atomic<uint64_t> owner{0};
  uint32_t count = 0;  // touched only by the owner
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  const bool configured = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                          pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
  impl_->valid = configured && pthread_mutex_init(&impl_->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() {
  if (impl_->valid) pthread_mutex_destroy(&impl_->mutex);
}

bool Mutex::Valid() const { return impl_->valid; }

Mutex::WaitResult Mutex::Wait() {
  if (!impl_->valid) return WaitResult::Failed;
  const int rc = pthread_mutex_lock(&impl_->mutex);
  if (rc == 0) {
    impl_->owner.store(CurrentThreadId());
    ++impl_->count;
    return WaitResult::Acquired;
  }
  if (rc == EOWNERDEAD) {
    // We own it now, once; make it usable again, as Windows does.
    pthread_mutex_consistent(&impl_->mutex);
    impl_->owner.store(CurrentThreadId());
    impl_->count = 1;
    return WaitResult::Abandoned;
  }
  return WaitResult::Failed;
}

bool Mutex::Release() {
  if (!impl_->valid || impl_->owner.load() != CurrentThreadId()) return false;
  if (--impl_->count == 0) impl_->owner.store(0);
  return pthread_mutex_unlock(&impl_->mutex) == 0;
}

// The flag is the event's state: set, reset and a look at it take no lock.
// The mutex and condition only put waiters to sleep; a set wakes them only
// when one has said that it waits. The waiter counts itself before it looks
// at the flag and the setter sets the flag before it looks at the count (both
// sequentially consistent), so one of them always sees the other.
struct Event::Impl {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool valid = false;
};

Event::Event() : impl_(std::make_unique<Impl>()) {
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) return;
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  const bool cond = pthread_cond_init(&impl_->cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  if (!cond) return;
  if (pthread_mutex_init(&impl_->mutex, nullptr) != 0) {
    pthread_cond_destroy(&impl_->cond);
    return;
  }
  impl_->valid = true;
}

Event::~Event() {
  if (!impl_->valid) return;
  pthread_cond_destroy(&impl_->cond);
  pthread_mutex_destroy(&impl_->mutex);
}

bool Event::Valid() const { return impl_->valid; }

void Event::Set() {
  if (!impl_->valid || set_.exchange(true)) return;
  if (waiters_.load() == 0) return;
  pthread_mutex_lock(&impl_->mutex);
  pthread_cond_broadcast(&impl_->cond);
  pthread_mutex_unlock(&impl_->mutex);
}

// An event whose objects could not be made is never set.
void Event::Reset() { set_.store(false, std::memory_order_release); }

bool Event::IsSet() const { return set_.load(std::memory_order_acquire); }

bool Event::WaitReal(uint32_t milliseconds) {
  if (set_.load(std::memory_order_acquire)) return true;
  if (milliseconds == 0 || !impl_->valid) return false;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&impl_->mutex);
  waiters_.fetch_add(1);
  while (!set_.load()) {
    const int rc = milliseconds == kWaitInfinite ? pthread_cond_wait(&impl_->cond, &impl_->mutex)
                                                 : pthread_cond_timedwait(&impl_->cond, &impl_->mutex, &deadline);
    if (rc == ETIMEDOUT) break;
  }
  waiters_.fetch_sub(1);
  const bool set = set_.load();
  pthread_mutex_unlock(&impl_->mutex);
  return set;
}

struct CriticalSection::Impl {
  std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { impl_->mutex.lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

namespace {
// The system's thread id, asked once per thread; a forked child's only thread
// asks again.
thread_local uint64_t cachedThreadId = 0;
void ForgetThreadId() { cachedThreadId = 0; }
}  // namespace

uint64_t CurrentThreadId() {
  if (cachedThreadId == 0) {
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, &ForgetThreadId) == 0;
    (void)forkHandled;
    cachedThreadId = static_cast<uint64_t>(syscall(SYS_gettid));
  }
  return cachedThreadId;
}

}  // namespace qel::platform
