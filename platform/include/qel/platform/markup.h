#pragma once
// The host's text mark-up, parsed into runs of one style. Module texts carry
// it ("/L/BError: ..."); the host's library renders it into its rich edits,
// the module's dialog views and the reference host render the same runs
// themselves, so they share this one parser.
//
//   /B  bold from here          /b  bold ends
//   /L  large size from here    /S  small size from here
//   /G  grey from here
//   /n  line break, the style goes on
//   /N  line break back to the plain style (normal size, not bold, not grey)
//   //  one slash
// A line feed (LF or CR LF) in the text breaks the line as /n does. A slash
// before any other character, or at the end, is text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::platform {

enum class MarkupSize : uint8_t { Normal, Large, Small };

struct MarkupStyle {
  bool bold = false;
  bool grey = false;
  MarkupSize size = MarkupSize::Normal;
  bool operator==(const MarkupStyle&) const = default;
};

// Text of one style, or a line break (empty text) carrying the style in force
// after it, so that an empty line has a height.
struct MarkupRun {
  std::string text;  // cp1251, without line breaks
  MarkupStyle style;
  bool lineBreak = false;
  bool operator==(const MarkupRun&) const = default;
};

// Adjacent text of one style is one run; a style change without text between
// gives no run.
std::vector<MarkupRun> ParseMarkup(std::string_view cp1251);

}  // namespace qel::platform
