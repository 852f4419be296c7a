#include "templates/pattern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "framework/errors.h"
#include "qel/platform/text.h"

namespace qel {

// ---- fields ----

PatternPieces SplitPattern(std::string_view pattern) {
  PatternPieces pieces;
  const size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    const size_t tilde = pattern.find('~', i);
    if (tilde == std::string_view::npos) {
      pieces.push_back({pattern.substr(i), {}, {}, false});
      break;
    }
    if (tilde + 1 == n)
      throw Exception(platform::Format("Range check error: the template line \"%s\" ends with an opening \"~\".",
                                       std::string(pattern).c_str()));
    PatternPiece piece{pattern.substr(i, tilde - i), {}, {}, true};
    // The first character of NAME belongs to it even when it is a tilde.
    const size_t nameStart = tilde + 1;
    size_t nameEnd = pattern.find('~', nameStart + 1);
    if (nameEnd == std::string_view::npos) nameEnd = n;
    piece.name = pattern.substr(nameStart, nameEnd - nameStart);
    i = n;
    if (nameEnd < n) {
      const size_t formatStart = nameEnd + 1;
      size_t formatEnd = pattern.find('~', formatStart);
      if (formatEnd == std::string_view::npos) formatEnd = n;
      piece.format = pattern.substr(formatStart, formatEnd - formatStart);
      i = formatEnd < n ? formatEnd + 1 : n;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

void SubstituteFields(const PatternPieces& pattern, const PatternFields& fields, std::string& out) {
  for (const PatternPiece& piece : pattern) {
    out.append(piece.text);
    if (piece.field) fields.AppendField(piece.name, piece.format, out);
  }
}

void SubstituteFields(std::string_view pattern, const PatternFields& fields, std::string& out) {
  SubstituteFields(SplitPattern(pattern), fields, out);
}

std::string SubstituteFields(std::string_view pattern, const PatternFields& fields) {
  std::string out;
  SubstituteFields(pattern, fields, out);
  return out;
}

// ---- wrapping ----

namespace {

// One backquote-free piece, from a fresh line; what is left of its last line
// stays in `line`.
void WrapPiece(std::string_view piece, size_t width, std::vector<std::string>& lines, std::string& line) {
  // Most pieces fit as they are.
  if (piece.size() <= width) {
    line.assign(piece);
    return;
  }
  line.clear();
  size_t lastBlank = std::string::npos;  // in line
  for (const char c : piece) {
    if (line.size() >= width) {
      if (c == ' ') {  // the line ends before the blank, which is dropped
        lines.push_back(std::move(line));
        line.clear();
        lastBlank = std::string::npos;
        continue;
      }
      if (lastBlank != std::string::npos) {
        // The line ends after its last blank; the rest starts the next one.
        std::string rest = line.substr(lastBlank + 1);
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        line.resize(lastBlank + 1);
        lines.push_back(std::move(line));
        line = std::move(rest);
      } else {
        lines.push_back(std::move(line));
        line.clear();
      }
      lastBlank = std::string::npos;
    }
    if (c == ' ') lastBlank = line.size();
    line += c;
  }
}

}  // namespace

void WrapText(std::string_view text, size_t width, std::vector<std::string>& lines) {
  if (width == 0) width = 1;
  // A backquote ends the line, even an empty one; the text's last line is
  // kept when it holds something.
  std::string line;
  for (;;) {
    const size_t quote = text.find('`');
    WrapPiece(text.substr(0, quote), width, lines, line);
    if (quote == std::string_view::npos) break;
    lines.push_back(std::move(line));
    text.remove_prefix(quote + 1);
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

void RenderPattern(std::string_view pattern, const PatternFields& fields, size_t width,
                   std::vector<std::string>& lines) {
  std::string text;
  SubstituteFields(pattern, fields, text);
  WrapText(text, width, lines);
}

// ---- FORMAT ----

namespace {

enum class ValueType { kText, kNumber };

// What a FORMAT asks for. A FORMAT is never handed to printf: the one
// conversion it may hold is checked and written again by the module.
struct FormatPlan {
  enum class Kind { kLiteral, kConversion, kRejected } kind = Kind::kLiteral;
  std::string_view before, after;  // the text around the conversion, "%%" still doubled
  char flags[5] = {};              // each flag once, in the order first given
  size_t flagCount = 0;
  int width = -1, precision = -1;
  char conversion = 0;

  std::string_view Flags() const { return std::string_view(flags, flagCount); }
  bool LeftAligned() const { return Flags().find('-') != std::string_view::npos; }
  // No flag but '-'.
  bool PlainFlags() const { return Flags().find_first_not_of('-') == std::string_view::npos; }
};

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsNumberConversion(char c) { return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at format[j...], kept at most at kMaxFormatWidth + 1.
int ReadCount(std::string_view format, size_t& j) {
  int value = 0;
  while (j < format.size() && IsDigit(format[j])) {
    value = value * 10 + (format[j] - '0');
    if (value > kMaxFormatWidth) value = kMaxFormatWidth + 1;
    ++j;
  }
  return value;
}

// Every return gives `plan` itself, so that it is made in the caller's place:
// a copy out of a struct written byte by byte stalls on its loads.
FormatPlan PlanFormat(std::string_view format, ValueType type) {
  FormatPlan plan;
  const size_t n = format.size();
  for (size_t i = 0; i < n; ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < n && format[i + 1] == '%') {
      ++i;
      continue;
    }
    bool fits = plan.kind != FormatPlan::Kind::kConversion;  // not a second conversion
    size_t j = i + 1;
    while (j < n && IsFlag(format[j])) {
      if (plan.Flags().find(format[j]) == std::string_view::npos) plan.flags[plan.flagCount++] = format[j];
      ++j;
    }
    if (j < n && IsDigit(format[j])) plan.width = ReadCount(format, j);
    if (j < n && format[j] == '.') {
      ++j;
      plan.precision = ReadCount(format, j);
    }
    fits = fits && plan.width <= kMaxFormatWidth && plan.precision <= kMaxFormatWidth;
    if (type == ValueType::kNumber && j < n && format[j] == 'l') ++j;  // "%lf" is "%f"
    fits = fits && j < n;
    if (fits) {
      plan.conversion = format[j];
      fits = type == ValueType::kText ? plan.conversion == 's' && plan.PlainFlags()
                                      : IsNumberConversion(plan.conversion);
    }
    if (!fits) {
      plan.kind = FormatPlan::Kind::kRejected;
      return plan;
    }
    plan.kind = FormatPlan::Kind::kConversion;
    plan.before = format.substr(0, i);
    plan.after = format.substr(j + 1);
    i = j;
  }
  return plan;
}

// Text of a FORMAT outside its conversion: "%%" is one percent sign.
void AppendLiteral(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
}

// Blanks around text up to width, as printf pads.
void AppendPadded(std::string_view text, const FormatPlan& plan, std::string& out) {
  const bool left = plan.LeftAligned();
  const size_t width = plan.width > 0 ? static_cast<size_t>(plan.width) : 0;
  const size_t pad = text.size() < width ? width - text.size() : 0;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

}  // namespace

void AppendFormattedText(std::string_view format, std::string_view text, std::string& out) {
  if (format.empty()) return;
  const FormatPlan plan = PlanFormat(format, ValueType::kText);
  switch (plan.kind) {
    case FormatPlan::Kind::kLiteral: AppendLiteral(format, out); return;
    case FormatPlan::Kind::kRejected: out.append(format); return;
    case FormatPlan::Kind::kConversion: break;
  }
  AppendLiteral(plan.before, out);
  if (plan.precision >= 0 && text.size() > static_cast<size_t>(plan.precision))
    text = text.substr(0, static_cast<size_t>(plan.precision));
  AppendPadded(text, plan, out);
  AppendLiteral(plan.after, out);
}

namespace {

// %f with no flag but '-': std::to_chars writes the digits printf writes
// (both round correctly), without printf's parsing of its format.
bool AppendFixed(const FormatPlan& plan, double value, std::string& out) {
  if ((plan.conversion != 'f' && plan.conversion != 'F') || !std::isfinite(value) || !plan.PlainFlags()) return false;
  char digits[640];
  const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                     plan.precision >= 0 ? plan.precision : 6);
  if (written.ec != std::errc()) return false;
  AppendLiteral(plan.before, out);
  AppendPadded(std::string_view(digits, static_cast<size_t>(written.ptr - digits)), plan, out);
  AppendLiteral(plan.after, out);
  return true;
}

}  // namespace

void AppendFormattedNumber(std::string_view format, double value, std::string& out) {
  if (format.empty()) return;
  const FormatPlan plan = PlanFormat(format, ValueType::kNumber);
  switch (plan.kind) {
    case FormatPlan::Kind::kLiteral: AppendLiteral(format, out); return;
    case FormatPlan::Kind::kRejected: out.append(format); return;
    case FormatPlan::Kind::kConversion: break;
  }
  if (AppendFixed(plan, value, out)) return;
  // The conversion as the module writes it: flags, width and precision checked above.
  char spec[32];
  char* at = spec;
  char* const end = spec + sizeof spec - 2;
  *at++ = '%';
  for (const char flag : plan.Flags()) *at++ = flag;
  if (plan.width > 0) at = std::to_chars(at, end, plan.width).ptr;
  if (plan.precision >= 0) {
    *at++ = '.';
    at = std::to_chars(at, end, plan.precision).ptr;
  }
  *at++ = plan.conversion;
  *at = 0;
  // 309 integer digits, a point, kMaxFormatWidth decimals and a sign fit.
  char text[640];
  const int length = std::snprintf(text, sizeof text, spec, value);
  AppendLiteral(plan.before, out);
  if (length > 0) out.append(text, std::min(static_cast<size_t>(length), sizeof text - 1));
  AppendLiteral(plan.after, out);
}

// ---- dates ----

namespace {

// Days from 30 December 1899 to 31 December 9999.
constexpr double kLastDay = 2958465.0;

struct DateTimeParts {
  int64_t year = 0;
  int month = 0, day = 0, weekday = 0;  // weekday 0 = Sunday
  int hour = 0, minute = 0, second = 0;
};

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void SetDate(int64_t oleDay, DateTimeParts& t) {
  // Days since 1 March of year 0 (proleptic Gregorian), then the civil date.
  const int64_t z = oleDay - 25569 + 719468;  // 25569: 1 January 1970
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.weekday = static_cast<int>(((oleDay % 7) + 7 + 6) % 7);  // 30 December 1899 was a Saturday
}

void SetTime(double fraction, DateTimeParts& t) {
  int64_t ms = std::llround(std::fabs(fraction) * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
}

void AppendNumber(int64_t value, int digits, std::string& out) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(value));
  out += text;
}

// A Windows date or time picture ("dd.MM.yyyy", "h:mm:ss tt"): letters
// repeated for the length, text in single quotes as it stands.
void AppendPicture(std::string_view picture, const DateTimeParts& t, std::string& out) {
  const size_t n = picture.size();
  size_t i = 0;
  while (i < n) {
    const char c = picture[i];
    if (c == '\'' && i + 1 < n && picture[i + 1] == '\'') {  // '' is a quote
      out += '\'';
      i += 2;
      continue;
    }
    if (c == '\'') {
      ++i;
      while (i < n) {
        if (picture[i] == '\'') {
          if (i + 1 < n && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    size_t count = 1;
    while (i + count < n && picture[i + count] == c) ++count;
    const int two = count >= 2 ? 2 : 1;
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c) {
      case 'd':
        if (count >= 4)
          out += kDayNames[t.weekday];
        else if (count == 3)
          out.append(kDayNames[t.weekday], 3);
        else
          AppendNumber(t.day, two, out);
        break;
      case 'M':
        if (count >= 4)
          out += kMonthNames[t.month - 1];
        else if (count == 3)
          out.append(kMonthNames[t.month - 1], 3);
        else
          AppendNumber(t.month, two, out);
        break;
      case 'y':
        if (count >= 3)
          AppendNumber(t.year, 4, out);
        else
          AppendNumber(t.year % 100, two, out);
        break;
      case 'h': AppendNumber(hour12, two, out); break;
      case 'H': AppendNumber(t.hour, two, out); break;
      case 'm': AppendNumber(t.minute, two, out); break;
      case 's': AppendNumber(t.second, two, out); break;
      case 't': out.append(t.hour < 12 ? "AM" : "PM", count >= 2 ? 2 : 1); break;
      case 'g': break;  // no era is written
      default: out.append(count, c); break;
    }
    i += count;
  }
}

}  // namespace

std::string DateTimeText(double value, const platform::RegionalSettings& regional) {
  if (!std::isfinite(value)) return {};
  const double whole = std::trunc(value);
  if (whole == 0.0 || whole > kLastDay) return {};
  DateTimeParts t;
  SetDate(0, t);  // a time alone still has a date for a picture that names one
  const double fraction = value - whole;
  SetTime(fraction, t);
  std::string text;
  if (whole < 0.0) {
    AppendPicture(regional.LongTimeFormat, t, text);
    return text;
  }
  SetDate(static_cast<int64_t>(whole), t);
  AppendPicture(regional.ShortDateFormat, t, text);
  if (fraction != 0.0) {
    text += ' ';
    AppendPicture(regional.LongTimeFormat, t, text);
  }
  return text;
}

void AppendFormattedDate(std::string_view format, double value, const platform::RegionalSettings& regional,
                         std::string& out) {
  const std::string text = DateTimeText(value, regional);
  if (text.empty()) {
    out += ' ';
    return;
  }
  AppendFormattedText(format, text, out);
}

}  // namespace qel
