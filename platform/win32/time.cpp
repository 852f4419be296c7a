/*
 * Reads and sets the Windows clock as OLE date values in local time, with DateTimeParts as the
 * step between both forms.
 */
#include "qel/platform/time.h"

#include <windows.h>

namespace qel::platform {

double LocalNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  DateTimeParts p;
  p.year = st.wYear;
  p.month = st.wMonth;
  p.day = st.wDay;
  p.hour = st.wHour;
  p.minute = st.wMinute;
  p.second = st.wSecond;
  p.millisecond = st.wMilliseconds;
  return EncodeOleDateTime(p);
}

bool SetLocalDateTime(double value) {
  const DateTimeParts p = DecodeOleDateTime(value);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(p.year);
  st.wMonth = static_cast<WORD>(p.month);
  st.wDay = static_cast<WORD>(p.day);
  st.wHour = static_cast<WORD>(p.hour);
  st.wMinute = static_cast<WORD>(p.minute);
  st.wSecond = static_cast<WORD>(p.second);
  st.wMilliseconds = static_cast<WORD>(p.millisecond);
  // SetLocalTime ignores the weekday, so the zero left in wDayOfWeek does no harm. It fails when
  // the process may not change the clock.
  return SetLocalTime(&st) != 0;
}

}  // namespace qel::platform
