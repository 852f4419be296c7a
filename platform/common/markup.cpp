/*
 * Turns text with slash codes into runs of equally styled text and separate line breaks. One pass
 * carries the current style along; codes change it, and characters join the last run or start a
 * new one.
 */
#include "qel/platform/markup.h"

namespace qel::platform {

std::vector<MarkupRun> ParseMarkup(std::string_view text) {
  std::vector<MarkupRun> runs;
  MarkupStyle style;
  auto addText = [&](char c) {
    // A break or a change of style starts a new run, so "a/Bb" gives two runs, while codes with no
    // text between them leave none.
    if (runs.empty() || runs.back().lineBreak || !(runs.back().style == style)) runs.push_back({{}, style, false});
    runs.back().text += c;
  };
  auto breakLine = [&] { runs.push_back({{}, style, true}); };

  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      breakLine();
      continue;
    }
    if (c != '/' || i + 1 == text.size()) {
      addText(c);
      continue;
    }
    switch (text[i + 1]) {
      case 'B': style.bold = true; break;
      case 'b': style.bold = false; break;
      case 'L': style.size = MarkupSize::Large; break;
      case 'S': style.size = MarkupSize::Small; break;
      case 'G': style.grey = true; break;
      case 'n': breakLine(); break;
      case 'N':
        // The reset comes first, so the break already carries the default style.
        style = MarkupStyle{};
        breakLine();
        break;
      case '/': addText('/'); break;
      // This continue belongs to the for loop and skips the ++i below: "/x" gives the slash, then
      // x is read in the next round.
      default: addText(c); continue;  // the next character is text of its own
    }
    ++i;
  }
  return runs;
}

}  // namespace qel::platform
