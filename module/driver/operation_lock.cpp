#include "driver/operation_lock.h"

#include "framework/errors.h"
#include "qel/platform/sync.h"

namespace qel {

void OperationLock::Acquire() {
  const uint64_t self = platform::CurrentThreadId();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (held_ && owner_.load(std::memory_order_relaxed) == self) throw ErrorCode{err::kBusy};
    if (dispatchDepth_ > 0 && dispatchThread_ == self) throw ErrorCode{err::kBusy};
    if (!held_) {
      held_ = true;
      owner_.store(self, std::memory_order_relaxed);
      return;
    }
    if (servingThread_ == self) throw ErrorCode{err::kBusy};
    freed_.wait(lock);
  }
}

void OperationLock::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_ || owner_.load(std::memory_order_relaxed) != platform::CurrentThreadId()) return;
    held_ = false;
    owner_.store(0, std::memory_order_relaxed);
  }
  freed_.notify_all();
}

bool OperationLock::HeldByCaller() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ && owner_.load(std::memory_order_relaxed) == platform::CurrentThreadId();
}

bool OperationLock::DispatchBegin() {
  const uint64_t self = platform::CurrentThreadId();
  // The holder running its own command (a host that runs dispatches on the
  // calling thread): the lock already refuses every re-entry of this thread,
  // and only this thread could change that meanwhile. Nothing to note.
  if (owner_.load(std::memory_order_relaxed) == self) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (dispatchDepth_ == 0) dispatchThread_ = self;
  if (dispatchThread_ == self) ++dispatchDepth_;
  if (held_ && owner_.load(std::memory_order_relaxed) != self) servingThread_ = self;
  return true;
}

void OperationLock::DispatchEnd(bool noted) {
  if (!noted) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (dispatchDepth_ > 0 && dispatchThread_ == platform::CurrentThreadId() && --dispatchDepth_ == 0)
    dispatchThread_ = 0;
}

}  // namespace qel
