/*
 * Turns the calling thread into a task server while a worker thread runs the operations. Run
 * starts the worker, then loops over the closures that Post queued, and returns the worker's
 * status once it has ended. One mutex guards the queue, the thread id and both flags.
 */
#include "host_thread.h"

#include "qel/platform/com.h"

namespace qel::host {

int HostThread::Run(const std::function<int()>& operations) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hostId_ = std::this_thread::get_id();
    serving_ = true;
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
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || operationsDone_; });
      // Leaves only on an empty queue, so tasks posted before the operations ended still run.
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  worker.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serving_ = false;
    hostId_ = {};
  }
  if (com) platform::ComUninitializeThread();
  return status;
}

bool HostThread::IsHostThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serving_ && hostId_ == std::this_thread::get_id();
}

bool HostThread::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once the operations are done, no loop would take the task.
  if (!serving_ || operationsDone_) return false;
  queue_.push_back(std::move(task));
  wake_.notify_all();
  return true;
}

}  // namespace qel::host
