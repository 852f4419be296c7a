#pragma once
// Local time and the clock every wait and pause goes through.
#include <cstdint>
#include <memory>
#include <string>

namespace qel::platform {

class Event;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Date-time as days since 30 December 1899, the time of day as the fraction.
double EncodeOleDateTime(const DateTimeParts& parts);
DateTimeParts DecodeOleDateTime(double value);
// "dd.mm.yyyy hh:mm:ss" — the system's date-and-time text of this product.
std::string FormatDateTime(double value);

// Local clock of the operating system.
double LocalNow();
bool SetLocalDateTime(double value);  // needs the right to set the system clock

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;                 // local date-time
  virtual uint64_t MonotonicMs() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

class RealClock final : public Clock {
 public:
  double Now() override;
  uint64_t MonotonicMs() override;
  void Sleep(uint32_t milliseconds) override;
};

// Time that moves only when told: Sleep advances it at once, Advance moves it
// from any thread; waits on it end when it passes their deadline.
class TestClock final : public Clock {
 public:
  explicit TestClock(double start = 46000.5);
  ~TestClock() override;
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  double Now() override;
  uint64_t MonotonicMs() override;
  void Sleep(uint32_t milliseconds) override;
  void Advance(uint64_t milliseconds);
  uint64_t SleptMs() const;  // total of Sleep calls
  // Deadline (on MonotonicMs) of a wait of the given length that starts now.
  // Time advanced before the wait and not yet used by an earlier wait counts
  // as already passed, so a test may advance first and then start the wait.
  uint64_t BeginWait(uint32_t milliseconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The clock the module uses; the real one unless a test installs another.
Clock& SystemClock();
void SetSystemClockForTesting(Clock* clock);  // nullptr restores the real one

}  // namespace qel::platform
