/*
 * Turns comma-separated font texts and setting numbers into values for the dialog look. Parsing
 * keeps each part optional, so an unusable part is simply absent and does not spoil the others.
 * ResolveFont then fills each field from the first source that has it: the parsed text, the
 * fallback, the built-in font.
 */
#include "font_text.h"

#include <cstring>
#include <vector>

#include "qel/platform/ini_text.h"

namespace qel::host {
namespace {

constexpr const char* kBuiltInFace = "MS Sans Serif";
constexpr int32_t kBuiltInSize = 8;
constexpr uint32_t kWindowText = 0x80000008;  // COLOR_WINDOWTEXT
constexpr int32_t kLargestSize = 400;
// One byte of the record's name field is kept for the terminating zero.
constexpr size_t kFaceLength = sizeof(__QEL_FONT::Name) - 1;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Empty parts are kept so that positions stay fixed: "Arial,,1" gives "Arial", "" and "1". An
// empty text gives one empty part.
std::vector<std::string_view> SplitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t comma = text.find(',');
    parts.push_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

std::optional<uint32_t> Color(std::string_view text) {
  int32_t value;
  if (!ParseSettingNumber(text, &value) || !IsValidColor(static_cast<uint32_t>(value))) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<bool> Flag(std::string_view text) {
  int32_t value;
  if (!ParseSettingNumber(text, &value)) return std::nullopt;
  return value != 0;
}

// Presence decides, not the value: a bold flag of 0 in the first text beats a 1 in the second.
template <class T>
T Pick(const std::optional<T>& first, const std::optional<T>& second, T builtIn) {
  return first ? *first : second ? *second : builtIn;
}

}  // namespace

bool ParseSettingNumber(std::string_view text, int32_t* value) {
  text = Trim(text);
  if (text.empty() || text.front() != '$') return platform::IniText::ParseInteger(text, value);
  text.remove_prefix(1);
  // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
  if (text.empty() || text.size() > 8) return false;
  uint32_t u = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // For "$1F" u goes 1, then 1 * 16 + 15 = 31. "$80000008" ends up negative in the int32_t, and
    // Color casts it back to the same bits.
    u = u * 16 + static_cast<uint32_t>(digit);
  }
  *value = static_cast<int32_t>(u);
  return true;
}

bool IsValidColor(uint32_t color) { return color <= 0xFFFFFFu || (color >= 0x80000000u && color <= 0x8000001Eu); }

FontParts ParseFontText(std::string_view text) {
  const std::vector<std::string_view> parts = SplitParts(text);
  // Positions past the end read as empty, so a short text needs no length checks.
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  FontParts font;
  // The cut can end just after a space inside the name, hence the second trim. The part starts
  // with a non-blank, so the face cannot become empty.
  if (!part(0).empty()) font.face = std::string(Trim(part(0).substr(0, kFaceLength)));
  int32_t size;
  if (ParseSettingNumber(part(1), &size) && size >= 1 && size <= kLargestSize) font.size = size;
  font.color = Color(part(2));
  font.bold = Flag(part(3));
  font.italic = Flag(part(4));
  font.underline = Flag(part(5));
  font.strikeOut = Flag(part(6));
  font.color2 = Color(part(7));
  return font;
}

__QEL_FONT2 ResolveFont(const FontParts& parts, const FontParts& fallback) {
  __QEL_FONT2 record;
  std::memset(&record, 0, sizeof record);
  __QEL_FONT& font = record.Font;
  const std::string face = Pick(parts.face, fallback.face, std::string(kBuiltInFace));
  // The record was zeroed, so copying at most kFaceLength bytes leaves the name terminated.
  std::memcpy(font.Name, face.data(), face.size() < kFaceLength ? face.size() : kFaceLength);
  font.Size = Pick(parts.size, fallback.size, kBuiltInSize);
  font.Color = Pick(parts.color, fallback.color, kWindowText);
  font.Bold = Pick(parts.bold, fallback.bold, false) ? 1 : 0;
  font.Italic = Pick(parts.italic, fallback.italic, false) ? 1 : 0;
  font.Underline = Pick(parts.underline, fallback.underline, false) ? 1 : 0;
  font.StrikeOut = Pick(parts.strikeOut, fallback.strikeOut, false) ? 1 : 0;
  // Needs font.Color already resolved, as it is the last resort here. A second colour in the
  // fallback still wins over the first colour of the parsed text.
  record.Color2 = Pick(parts.color2, fallback.color2, font.Color);
  return record;
}

}  // namespace qel::host
