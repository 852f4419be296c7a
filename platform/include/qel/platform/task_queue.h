#pragma once
// Tasks run in order by the one thread that serves them, as a host runs
// driver work on its own thread. The server looks for the next task a while
// before it sleeps (AdaptiveSpin), without the queue's lock, so that a
// sender's next command within microseconds costs no wake-up.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "qel/platform/sync.h"

namespace qel::platform {

class TaskQueue {
 public:
  explicit TaskQueue(std::chrono::microseconds spin) : spin_(spin) {}

  // The queue takes tasks from now on; it starts closed.
  void Open();
  // Takes no more tasks; Serve returns once those queued have run.
  void Close();
  // Queues a task; false when the queue is closed.
  bool Post(std::function<void()> task);
  // Runs the tasks on the calling thread until the queue is closed and empty.
  void Serve();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  // Tasks posted so far, looked at without the lock while the server spins.
  std::atomic<uint64_t> posted_{0};
  bool open_ = false;
  AdaptiveSpin spin_;
};

}  // namespace qel::platform
