#pragma once
// The host's own thread. A POS host runs driver work on its main thread and
// issues operations from workers; HostPerform calls that arrive on another
// thread are queued here and run in order.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "qel/platform/task_queue.h"

namespace qel::host {

class HostThread {
 public:
  // Makes the calling thread the host thread (COM started on it), runs
  // `operations` on an operation thread and serves the queue until it ends.
  int Run(const std::function<int()>& operations);

  bool IsHostThread() const;
  // Queues a task for the host thread; false when no host thread serves.
  bool Post(std::function<void()> task);

 private:
  // A sale sends its next command within microseconds of the last answer:
  // looking for it a while saves a wake-up; a pause between operations
  // makes the host sleep at once next time.
  platform::TaskQueue queue_{std::chrono::microseconds(200)};
  std::atomic<std::thread::id> hostId_{};
  std::atomic<bool> serving_{false};
};

}  // namespace qel::host
