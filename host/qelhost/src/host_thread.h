#pragma once
// The host's own thread. A POS host runs driver work on its main thread and
// issues operations from workers; HostPerform calls that arrive on another
// thread are queued here and run in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::thread::id hostId_{};
  bool serving_ = false;
  bool operationsDone_ = false;
};

}  // namespace qel::host
