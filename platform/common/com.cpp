/*
 * Converts between the program's Windows-1251 strings and the BSTRs of COM, and between GUIDs and
 * their braced text form. The string conversions rely on the code page functions of text.h.
 * GuidFromText checks the fixed layout first, which is what lets ReadHex index the text without
 * bounds checks of its own.
 */
#include "qel/platform/com.h"

#include <cctype>
#include <cstdio>

#include "qel/platform/text.h"

namespace qel::platform {

// Every name and caption sent to the driver passes here: decoded straight
// into the string the driver gets.
BSTR BstrFromCp1251(const std::string& text) {
  // One byte becomes exactly one UTF-16 unit, so the byte count is the length to allocate. The
  // caller owns the result, which is null when the allocation fails.
  const BSTR out = AllocBstrLen(nullptr, static_cast<unsigned>(text.size()));
  if (out) Cp1251ToUtf16(text, out);
  return out;
}

std::string BstrToCp1251(BSTR text) {
  // A null BSTR stands for an empty string by COM convention.
  if (!text) return {};
  return Utf16ToCp1251(text, BstrLen(text));
}

std::string GuidToText(const GUID& g) {
  // The text takes 38 characters and a terminator, so 40 is enough.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at pos; false on anything else.
bool ReadHex(const std::string& text, size_t pos, size_t digits, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

bool GuidFromText(const std::string& text, GUID* guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  GUID g{};
  uint32_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return false;
  g.Data1 = v;
  if (!ReadHex(text, 10, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Where each byte of Data4 starts; the step from 22 to 25 passes the dash at 24.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // Written only after the whole text has parsed, so a failure leaves the caller's GUID as it was.
  // A null guid just checks the text.
  if (guid) *guid = g;
  return true;
}

}  // namespace qel::platform
