#include "host_thread.h"

#include "qel/platform/com.h"

namespace qel::host {

int HostThread::Run(const std::function<int()>& operations) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hostId_.store(std::this_thread::get_id());
    serving_.store(true);
    operationsDone_ = false;
  }
  const bool com = platform::ComInitializeThread();
  int status = 1;
  std::thread worker([&] {
    try {
      status = operations();
    } catch (...) {
      status = 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    operationsDone_ = true;
    wake_.notify_all();
  });
  for (;;) {
    const auto begun = platform::AdaptiveSpin::Clock::now();
    spin_.Spin(begun, [this] { return queued_.load(std::memory_order_acquire) != 0; });
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || operationsDone_; });
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
    }
    spin_.Answered(begun);
    task();
  }
  worker.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serving_.store(false);
    hostId_.store({});
  }
  if (com) platform::ComUninitializeThread();
  return status;
}

bool HostThread::IsHostThread() const { return serving_.load() && hostId_.load() == std::this_thread::get_id(); }

bool HostThread::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!serving_.load() || operationsDone_) return false;
    queue_.push_back(std::move(task));
    queued_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_one();
  return true;
}

}  // namespace qel::host
