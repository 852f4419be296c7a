/*
 * Turns the calling thread into the server of a task queue while a worker runs the operations and
 * closes the queue at their end.
 */
#include "host_thread.h"

#include <utility>

#include "qel/platform/com.h"

namespace qel::host {

int HostThread::Run(const std::function<int()>& operations) {
  hostId_.store(std::this_thread::get_id());
  serving_.store(true);
  queue_.Open();
  const bool com = platform::ComInitializeThread();
  int status = 1;
  std::thread worker([&] {
    try {
      status = operations();
    } catch (...) {
      // An exception leaving a std::thread would terminate the process; as status 1 it still
      // reaches Close.
      status = 1;
    }
    queue_.Close();
  });
  queue_.Serve();
  // After the join, reading the worker's status is no race.
  worker.join();
  serving_.store(false);
  hostId_.store({});
  if (com) platform::ComUninitializeThread();
  return status;
}

bool HostThread::IsHostThread() const { return serving_.load() && hostId_.load() == std::this_thread::get_id(); }

bool HostThread::Post(std::function<void()> task) { return queue_.Post(std::move(task)); }

}  // namespace qel::host
