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
    queued_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_one();
  return true;
}

void TaskQueue::Serve() {
  for (;;) {
    const auto begun = AdaptiveSpin::Clock::now();
    spin_.Spin(begun, [this] { return queued_.load(std::memory_order_acquire) != 0; });
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !open_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
    }
    spin_.Answered(begun);
    task();
  }
}

}  // namespace qel::platform
