/*
 * Checks the conversions between UTF-8, UTF-16 and code page 1251, and the upper-casing,
 * comparison and formatting built for that text. The conversions are tested as round trips,
 * against fixed code points and with input that has no place in the code page. String literals
 * here are UTF-8, so the comparison cases are converted to 1251 before they reach the function
 * under test.
 */
#include "qel/platform/text.h"

#include <gtest/gtest.h>

#include <set>

namespace qel::platform {
namespace {

// The one byte value to which code page 1251 assigns no character; it decodes to U+FFFD and so
// cannot make the round trip.
constexpr unsigned char kUnassigned = 0x98;

// Gives the 254 byte values from 1 to 255 without the unassigned one. The index is an int because
// an unsigned char would wrap at 255 and never end the loop.
std::string AllBytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != kUnassigned) bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(Cp1251, EveryAssignedByteRoundTripsThroughUtf16AndUtf8) {
  const std::string bytes = AllBytes();
  const OleString wide = Cp1251ToUtf16(bytes);
  ASSERT_EQ(wide.size(), bytes.size());
  // A set drops duplicates, so equal sizes prove that the mapping can be reversed.
  EXPECT_EQ(std::set<QEL_OLECHAR>(wide.begin(), wide.end()).size(), wide.size());  // no two bytes alike
  EXPECT_EQ(Utf16ToCp1251(wide), bytes);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
}

TEST(Cp1251, KnownCodePoints) {
  struct Case {
    unsigned char byte;
    char16_t code;
  };
  const Case cases[] = {{0x41, u'A'},    {0x80, u'\u0402'}, {0x88, u'\u20AC'}, {0x96, u'\u2013'},
                        {0xA0, u'\u00A0'}, {0xA8, u'\u0401'}, {0xB8, u'\u0451'}, {0xB9, u'\u2116'},
                        {0xC0, u'\u0410'}, {0xDF, u'\u042F'}, {0xE0, u'\u0430'}, {0xFF, u'\u044F'},
                        {kUnassigned, u'\uFFFD'}};
  for (const Case& c : cases) {
    // As an int the byte shows up as a number in the failure trace, not as a raw character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1251ToUtf16(byte), OleString(1, c.code));
  }
}

TEST(Cp1251, RussianSentenceFromUtf8AndBack) {
  const std::string utf8 = "Открытие смены №5 — «Ёлка», ёж; Скидка клиенту 10%";
  const std::string cp1251 = Utf8ToCp1251(utf8);
  EXPECT_EQ(cp1251.size(), 50u);  // one byte per character
  EXPECT_EQ(cp1251.substr(0, 8), "\xCE\xF2\xEA\xF0\xFB\xF2\xE8\xE5");
  // Characters 15 to 17 are the number sign, the digit 5 and a space; the sign takes three bytes
  // in UTF-8 but one here.
  EXPECT_EQ(cp1251.substr(15, 3), "\xB9\x35\x20");
  EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

TEST(Cp1251, WhatTheCodePageLacksBecomesQuestionMark) {
  struct Case {
    const char* utf8;
    const char* cp1251;
  };
  const Case cases[] = {
      {"日本", "??"},
      {"a\xF0\x9F\x98\x80z", "a?z"},     // one character outside the BMP
      {"\x80", "?"},                     // stray continuation byte
      {"x\xD0", "x?"},                   // cut short
      {"\xC0\x80", "?"},                 // overlong form of NUL
      {"\xEF\xBF\xBD", "?"},             // U+FFFD itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
  }
  // The two middle units are a surrogate pair for one character, so they give one question mark
  // and not two.
  const QEL_OLECHAR pair[] = {u'a', 0xD83D, 0xDE00, u'b'};
  EXPECT_EQ(Utf16ToCp1251(pair, 4), "a?b");
  EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(std::string(1, static_cast<char>(kUnassigned)))), "?");
  // A null pointer gives an empty string even when the length beside it is not zero.
  EXPECT_EQ(Utf16ToCp1251(nullptr, 3), "");
}

TEST(Cp1251, ToUpperCoversLatinAndCyrillic) {
  // The basic Cyrillic small letters lie 0x20 above their capitals: 0xE0 becomes 0xC0 and 0xFF
  // becomes 0xDF.
  for (int b = 0xE0; b <= 0xFF; ++b) {
    EXPECT_EQ(static_cast<unsigned char>(ToUpper1251(static_cast<char>(b))), b - 0x20) << b;
  }
  struct Case {
    unsigned char lower, upper;
  };
  // Pairs outside that regular distance, then bytes that must stay as they are: a capital, a digit
  // and signs.
  const Case cases[] = {{'a', 'A'}, {'z', 'Z'}, {0xB8, 0xA8} /* ё */, {0xB3, 0xB2} /* і */, {0xBF, 0xAF} /* ї */,
                        {0xA8, 0xA8}, {'1', '1'}, {0xB9, 0xB9} /* № */, {0xA0, 0xA0}, {'[', '['}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(ToUpper1251(static_cast<char>(c.lower))), c.upper) << int(c.lower);
  }
}

TEST(Cp1251, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // The pair "Я" and "а" tells folding from a plain byte comparison: as bytes 0xDF is below 0xE0,
  // but in capitals 0xDF is above 0xC0. A text that is the beginning of the other sorts first.
  const Case cases[] = {
      {"Открытие смены", "ОТКРЫТИЕ СМЕНЫ", 0},
      {"ёлка", "ЁЛКА", 0},
      {"Kassa 1", "kASSA 1", 0},
      {"абв", "абг", -1},
      {"Я", "а", 1},
      {"abc", "ABCD", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int r = CompareNoCase(Utf8ToCp1251(c.a), Utf8ToCp1251(c.b));
    // The size of the result is not fixed, only its sign, so it is reduced to -1, 0 or 1. Swapping
    // the arguments must turn the sign round.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = CompareNoCase(Utf8ToCp1251(c.b), Utf8ToCp1251(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

// Log lines and failure texts carry names and driver texts of any length:
// nothing is cut at a buffer size.
TEST(Format, WritesTheWholeTextWhateverItsLength) {
  const std::string longName(700, 'x');
  EXPECT_EQ(Format("%s answered %d.", longName.c_str(), -3822), longName + " answered -3822.");
  EXPECT_EQ(Format("Discount: %2.2f%%", 12.5), "Discount: 12.50%");
  EXPECT_EQ(Format("%s", ""), "");
}

}  // namespace
}  // namespace qel::platform
