/*
 * Gives spinning code a pause instruction on x86, and lets Event::Wait time out by a test's clock
 * instead of real time.
 */
#include "qel/platform/sync.h"

#include "qel/platform/time.h"

namespace qel::platform {
namespace {
// Real time between two looks at a test clock.
constexpr uint32_t kTestClockSliceMs = 2;
}  // namespace

#if defined(__i386__) || defined(__x86_64__)
void CpuRelax() { __builtin_ia32_pause(); }
#else
void CpuRelax() {}
#endif

bool Event::Wait(uint32_t milliseconds, Clock& clock) {
  if (IsSet()) return true;
  auto* test = dynamic_cast<TestClock*>(&clock);
  if (!test) return WaitReal(milliseconds);
  if (milliseconds == kWaitInfinite) return WaitReal(kWaitInfinite);
  const uint64_t deadline = test->BeginWait(milliseconds);
  for (;;) {
    // Looked at before the deadline, so an event already set wins even when the test clock has
    // reached its end.
    if (IsSet()) return true;
    if (test->MonotonicMs() >= deadline) return false;
    if (WaitReal(kTestClockSliceMs)) return true;
  }
}

}  // namespace qel::platform
