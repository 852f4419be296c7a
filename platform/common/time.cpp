/*
 * Converts between calendar dates and OLE day numbers, and provides the real clock and a test
 * clock whose time moves only by calls. Dates go through a count of days since 1970, shifted to
 * the OLE epoch, with the time of day as a fraction. The test clock keeps its state under a mutex,
 * so one thread may advance it while another waits. SystemClock returns the installed test clock
 * or else the real one.
 */
#include "qel/platform/time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qel::platform {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, which puts the leap day last: January and February belong to the year
  // before.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays in 0..399. An era is 400 years, or 146097
  // days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year from 1 March. For 1970-01-01 this is 306; with yoe 369, doe is 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days, so that the last day of a 4, 100 or 400 year cycle
  // does not spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so they get it back here.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day 0 of OLE dates, 25569 days before 1970-01-01, so the value is -25569.
const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeOleDateTime(const DateTimeParts& p) {
  const int64_t days = DaysFromCivil(p.year, p.month, p.day) - kOleEpochDays;
  const int64_t ms = ((static_cast<int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  // The time is added to the day number: 1899-12-31 06:00 gives 1 + 0.25 = 1.25.
  return static_cast<double>(days) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

DateTimeParts DecodeOleDateTime(double value) {
  // Rounded to the millisecond, so that 0.5 - 1e-12 is still noon.
  const int64_t total = std::llround(value * static_cast<double>(kMsPerDay));
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  // Division truncates toward zero, so a negative remainder borrows a day; ms then lies in
  // 0..86399999.
  if (ms < 0) ms += kMsPerDay, --days;
  DateTimeParts p;
  CivilFromDays(days + kOleEpochDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  const int64_t seconds = ms / 1000;
  p.second = static_cast<int>(seconds % 60);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.hour = static_cast<int>(seconds / 3600);
  return p;
}

std::string FormatDateTime(double value) {
  const DateTimeParts p = DecodeOleDateTime(value);
  char text[64];
  // Milliseconds are dropped, not rounded: 1.25 gives 31.12.1899 06:00:00.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                p.second);
  return text;
}

double RealClock::Now() { return LocalNow(); }

uint64_t RealClock::MonotonicMs() {
  using namespace std::chrono;
  // steady_clock does not jump when the wall clock is set, so differences are usable for timeouts.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

struct TestClock::State {
  mutable std::mutex mutex;
  double start = 0;
  uint64_t now = 0;       // ms since start
  uint64_t slept = 0;     // total of Sleep
  uint64_t unwaited = 0;  // advanced but not yet used by a wait
};

TestClock::TestClock(double start) : state_(std::make_unique<State>()) { state_->start = start; }
TestClock::~TestClock() = default;

double TestClock::Now() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->start + static_cast<double>(state_->now) / static_cast<double>(kMsPerDay);
}

uint64_t TestClock::MonotonicMs() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->now;
}

void TestClock::Sleep(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Returns at once. Slept time is not added to unwaited, so unlike Advance it does not shorten a
  // later wait.
  state_->now += milliseconds;
  state_->slept += milliseconds;
}

void TestClock::Advance(uint64_t milliseconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->now += milliseconds;
  state_->unwaited += milliseconds;
}

uint64_t TestClock::SleptMs() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->slept;
}

// Returns the deadline for Event::Wait and credits time advanced before the wait began. After
// Advance(500) from 0, a wait of 200 is due at 500 - 200 + 200 = 500, that is at once, and leaves
// 300. A next wait of 400 uses those and is due at 500 - 300 + 400 = 600.
uint64_t TestClock::BeginWait(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const uint64_t used = state_->unwaited < milliseconds ? state_->unwaited : milliseconds;
  state_->unwaited -= used;
  return state_->now - used + milliseconds;
}

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_systemClock{nullptr};
}  // namespace

Clock& SystemClock() {
  // The acquire pairs with the release store below, so a thread that sees the test clock also sees
  // it fully built.
  Clock* clock = g_systemClock.load(std::memory_order_acquire);
  return clock ? *clock : g_realClock;
}

// The clock is not owned: it must outlive its use, and null brings the real clock back.
void SetSystemClockForTesting(Clock* clock) { g_systemClock.store(clock, std::memory_order_release); }

}  // namespace qel::platform
