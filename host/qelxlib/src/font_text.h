#pragma once
// Values of the dialog settings file: numbers, colours and font texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qel/dialog_records.h"

namespace qel::host {

// Decimal with an optional sign, 0x or $ hexadecimal (32 bits).
bool ParseSettingNumber(std::string_view text, int32_t* value);

// An RGB value (0 to 0xFFFFFF) or a Windows system colour, 0x80000000 plus
// an index GetSysColor knows (0 to 30).
bool IsValidColor(uint32_t color);

// A font text as the settings file writes it, "face,size,colour,bold,italic,
// underline,strikeout,second colour"; each part that is missing or unusable
// stays empty.
struct FontParts {
  std::optional<std::string> face;  // trimmed, cut to 29 characters
  std::optional<int32_t> size;      // 1 to 400 points
  std::optional<uint32_t> color;    // valid colours only
  std::optional<bool> bold, italic, underline, strikeOut;
  std::optional<uint32_t> color2;
};
FontParts ParseFontText(std::string_view text);

// The font of `parts`; a part it lacks comes from `fallback`, then from the
// built-in font "MS Sans Serif,8,0x80000008,0,0,0,0" whose second colour is
// its first.
__QEL_FONT2 ResolveFont(const FontParts& parts, const FontParts& fallback);

}  // namespace qel::host
