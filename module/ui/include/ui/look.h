#pragma once
// The host-styled look of the module's dialogs as a plain model: which
// section of the host's dialog settings applies, colours, button metrics and
// fonts read from it with their defaults, and the rules a view follows to
// draw and handle its frame (shades, glyph ink, button sizes, the Enter key
// over the button row, focus return, moving and sizing, showing and hiding
// the button row). No toolkit; the views draw from it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/look_types.h"

namespace qel::ui {

// The colours of the Windows system colour indexes (GetSysColor), as a
// view's system gives them. ClassicSystemColours() is the Windows standard
// scheme, for systems that have none.
using SystemColours = std::array<Colour, 31>;
const SystemColours& ClassicSystemColours();

// A colour as drawn: above 0xFFFFFF a system colour, by its low byte.
Colour ResolveColour(uint32_t colour, const SystemColours& system);

// The font keys a form reads besides FontXS, FontXL and the title and
// button fonts.
struct FontKeys {
  std::string normal = "Font";
  std::string large = "FontL";
  std::string small = "FontS";
};

// What LoadLook needs to know of the form.
struct LookOptions {
  // The title panel's tag: the caption colours come from the settings file,
  // else from the panel itself (panelColour, panelGradient).
  bool titleColoursFromSettings = true;
  uint32_t panelColour = 0x80000002;
  uint32_t panelGradient = 0x8000001B;
  // Keep the layout as it is: the button row and title font stay unchanged.
  bool keepLayout = false;
  uint16_t language = 0;  // for the title font's character set
};

// The section of the settings file: "QELGUI", or for a shell that is not
// 1024 wide "QELGUI-<width>" when the file has it.
std::string LookSection(const std::string& settingsFile);
// Reads the look through the host's dialog functions (HostLibs()).
Look LoadLook(const std::string& settingsFile, const FontKeys& keys, const LookOptions& options,
              const SystemColours& system = ClassicSystemColours());

// SplitterSize of the look last loaded, 0..10.
int32_t ModuleSplitterSize();

// Below 16 bits per pixel the title is one flat colour.
inline bool FlatTitle(int32_t bitsPerPixel) { return bitsPerPixel < 16; }

// Shades of a button face colour (system colours resolved first).
Shades ShadesOf(uint32_t colour, const SystemColours& system = ClassicSystemColours());

// The ink of a recoloured glyph on this background: white on a background
// darker than grey 0x808080, black otherwise.
Colour GlyphInk(Colour background);
// Recolours a glyph in place: every pixel that differs from the top-left one
// becomes the ink.
void RecolourGlyph(std::vector<Colour>& pixels, Colour background);

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// A button without a glyph: its text's size plus the spacing on both sides,
// within the minimum and maximum. A button with a glyph keeps its height.
Size ButtonSize(Size text, bool hasGlyph, int32_t currentHeight, const ButtonMetrics& metrics);

// The painted glyph of a key or detail button: three frames side by side.
inline Size PaintedGlyphSize(Size button) { return {3 * button.width + 9, button.height + 3}; }

// One button of the button row for the Enter key, in row order.
struct RowButton {
  int32_t tag = 0;  // 0: not asked
  bool visible = true;
  bool enabled = true;
  bool hasOwnClick = false;  // a click handler other than PressReturnKey
  int32_t modalResult = 0;
};
struct EnterOutcome {
  bool handled = false;  // the key is swallowed
  int index = -1;        // the button that handled it
  bool click = false;    // run its click handler, else take modalResult
  int32_t modalResult = 0;
};
EnterOutcome HandleEnterKey(const std::vector<RowButton>& row);

// The control a ReturnFocus control hands the focus back to.
class FocusReturn {
 public:
  using ControlId = int32_t;
  static constexpr ControlId kNone = -1;
  // A control receives the focus; `active` had it until now.
  void Focused(bool returnsFocus, ControlId active) {
    if (!returnsFocus) recorded_ = active;
  }
  // Where the focus goes: the recorded control, or the fallback (MainPanel).
  ControlId Target(ControlId fallback) const { return recorded_ == kNone ? fallback : recorded_; }

 private:
  ControlId recorded_ = kNone;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Moving the window by its title (StartDrug/Drug) or sizing it by the grip
// (StartResize/ResizeForm): only while the left button is held.
class DragTracker {
 public:
  void Start(Point mouse) { start_ = mouse; }
  // The offset to move (or grow) the form by; none without the left button.
  std::optional<Point> Move(Point mouse, bool leftButtonHeld) const {
    if (!leftButtonHeld) return std::nullopt;
    return Point{mouse.x - start_.x, mouse.y - start_.y};
  }

 private:
  Point start_;
};

struct Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
struct Placement {
  bool centreVertically = false;
  bool centreHorizontally = false;
  bool screenCentred = false;  // the form's position is screen- or desktop-centred
};
// The form after the button row was shown (grow) or hidden (shrink): its
// height changes by the row's, it is centred as asked and kept on the screen.
Rect PlaceAfterButtonRow(Rect form, int32_t rowHeight, bool shown, const Placement& placement, Size screen);

}  // namespace qel::ui
