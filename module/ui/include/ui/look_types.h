#pragma once
// The host-styled look of the module's dialogs as data: what the look model
// reads from the host's dialog settings and what a view draws with. Colours
// are Windows COLORREF values (0x00BBGGRR) with system colours already
// resolved, so a view only draws.
#include <cstdint>
#include <string>

namespace qel::ui {

using Colour = uint32_t;  // 0x00BBGGRR

inline constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c & 0xFF); }
inline constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
inline constexpr Colour MakeColour(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}

struct FontSpec {
  std::string face;  // cp1251
  int32_t size = 8;  // points
  Colour colour = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  // The title font's inactive text colour, the button fonts' embossing.
  Colour colour2 = 0;
  int32_t charset = 1;  // GetQELLangCharset of the text's language
  bool operator==(const FontSpec&) const = default;
};

struct ButtonMetrics {
  int32_t widthMin = 100;
  int32_t widthMax = 460;
  int32_t heightMin = 25;
  int32_t heightMax = 40;
  int32_t vertSpace = 5;
  int32_t horzSpace = 5;
  bool operator==(const ButtonMetrics&) const = default;
};

// Light and dark shades of a button face.
struct Shades {
  Colour light1 = 0;  // raised by 64
  Colour light2 = 0;  // raised by 32
  Colour dark1 = 0;   // lowered by 64
  Colour dark2 = 0;   // lowered by 128
  bool operator==(const Shades&) const = default;
};

struct Look {
  std::string section = "QELGUI";
  int32_t splitterSize = 0;  // 0..10
  Colour activeCaption = 0;
  Colour gradientActiveCaption = 0;
  Colour inactiveCaption = 0;
  Colour gradientInactiveCaption = 0;
  ButtonMetrics buttons;
  FontSpec fontSmall, fontNormal, fontLarge, fontXS, fontXL;
  FontSpec titleFont, btnKeyFont, btnDetFont;
  Colour buttonFace = 0;  // the background of the button row
  // The button row shows in touch-screen mode only.
  bool buttonRowVisible = false;
  // Below 16 bits per pixel the title is one flat colour, no gradient.
  bool flatTitle = false;
};

}  // namespace qel::ui
