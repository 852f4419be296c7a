// The look's rules that need nothing of the host: colours, shades, glyph
// ink, button sizes, the Enter key and the placement of the form. The views
// build them in as they are.
#include <algorithm>

#include "ui/look.h"

namespace qel::ui {

namespace {

int ByteSum(Colour c) { return RedOf(c) + GreenOf(c) + BlueOf(c); }

// The sum is an int, so a byte cannot wrap: with by 64 and floor 144, 200 gives 255 and 10 gives
// 144.
Colour Shift(Colour c, int by, int floor) {
  auto one = [&](uint8_t byte) { return static_cast<uint8_t>(std::clamp(byte + by, floor, 255)); };
  return MakeColour(one(RedOf(c)), one(GreenOf(c)), one(BlueOf(c)));
}

}  // namespace

// The position in the table is the system colour index, so the entries must keep their order:
// 0x80000002 finds the third one, (10, 36, 106).
const SystemColours& ClassicSystemColours() {
  static const SystemColours colours = {
      MakeColour(212, 208, 200), MakeColour(58, 110, 165),  MakeColour(10, 36, 106),   MakeColour(128, 128, 128),
      MakeColour(212, 208, 200), MakeColour(255, 255, 255), MakeColour(0, 0, 0),       MakeColour(0, 0, 0),
      MakeColour(0, 0, 0),       MakeColour(255, 255, 255), MakeColour(212, 208, 200), MakeColour(212, 208, 200),
      MakeColour(128, 128, 128), MakeColour(10, 36, 106),   MakeColour(255, 255, 255), MakeColour(212, 208, 200),
      MakeColour(128, 128, 128), MakeColour(128, 128, 128), MakeColour(0, 0, 0),       MakeColour(212, 208, 200),
      MakeColour(255, 255, 255), MakeColour(64, 64, 64),    MakeColour(212, 208, 200), MakeColour(0, 0, 0),
      MakeColour(255, 255, 225), MakeColour(181, 181, 181), MakeColour(0, 0, 128),     MakeColour(166, 202, 240),
      MakeColour(192, 192, 192), MakeColour(49, 106, 197),  MakeColour(236, 233, 216)};
  return colours;
}

// Values up to 0xFFFFFF are colours already. Above that the low byte is a table index, and an
// index past the end gives black.
Colour ResolveColour(uint32_t colour, const SystemColours& system) {
  if (colour <= 0xFFFFFF) return colour;
  const uint32_t index = colour & 0xFF;
  return index < system.size() ? system[index] : 0;
}

Shades ShadesOf(uint32_t colour, const SystemColours& system) {
  const Colour c = ResolveColour(colour, system);
  Shades s;
  // A face of (212, 208, 200) sums to 620 and gets light2 (244, 240, 232) and dark1 (148, 144,
  // 136). From 720 up there is little room left to lighten, so system colours serve as the shades.
  if (ByteSum(c) < 720) {
    s.light1 = Shift(c, 64, 144);
    s.light2 = Shift(c, 32, 112);
    s.dark1 = Shift(c, -64, 0);
    s.dark2 = Shift(c, -128, 0);
  } else {
    s.light1 = ResolveColour(0x80000016, system);
    s.light2 = ResolveColour(0x8000000F, system);
    s.dark1 = ResolveColour(0x80000010, system);
    s.dark2 = ResolveColour(0x80000015, system);
  }
  // Both lights can clamp to white, as they do for (230, 230, 230); the face colour then keeps
  // them apart.
  if (s.light1 == s.light2) s.light2 = c;
  return s;
}

// The limit is 384: (58, 110, 165) sums to 333 and gets white ink, mid grey itself gets black.
Colour GlyphInk(Colour background) {
  return ByteSum(background) < ByteSum(0x808080) ? MakeColour(255, 255, 255) : MakeColour(0, 0, 0);
}

void RecolourGlyph(std::vector<Colour>& pixels, Colour background) {
  if (pixels.empty()) return;
  const Colour ink = GlyphInk(background);
  // The first pixel must belong to the background, since its colour marks the pixels to leave
  // alone.
  const Colour transparent = pixels.front();
  for (Colour& p : pixels)
    if (p != transparent) p = ink;
}

Size ButtonSize(Size text, bool hasGlyph, int32_t currentHeight, const ButtonMetrics& m) {
  Size size;
  // std::clamp needs its low bound not above the high one, so a maximum below the minimum is
  // raised to it. With the default metrics a text 60 wide needs 70 and gets 100.
  size.width = std::clamp(text.width + 2 * m.horzSpace, m.widthMin, std::max(m.widthMin, m.widthMax));
  size.height = hasGlyph ? currentHeight
                         : std::clamp(text.height + 2 * m.vertSpace, m.heightMin, std::max(m.heightMin, m.heightMax));
  return size;
}

// The first button with a tag that is visible and enabled wins; the default outcome stands for no
// such button.
EnterOutcome HandleEnterKey(const std::vector<RowButton>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    const RowButton& b = row[i];
    if (b.tag == 0 || !b.visible || !b.enabled) continue;
    return {true, static_cast<int>(i), b.hasOwnClick, b.modalResult};
  }
  return {};
}

Rect PlaceAfterButtonRow(Rect form, int32_t rowHeight, bool shown, const Placement& placement, Size screen) {
  form.height += shown ? rowHeight : -rowHeight;
  if (placement.centreVertically || placement.screenCentred) form.top = (screen.height - form.height) / 2;
  if (placement.centreHorizontally || placement.screenCentred) form.left = (screen.width - form.width) / 2;
  // These steps must stay in this order: pulling the form in from the right and bottom can make a
  // coordinate negative, and the last clamp to 0 then keeps the top left corner of an oversized
  // form on the screen.
  if (form.left + form.width > screen.width) form.left = screen.width - form.width;
  if (form.top + form.height > screen.height) form.top = screen.height - form.height;
  form.left = std::max(form.left, 0);
  form.top = std::max(form.top, 0);
  return form;
}

}  // namespace qel::ui
