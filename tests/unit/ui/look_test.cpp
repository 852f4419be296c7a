// The look model: what it reads of the host's dialog settings and the rules
// the views draw and handle their frame by.
#include "ui/look.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "framework/host_libs.h"

namespace qel::ui {
namespace {

// The host's dialog functions over a settings file in memory.
struct DialogSettings {
  int32_t shellWidth = 1024;
  int32_t bitsPerPixel = 32;
  bool touchScreen = false;
  std::set<std::string> sections{"QELGUI"};
  std::map<std::string, int32_t> ints;  // "section/key"

  static inline DialogSettings* current = nullptr;

  DialogSettings() {
    current = this;
    table = NoHostLibraries();
    table.GetBitsPerPixel = &BitsPerPixel;
    table.GetShellWidth = &ShellWidth;
    table.GetTouchScreenMode = &Touch;
    table.IniSectionExistsEx = &SectionExists;
    table.LoadIntAttrEx = &LoadInt;
    table.ValidateColor = &Validate;
    SetHostLibraries(&table);
  }
  ~DialogSettings() {
    SetHostLibraries(nullptr);
    current = nullptr;
  }
  static int32_t QEL_CALL ShellWidth() { return current->shellWidth; }
  static int32_t QEL_CALL BitsPerPixel() { return current->bitsPerPixel; }
  static bool QEL_CALL Touch() { return current->touchScreen; }
  static bool QEL_CALL SectionExists(const char*, const char* section) { return current->sections.count(section) != 0; }
  static int32_t QEL_CALL LoadInt(const char*, const char* section, const char* key, int32_t fallback) {
    auto found = current->ints.find(std::string(section) + "/" + key);
    return found == current->ints.end() ? fallback : found->second;
  }
  static uint32_t QEL_CALL Validate(uint32_t colour) { return colour; }

  HostLibraries table;
};

TEST(Look, SectionFollowsTheShellWidthOnlyWhenTheFileHasIt) {
  struct Case {
    int32_t width;
    bool has800;
    const char* section;
  } cases[] = {
      {1024, true, "QELGUI"}, {800, true, "QELGUI-800"}, {800, false, "QELGUI"}, {1280, true, "QELGUI"}};
  for (const Case& c : cases) {
    DialogSettings host;
    host.shellWidth = c.width;
    if (c.has800) host.sections.insert("QELGUI-800");
    SCOPED_TRACE(c.width);
    EXPECT_EQ(LookSection("gui.ini"), c.section);
    EXPECT_EQ(LoadLook("gui.ini", {}, {}).section, c.section);
  }
}

TEST(Look, ValuesComeFromTheChosenSectionWithinTheirLimits) {
  struct Case {
    int32_t splitter;
    int32_t want;
  } cases[] = {{15, 10}, {-3, 0}, {4, 4}};
  for (const Case& c : cases) {
    DialogSettings host;
    host.shellWidth = 800;
    host.sections.insert("QELGUI-800");
    host.ints["QELGUI-800/SplitterSize"] = c.splitter;
    host.ints["QELGUI-800/BtnWidthMax"] = 300;
    host.ints["QELGUI/BtnWidthMax"] = 999;
    const Look look = LoadLook("gui.ini", {}, {});
    EXPECT_EQ(look.splitterSize, c.want);
    EXPECT_EQ(ModuleSplitterSize(), c.want);
    EXPECT_EQ(look.buttons.widthMax, 300);
    EXPECT_EQ(look.buttons.heightMin, 25);  // missing: the default
  }
}

TEST(Look, BitDepthAndTouchScreenDecideTitleAndButtonRow) {
  struct Case {
    int32_t bits;
    bool touch, keepLayout;
    bool flat, row;
  } cases[] = {{32, false, false, false, false}, {16, true, false, false, true}, {15, true, true, true, false},
               {8, false, false, true, false}};
  for (const Case& c : cases) {
    DialogSettings host;
    host.bitsPerPixel = c.bits;
    host.touchScreen = c.touch;
    LookOptions options;
    options.keepLayout = c.keepLayout;
    const Look look = LoadLook("gui.ini", {}, options);
    EXPECT_EQ(look.flatTitle, c.flat) << c.bits;
    EXPECT_EQ(look.buttonRowVisible, c.row) << c.bits;
  }
}

TEST(Look, CaptionColoursResolveSystemColours) {
  DialogSettings host;
  host.ints["QELGUI/ActiveCaption"] = 0x00123456;
  const Look look = LoadLook("gui.ini", {}, {});
  EXPECT_EQ(look.activeCaption, 0x00123456u);
  EXPECT_EQ(look.gradientActiveCaption, ClassicSystemColours()[27]);
  EXPECT_EQ(look.inactiveCaption, ClassicSystemColours()[3]);
}

TEST(Look, Shades) {
  const SystemColours& sys = ClassicSystemColours();
  struct Case {
    uint32_t colour;
    Shades want;
  } cases[] = {
      // Dark: raised by 64 (at least 144) and 32 (at least 112), lowered by 64 and 128 (at least 0).
      {MakeColour(10, 100, 200),
       {MakeColour(144, 164, 255), MakeColour(112, 132, 232), MakeColour(0, 36, 136), MakeColour(0, 0, 72)}},
      // Bright: the system's 3D colours; the light ones alike, so the second is the colour itself.
      {MakeColour(250, 250, 250), {sys[22], MakeColour(250, 250, 250), sys[16], sys[21]}},
      {MakeColour(240, 240, 235), {MakeColour(255, 255, 255), MakeColour(240, 240, 235), MakeColour(176, 176, 171),
                                   MakeColour(112, 112, 107)}},
      {MakeColour(250, 250, 200), {MakeColour(255, 255, 255), MakeColour(255, 255, 232), MakeColour(186, 186, 136),
                                   MakeColour(122, 122, 72)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShadesOf(c.colour), c.want) << std::hex << c.colour;
}

TEST(Look, GlyphsTakeTheInkOfTheirBackground) {
  EXPECT_EQ(GlyphInk(MakeColour(10, 36, 106)), MakeColour(255, 255, 255));
  EXPECT_EQ(GlyphInk(MakeColour(212, 208, 200)), MakeColour(0, 0, 0));
  std::vector<Colour> glyph = {5, 5, 7, 5, 9};
  RecolourGlyph(glyph, MakeColour(0, 0, 0));
  EXPECT_EQ(glyph, (std::vector<Colour>{5, 5, 0xFFFFFF, 5, 0xFFFFFF}));
}

TEST(Look, ButtonSize) {
  const ButtonMetrics m;  // 100..460 wide, 25..40 high, spacing 5
  struct Case {
    Size text;
    bool glyph;
    Size want;
  } cases[] = {
      {{20, 10}, false, {100, 25}},   // below the minimums
      {{200, 20}, false, {210, 30}},  // text plus spacing
      {{450, 13}, false, {460, 25}},  // wider than the maximum less the spacing: exactly the maximum
      {{900, 60}, false, {460, 40}},
      {{200, 20}, true, {210, 33}},  // a glyph keeps its height
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonSize(c.text, c.glyph, 33, m), c.want) << c.text.width;
}

TEST(Look, EnterGoesToTheFirstVisibleEnabledTaggedButton) {
  struct Case {
    const char* name;
    std::vector<RowButton> row;
    EnterOutcome want;
  } cases[] = {
      {"untagged and disabled skipped", {{0, true, true, false, 2}, {1, true, false, false, 1}, {1, true, true, false, 1}},
       {true, 2, false, 1}},
      {"own click", {{1, true, true, true, 0}}, {true, 0, true, 0}},
      {"hidden: Enter passes", {{1, false, true, false, 1}}, {false, -1, false, 0}},
      {"empty row", {}, {false, -1, false, 0}},
  };
  for (const Case& c : cases) {
    const EnterOutcome got = HandleEnterKey(c.row);
    EXPECT_EQ(got.handled, c.want.handled) << c.name;
    EXPECT_EQ(got.index, c.want.index) << c.name;
    EXPECT_EQ(got.click, c.want.click) << c.name;
    EXPECT_EQ(got.modalResult, c.want.modalResult) << c.name;
  }
}

TEST(Look, FocusReturnsToTheControlThatHadItBefore) {
  FocusReturn focus;
  EXPECT_EQ(focus.Target(99), 99);  // nothing recorded: MainPanel
  focus.Focused(false, 4);          // control 4 had the focus when another got it
  focus.Focused(true, 7);           // a ReturnFocus control records nothing
  EXPECT_EQ(focus.Target(99), 4);
}

TEST(Look, DraggingMovesOnlyWithTheLeftButton) {
  DragTracker drag;
  drag.Start({10, 10});
  EXPECT_EQ(drag.Move({25, 5}, true), (Point{15, -5}));
  EXPECT_EQ(drag.Move({25, 5}, false), std::nullopt);  // the right button held
}

TEST(Look, ButtonRowPlacement) {
  const Size screen{1024, 768};
  struct Case {
    const char* name;
    Rect form;
    bool shown;
    Placement placement;
    Rect want;
  } cases[] = {
      {"hidden, not centred", {100, 100, 400, 300}, false, {}, {100, 100, 400, 255}},
      {"shown, screen centred", {0, 0, 400, 300}, true, {false, false, true}, {312, 211, 400, 345}},
      {"shown, vertically centred", {7, 0, 400, 300}, true, {true, false, false}, {7, 211, 400, 345}},
      {"kept on the screen", {900, 700, 400, 300}, true, {}, {624, 423, 400, 345}},
      {"never negative", {-50, -20, 400, 300}, false, {}, {0, 0, 400, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceAfterButtonRow(c.form, 45, c.shown, c.placement, screen), c.want) << c.name;
}

}  // namespace
}  // namespace qel::ui
