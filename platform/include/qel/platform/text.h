#pragma once
// Windows-1251 <-> UTF-16 <-> UTF-8. Texts cross every boundary as cp1251;
// UTF-8 is only for what faces a person.
#include <cstdio>
#include <string>
#include <string_view>

#include "qel/com_types.h"

namespace qel::platform {

using OleString = std::basic_string<QEL_OLECHAR>;

OleString Cp1251ToUtf16(std::string_view text);
// The same into `out`, which has room for text.size() units (one per byte).
void Cp1251ToUtf16(std::string_view text, QEL_OLECHAR* out);
std::string Utf16ToCp1251(const QEL_OLECHAR* text, size_t length);  // unmappable -> '?'
std::string Utf16ToCp1251(const OleString& text);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);  // unmappable -> '?'

// Case-insensitive comparison of cp1251 texts (Latin and Cyrillic letters).
int CompareNoCase(std::string_view a, std::string_view b);
char ToUpper1251(char c);

// printf formatting into a text of any length; empty when the format fails.
// A short text is formatted once, on the stack.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  if (length <= 0) return {};
  if (static_cast<size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<size_t>(length));
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace qel::platform
