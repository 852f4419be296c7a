/*
 * Pins how IniText reads, lists and edits INI text held in memory. Lookups ignore case, also for
 * Cyrillic letters in CP1251, and the first section and first key of a name win. Listings must
 * agree with those lookups. Writes change single lines and leave the rest of the text alone, and
 * Save returns the whole text, which one test parses again to show that values survive the trip.
 */
#include "qel/platform/ini_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::platform {
namespace {

// Spaces around a value go first, then one pair of matching quotes, so spaces inside the quotes
// stay. A mismatched pair is kept as text, and a line is split at its first '=', which makes
// "Eq=a=b" give "a=b".
TEST(IniText, ReadsWithProfileSemantics) {
  const IniText ini(
      "; comment=not a key\r\n"
      "[General]\r\n"
      "  Name  =  spaced value  \r\n"
      "Quoted=\"  kept inside  \"\r\n"
      "Single='x'\r\n"
      "Mismatched=\"x'\r\n"
      "Eq=a=b\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "\xE8\xEC\xFF=cyr\r\n"  // lower-case Cyrillic key
      "[ general ]\r\n"
      "Other=in the second section of that name\r\n");
  // An expected "<default>" marks a lookup that must find nothing.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"GENERAL", "NAME", "spaced value"},
      {"general", "quoted", "  kept inside  "},
      {"GENERAL", "SINGLE", "x"},
      {"GENERAL", "MISMATCHED", "\"x'"},
      {"GENERAL", "EQ", "a=b"},
      {"GENERAL", "DUP", "first"},
      {"GENERAL", "\xC8\xCC\xDF", "cyr"},
      {"GENERAL", "OTHER", "<default>"},  // the first section of a name wins
      {"GENERAL", "; comment", "<default>"},
      {"MISSING", "NAME", "<default>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.SectionExists("gEnErAl"));
  EXPECT_FALSE(ini.SectionExists("NAME"));
}

// Listing finds exactly what the reads find: the first of each name, as written.
TEST(IniText, ListsSectionsAndKeysAsTheReadsSeeThem) {
  const IniText ini(
      "orphan=before any section\n"
      "[Messages.0409]\n"
      "; 9=comment\n"
      " 1 = one\n"
      "0x10=sixteen\n"
      "1=shadowed\n"
      "no equals sign\n"
      "[errors]\n"
      "[MESSAGES.0409]\n"
      "2=in the second section of that name\n");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Messages.0409", "errors"}));
  // The second "1" is hidden by the first, and "2" stands in a repeated section that no read
  // reaches, so neither is listed.
  EXPECT_EQ(ini.KeyNames("messages.0409"), (std::vector<std::string>{"1", "0x10"}));
  EXPECT_TRUE(ini.KeyNames("errors").empty());
  EXPECT_TRUE(ini.KeyNames("missing").empty());

  IniText written;
  // The spaces around the section name are dropped on writing, as they are when a header is read.
  written.WriteString(" New ", "Key", "v");
  EXPECT_EQ(written.SectionNames(), std::vector<std::string>{"New"});
  EXPECT_EQ(written.KeyNames("NEW"), std::vector<std::string>{"Key"});
}

// Decimal values must fit a signed 32-bit integer, while hex may fill all 32 bits: 0xFFFFFFFF
// gives -1, but 2147483648 gives the default. Trailing characters make the whole value invalid, so
// "12abc" is not read as 12.
TEST(IniText, ReadsIntegersDecimalOrHexElseDefault) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"12", 12},          {" -5 ", -5},       {"+7", 7},         {"0x1F", 31},      {"0X1f", 31},
      {"\"42\"", 42},      {"0xFFFFFFFF", -1}, {"-2147483648", INT32_MIN},        {"2147483647", INT32_MAX},
      {"2147483648", 99},  {"0x100000000", 99}, {"abc", 99},       {"12abc", 99},     {"", 99},
      {"0x", 99},          {"1 2", 99},        {"-", 99},         {"99999999999999999999", 99},
  };
  for (const auto& c : cases) {
    const IniText ini(std::string("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", 99), c.expected) << "value '" << c.value << "'";
  }
  EXPECT_EQ(IniText("[S]\n").ReadInteger("S", "K", -3), -3);
}

TEST(IniText, UpdatesInPlaceKeepingEverythingElse) {
  IniText ini(
      "top=before any section\n"
      "[one]\n"
      "; keep me\n"
      "Alpha = 1\n"
      "unknown=stays\n"
      "\n"
      "[two]\n"
      "garbage line without equals\n"
      "beta=2");  // no final line end
  // Everything after the '=' is replaced, including the space, so "Alpha = 1" becomes "Alpha =10".
  ini.WriteString("ONE", "alpha", "10");       // in place, original spelling kept
  ini.WriteString("one", "gamma", "3");        // after the last key, before the blank line
  ini.WriteInteger("Two", "delta", -4);        // the unterminated last line gets its end
  ini.WriteString("three", "epsilon", "5");    // new section at the end
  // Untouched and updated lines keep their "\n", while added lines end in "\r\n"; the mixed line
  // ends are expected.
  EXPECT_EQ(ini.Save(),
            "top=before any section\n"
            "[one]\n"
            "; keep me\n"
            "Alpha =10\n"
            "unknown=stays\n"
            "gamma=3\r\n"
            "\n"
            "[two]\n"
            "garbage line without equals\n"
            "beta=2\r\n"
            "delta=-4\r\n"
            "[three]\r\n"
            "epsilon=5\r\n");
}

// Reading strips outer spaces and quotes, so the writer has to protect values that have them. Each
// CR or LF becomes a space, so "a\r\n[GENERAL]" stays on one line with two spaces in it.
TEST(IniText, WrittenValuesReadBackExactlyAndCannotAddLines) {
  struct Case {
    const char* written;
    const char* readBack;
  } cases[] = {
      {"plain", "plain"},
      {" leading", " leading"},
      {"trailing\t", "trailing\t"},
      {"\"quoted\"", "\"quoted\""},
      {"'q'", "'q'"},
      {"\"half", "\"half"},
      {"", ""},
      {"a\r\n[GENERAL]\r\nPASSWORD=0", "a  [GENERAL]  PASSWORD=0"},
  };
  for (const auto& c : cases) {
    IniText ini;
    ini.WriteString("S", "K", c.written);
    // Parses the saved text afresh, so the check covers what was written out and not the state of
    // the object that wrote it.
    const IniText reread(ini.Save());
    EXPECT_EQ(reread.ReadString("S", "K", "<missing>"), c.readBack) << "written '" << c.written << "'";
    EXPECT_FALSE(reread.SectionExists("GENERAL"));
  }
}

TEST(IniText, TextEndsAtTheFirstNul) {
  static const char text[] = "[S]\nA=1\n\0[T]\nB=2\n";
  // The explicit length keeps the inner NUL and drops only the literal's own terminator. A string
  // built from the pointer alone would already end at the inner NUL, and the test would prove
  // nothing.
  const IniText ini(std::string(text, sizeof text - 1));
  EXPECT_EQ(ini.ReadInteger("S", "A", 0), 1);
  EXPECT_FALSE(ini.SectionExists("T"));
}

}  // namespace
}  // namespace qel::platform
