#pragma once
// Serialises the operations of one component: they share the driver command
// members, so a second operation waits until the first has finished.
//
// Re-entry is refused rather than waited for or let through. The host may call
// back into the module from its own thread while that thread is running a
// dispatch (inside the dispatcher or a box it shows), and an operation may be
// waiting for exactly that thread to run its dispatch. Waiting there would
// deadlock; letting the call through would run a second command over the
// members of the first. So Acquire raises ErrorCode 0x16 (component busy) at
// once when the caller
//   - already holds the lock (an operation nested inside an operation),
//   - is running a dispatch of this component right now, or
//   - is a thread that serves dispatches for other threads (a dispatch ran on
//     it while another thread held the lock) and another thread holds the
//     lock now: the holder may need that thread for its next command, so it
//     must never block on the lock.
// Any other caller waits until the lock is free, also a thread that ran
// dispatches only for its own operations (a host that runs them on the
// calling thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qel {

class OperationLock {
 public:
  OperationLock() = default;
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;

  void Acquire();  // ErrorCode 0x16 on re-entry (above)
  void Release();
  bool HeldByCaller() const;

  // Held around a whole operation run.
  class Guard {
   public:
    explicit Guard(OperationLock& lock) : lock_(lock) { lock_.Acquire(); }
    ~Guard() { lock_.Release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    OperationLock& lock_;
  };

  // ---- told by the dispatcher: it runs on the calling thread ----
  // DispatchBegin's answer goes to the matching DispatchEnd.
  bool DispatchBegin();
  void DispatchEnd(bool noted);

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  bool held_ = false;
  // Written under the mutex; its own thread may read it without.
  std::atomic<uint64_t> owner_{0};
  uint64_t dispatchThread_ = 0;  // thread inside the dispatcher, 0 = none
  int dispatchDepth_ = 0;
  uint64_t servingThread_ = 0;   // last thread that ran a dispatch for another thread
};

}  // namespace qel
