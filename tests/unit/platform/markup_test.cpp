// The host's mark-up as the dialog views and the reference host render it.
#include "qel/platform/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::platform::MarkupRun;
using qel::platform::MarkupSize;
using qel::platform::MarkupStyle;
using qel::platform::ParseMarkup;

// The members are bold, grey and size, in that order.
constexpr MarkupStyle kPlain{};
constexpr MarkupStyle kBold{true, false, MarkupSize::Normal};
constexpr MarkupStyle kBoldLarge{true, false, MarkupSize::Large};
constexpr MarkupStyle kLarge{false, false, MarkupSize::Large};
constexpr MarkupStyle kGreySmall{false, true, MarkupSize::Small};
constexpr MarkupStyle kGrey{false, true, MarkupSize::Normal};

// Text and Break build the expected runs. A break carries a style too, and the comparison includes
// it.
MarkupRun Text(const char* text, MarkupStyle style) { return {text, style, false}; }
MarkupRun Break(MarkupStyle style) { return {"", style, true}; }

// Turns runs into one readable line, so a failed comparison shows the difference at once: a bold
// large "Error" gives <"Error" bold large>. The text of a line break is left out.
std::string Describe(const std::vector<MarkupRun>& runs) {
  std::string out;
  for (const auto& run : runs) {
    out += run.lineBreak ? "<br" : "<\"" + run.text + "\"";
    out += run.style.bold ? " bold" : "";
    out += run.style.grey ? " grey" : "";
    out += run.style.size == MarkupSize::Large ? " large" : run.style.size == MarkupSize::Small ? " small" : "";
    out += ">";
  }
  return out;
}

// An upper-case code switches a style on and its lower-case form switches it off. "/n" breaks the
// line and keeps the style, while "/N" first resets it to plain, so "/B/G/S/Nafter" gives a plain
// break and plain text. "//" stands for one slash, and a slash before an unknown character or at
// the end stays as text.
TEST(Markup, TextsBecomeRunsOfOneStyle) {
  // Codes with no text after them produce no run, as in "/B/b/L/S". Of two sizes the later one
  // wins, and "\r\n" counts as a single break.
  const struct {
    const char* text;
    std::vector<MarkupRun> runs;
  } cases[] = {
      {"", {}},
      {"plain", {Text("plain", kPlain)}},
      {"/L/BError: /bFailed to open.", {Text("Error: ", kBoldLarge), Text("Failed to open.", kLarge)}},
      // The error boxes of the property page: title, two breaks, grey small description.
      {"/B/LError/b /n/n/G/SNo paper",
       {Text("Error", kBoldLarge), Text(" ", kLarge), Break(kLarge), Break(kLarge), Text("No paper", kGreySmall)}},
      // The general text of the property page: a large bold name on its own line.
      {"/L/BFP FELIX RK/b/N/nVersion /B0.1.0.0/b/nmaker",
       {Text("FP FELIX RK", kBoldLarge), Break(kPlain), Break(kPlain), Text("Version ", kPlain), Text("0.1.0.0", kBold),
        Break(kPlain), Text("maker", kPlain)}},
      {"/GThis Component doesn't need a tuning", {Text("This Component doesn't need a tuning", kGrey)}},
      {"/B/G/S/Nafter", {Break(kPlain), Text("after", kPlain)}},
      {"Date//Time", {Text("Date/Time", kPlain)}},
      {"50/50 /x/ end/", {Text("50/50 /x/ end/", kPlain)}},
      {"one\r\ntwo\nthree",
       {Text("one", kPlain), Break(kPlain), Text("two", kPlain), Break(kPlain), Text("three", kPlain)}},
      {"/B/b/L/S", {}},
      {"/S/Lbig", {Text("big", kLarge)}},
      {"/n", {Break(kPlain)}},
      {"\xCE\xF8\xE8\xE1\xEA\xE0/B!", {Text("\xCE\xF8\xE8\xE1\xEA\xE0", kPlain), Text("!", kBold)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ParseMarkup(c.text)), Describe(c.runs)) << c.text;
}

}  // namespace
