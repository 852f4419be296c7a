#include "qel/platform/task_queue.h"

#include <utility>

namespace qel::platform {

void TaskQueue::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
}

void TaskQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  wake_.notify_all();
}

bool TaskQueue::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    queue_.push_back(std::move(task));
  }
  // Counted once the lock is free again: a spinning server that sees the
  // count would otherwise find the lock still held and go to sleep on it.
  posted_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
  return true;
}

void TaskQueue::Serve() {
  // Tasks taken so far; more were posted when the count differs.
  uint64_t taken = 0;
  for (;;) {
    const auto begun = AdaptiveSpin::Clock::now();
    spin_.Spin(begun, [this, &taken] { return posted_.load(std::memory_order_acquire) != taken; });
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !open_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      ++taken;
    }
    spin_.Answered(begun);
    task();
  }
}

}  // namespace qel::platform
