/*
 * Converts text between Windows-1251, UTF-16 and UTF-8, and compares Windows-1251 text without
 * regard to case. Decoding goes through one table of the upper 128 bytes, and the reverse table is
 * built from it, so the two cannot disagree. UTF-8 conversions pass through code points: NextUtf8
 * reads one and EncodeUnit turns it into a byte, or AppendUtf8 writes one. Bad input raises no
 * error; what has no place in the code page comes out as a question mark.
 */
#include "qel/platform/text.h"

#include <array>
#include <cstdint>

namespace qel::platform {
namespace {

// Marks both the undefined byte 0x98 and malformed UTF-8. It has no byte of its own, so it becomes
// '?' on the way back to Windows-1251.
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1251, bytes 0x80..0xFF. 0x98 has no character.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Bytes below 0x80 are ASCII and stand for themselves. For 0xC0 the index is 0x40, which gives
// U+0410.
char16_t DecodeByte(unsigned char byte) {
  return byte < 0x80 ? static_cast<char16_t>(byte) : kUpperHalf[byte - 0x80];
}

// Every text to the printer passes here: a table, not a search.
const std::array<unsigned char, 0x10000>& EncodeTable() {
  // Built on the first call and shared afterwards; C++ makes the initialisation of a local static
  // safe between threads.
  static const std::array<unsigned char, 0x10000> table = [] {
    std::array<unsigned char, 0x10000> t{};  // 0: not in the code page; one entry per char16_t
    // Inverts kUpperHalf: index 0x40 holds U+0410, so t[0x0410] becomes 0xC0. The replacement
    // character is passed over, otherwise U+FFFD would encode to 0x98 and not to '?'.
    for (size_t i = 0; i < kUpperHalf.size(); ++i)
      if (kUpperHalf[i] != kReplacement) t[kUpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
    return t;
  }();
  return table;
}

char EncodeUnit(uint32_t code) {
  // Must come before the table, which has no entries for ASCII and would turn it into '?'.
  if (code < 0x80) return static_cast<char>(code);
  // Keeps the index inside the table's 0x10000 entries.
  if (code >= 0x10000) return '?';
  const unsigned char byte = EncodeTable()[code];
  return byte ? static_cast<char>(byte) : '?';
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // For U+0410, 0x410 >> 6 is 0x10 and the low six bits are 0x10, so the bytes are D0 90.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Next code point of a UTF-8 text; a malformed sequence gives U+FFFD and
// skips one byte.
uint32_t NextUtf8(std::string_view text, size_t& pos) {
  // The caller must make sure that pos is inside the text. Each path moves pos forward, so a loop
  // over the text always ends.
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t extra = 0;
  uint32_t code = 0;
  // The smallest code that needs this many bytes; anything lower is an overlong form and is
  // refused at the end.
  uint32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // pos + extra is the index of the last byte needed. With E2 82 at the end of a text, 0 + 2 >= 2
  // holds: E2 gives one replacement, and 82 gives another on the next call.
  if (pos + extra >= text.size()) {  // cut short
    ++pos;
    return kReplacement;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Moves past the lead byte only, so the byte that broke the sequence is read again as a
      // possible lead.
      ++pos;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // The sequence is complete here, so an overlong form, a surrogate or a code above U+10FFFF is
  // skipped whole and gives a single replacement. C0 80 decodes to 0, below the minimum 0x80, and
  // takes both bytes.
  pos += extra + 1;
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  return code;
}

// Latin letters and the run from 0xE0 to 0xFF lie 0x20 above their capitals; the other Cyrillic
// letters have no common distance and are listed singly. Bytes without a capital come back
// unchanged.
unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);  // а..я
  switch (c) {
    case 0xB8: return 0xA8;  // ё
    case 0x90: return 0x80;  // ђ
    case 0x83: return 0x81;  // ѓ
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9D: return 0x8D;  // ќ
    case 0x9E: return 0x8E;  // ћ
    case 0x9F: return 0x8F;  // џ
    case 0xA2: return 0xA1;  // ў
    case 0xBC: return 0xA3;  // ј
    case 0xB4: return 0xA5;  // ґ
    case 0xBA: return 0xAA;  // є
    case 0xBF: return 0xAF;  // ї
    case 0xB3: return 0xB2;  // і
    case 0xBE: return 0xBD;  // ѕ
    default: return c;
  }
}

}  // namespace

OleString Cp1251ToUtf16(std::string_view text) {
  OleString out(text.size(), QEL_OLECHAR{});
  Cp1251ToUtf16(text, out.data());
  return out;
}

// Writes one unit for each byte and no terminator; out must have room for text.size() units.
void Cp1251ToUtf16(std::string_view text, QEL_OLECHAR* out) {
  for (const char c : text) *out++ = static_cast<QEL_OLECHAR>(DecodeByte(static_cast<unsigned char>(c)));
}

std::string Utf16ToCp1251(const QEL_OLECHAR* text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // Going through uint16_t keeps a signed or wider character type from giving a value above
    // 0xFFFF.
    const auto unit = static_cast<uint32_t>(static_cast<uint16_t>(text[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
      const auto low = static_cast<uint32_t>(static_cast<uint16_t>(text[i + 1]));
      // A valid pair such as D83D DE00 gives one '?'. After an unpaired high surrogate the next
      // unit is not consumed and is converted by itself.
      if (low >= 0xDC00 && low <= 0xDFFF) ++i;  // one character outside the code page
      out += '?';
      continue;
    }
    out += EncodeUnit(unit);
  }
  return out;
}

std::string Utf16ToCp1251(const OleString& text) { return Utf16ToCp1251(text.data(), text.size()); }

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  // A guess and not a limit: Cyrillic letters take two bytes, but a character such as U+20AC takes
  // three and the string may grow.
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, DecodeByte(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) out += EncodeUnit(NextUtf8(text, pos));
  return out;
}

char ToUpper1251(char c) { return static_cast<char>(UpperByte(static_cast<unsigned char>(c))); }

// Orders by the code of the capital byte, not by alphabet: 0xA8 (Ё) comes before 0xC0 (А). When
// one text begins with the other, the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const int x = UpperByte(static_cast<unsigned char>(a[i]));
    const int y = UpperByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qel::platform
