/*
 * Reads and sets the system's real-time clock as OLE date values in local time, going through
 * DateTimeParts both ways.
 */
#include "qel/platform/time.h"

#include <time.h>

namespace qel::platform {

double LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  DateTimeParts p;
  // tm counts years from 1900 and months from zero, so 2024 arrives as 124 and March as 2.
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = local.tm_sec;
  p.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return EncodeOleDateTime(p);
}

bool SetLocalDateTime(double value) {
  const DateTimeParts p = DecodeOleDateTime(value);
  tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // A negative flag makes mktime work out daylight saving itself; zero would set summer times an
  // hour off.
  local.tm_isdst = -1;
  const time_t utc = mktime(&local);
  if (utc == static_cast<time_t>(-1)) return false;
  timespec ts{};
  ts.tv_sec = utc;
  ts.tv_nsec = static_cast<long>(p.millisecond) * 1000000L;
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace qel::platform
