#pragma once
// Two-thread figures depend on where the threads run: a hand-off between
// cores that share a cache costs a fraction of one between distant cores.
// A benchmark and its baseline therefore run on the same two processors:
// the caller on the first one the process may use, its partner on the
// second. Where the system offers no way to pin, the threads go unpinned.
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace qel::bench {

enum class Seat { kCaller = 0, kPartner = 1 };

// Pins the calling thread to its seat's processor; false when it cannot.
// The caller pins itself first, in main: threads started later inherit its
// one processor, so the processors allowed are read once, before that.
inline bool PinTo(Seat seat) {
#if defined(__linux__)
  static const cpu_set_t allowed = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
  }();
  if (CPU_COUNT(&allowed) < 2) return false;
  int wanted = static_cast<int>(seat);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || wanted-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
  }
  return false;
#else
  (void)seat;
  return false;
#endif
}

}  // namespace qel::bench
