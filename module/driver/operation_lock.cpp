/*
 * A mutex guards the holder, the dispatch thread with its nesting depth, and the serving thread.
 * Acquire judges them afresh after each wake-up, while DispatchBegin and DispatchEnd update them.
 * The mutex covers only this bookkeeping, so a dispatch can register itself while an operation
 * holds the lock.
 */
#include "driver/operation_lock.h"

#include "framework/errors.h"
#include "qel/platform/sync.h"

namespace qel {

void OperationLock::Acquire() {
  const uint64_t self = platform::CurrentThreadId();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (held_ && owner_ == self) throw ErrorCode{err::kBusy};
    if (dispatchDepth_ > 0 && dispatchThread_ == self) throw ErrorCode{err::kBusy};
    if (!held_) {
      held_ = true;
      owner_ = self;
      return;
    }
    // DispatchEnd leaves this mark set, so the thread is also refused between two commands of the
    // holder.
    if (servingThread_ == self) throw ErrorCode{err::kBusy};
    freed_.wait(lock);
  }
}

void OperationLock::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_ || owner_ != platform::CurrentThreadId()) return;
    held_ = false;
    owner_ = 0;
  }
  freed_.notify_all();
}

bool OperationLock::HeldByCaller() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ && owner_ == platform::CurrentThreadId();
}

void OperationLock::DispatchBegin() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t self = platform::CurrentThreadId();
    if (dispatchDepth_ == 0) dispatchThread_ = self;
    if (dispatchThread_ == self) ++dispatchDepth_;
    if (held_ && owner_ != self) servingThread_ = self;
  }
}

void OperationLock::DispatchEnd() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dispatchDepth_ > 0 && dispatchThread_ == platform::CurrentThreadId() && --dispatchDepth_ == 0)
    dispatchThread_ = 0;
}

}  // namespace qel
