#pragma once
// Fills a rich edit control of the system with text in the host's mark-up
// (qel/platform/markup.h): bold, grey, large and small runs over a base font.
// On Windows the control is a rich edit's HWND; elsewhere there is no such
// control and the call answers false.
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::platform {

struct RichTextFont {
  std::string face = "MS Sans Serif";  // cp1251
  int32_t points = 8;
  uint32_t colour = 0;  // 0x00BBGGRR; above 0xFFFFFF a system colour by its low byte
  bool bold = false, italic = false, underline = false, strikeOut = false;
  int32_t charset = 1;
};

// Replaces the control's text. False when `control` is no rich edit.
bool FillRichEdit(void* control, std::string_view markup, const RichTextFont& font);

}  // namespace qel::platform
