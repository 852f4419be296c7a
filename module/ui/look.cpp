/*
 * Reads the look of the dialogs from a settings file through the functions of HostLibs() and
 * returns it as a Look with its colours resolved. LoadLook picks the section first, because the
 * integers, colours and fonts after it are read from that section. Where the host lacks an
 * optional function or a font load fails, built-in values take its place. The splitter size is
 * also kept in a shared atomic, so ModuleSplitterSize gives 0 before the first load and the latest
 * loaded size afterwards.
 */
#include "ui/look.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/host_libs.h"

namespace qel::ui {

namespace {

constexpr const char* kTitleFontDefault = "MS Sans Serif,8,0x80000009,1,0,0,0,0x80000013";
constexpr const char* kBtnKeyFontDefault = "MS Sans Serif,8,0x80000012,1,0,0,0,0x80000011";
constexpr const char* kBtnDetFontDefault = "MS Sans Serif,8,0x80000012,0,0,0,0,0x80000011";
constexpr int32_t kPlainShellWidth = 1024;

std::atomic<int32_t> splitterSize{0};

uint32_t Validated(uint32_t colour) {
  const auto validate = HostLibs().ValidateColor;
  return validate ? validate(colour) : colour;
}

// The length is bounded by the array, so a name that fills it without a terminator is still read
// correctly. A zeroed record, which the loaders pass after a failure, comes out as black MS Sans
// Serif of 8 points.
FontSpec FromRecord(const __QEL_FONT& font, const SystemColours& system) {
  FontSpec spec;
  spec.face.assign(font.Name, strnlen(font.Name, sizeof font.Name));
  if (spec.face.empty()) spec.face = "MS Sans Serif";
  spec.size = font.Size > 0 ? font.Size : 8;
  spec.colour = ResolveColour(font.Color, system);
  spec.bold = font.Bold != 0;
  spec.italic = font.Italic != 0;
  spec.underline = font.Underline != 0;
  spec.strikeOut = font.StrikeOut != 0;
  return spec;
}

FontSpec LoadFont(const std::string& file, const std::string& section, const std::string& key,
                  const SystemColours& system) {
  __QEL_FONT font{};
  if (!HostLibs().LoadFontAttrEx(file.c_str(), section.c_str(), key.c_str(), &font)) font = __QEL_FONT{};
  return FromRecord(font, system);
}

FontSpec LoadFont2(const std::string& file, const std::string& section, const char* key, const char* defaultText,
                   const SystemColours& system) {
  __QEL_FONT2 font{};
  // A failed call loses the default text as well: the zeroed record gives black text with a black
  // second colour.
  if (!HostLibs().LoadFontAttr2DefEx(file.c_str(), section.c_str(), key, defaultText, &font)) font = __QEL_FONT2{};
  FontSpec spec = FromRecord(font.Font, system);
  spec.colour2 = ResolveColour(font.Color2, system);
  return spec;
}

}  // namespace

// A shell width of 1024 uses the plain section. Other widths look for one of their own, where the
// minus of the negated number is the separator: 800 gives "QELGUI-800". If the host cannot confirm
// that section, the plain one is used.
std::string LookSection(const std::string& settingsFile) {
  const HostLibraries& host = HostLibs();
  const int32_t width = host.GetShellWidth ? host.GetShellWidth() : kPlainShellWidth;
  if (width == kPlainShellWidth) return "QELGUI";
  const std::string own = "QELGUI" + std::to_string(-width);
  if (host.IniSectionExistsEx && host.IniSectionExistsEx(settingsFile.c_str(), own.c_str())) return own;
  return "QELGUI";
}

int32_t ModuleSplitterSize() { return splitterSize.load(); }

Look LoadLook(const std::string& file, const FontKeys& keys, const LookOptions& options, const SystemColours& system) {
  const HostLibraries& host = HostLibs();
  Look look;
  look.section = LookSection(file);
  const std::string& section = look.section;
  auto integer = [&](const char* key, int32_t fallback) {
    return host.LoadIntAttrEx ? host.LoadIntAttrEx(file.c_str(), section.c_str(), key, fallback) : fallback;
  };
  // The casts keep the bit pattern, so the fallback 0x80000002 survives the signed integer read
  // and ResolveColour then takes entry 2 of the system table.
  auto colour = [&](const char* key, uint32_t fallback) {
    return ResolveColour(Validated(static_cast<uint32_t>(integer(key, static_cast<int32_t>(fallback)))), system);
  };
  // A stored 25 becomes 10 and a stored -3 becomes 0.
  look.splitterSize = std::clamp(integer("SplitterSize", 0), 0, 10);
  splitterSize.store(look.splitterSize);

  if (options.titleColoursFromSettings) {
    look.activeCaption = colour("ActiveCaption", 0x80000002);
    look.gradientActiveCaption = colour("GradientActiveCaption", 0x8000001B);
  } else {
    look.activeCaption = ResolveColour(Validated(options.panelColour), system);
    look.gradientActiveCaption = ResolveColour(Validated(options.panelGradient), system);
  }
  look.inactiveCaption = colour("InactiveCaption", 0x80000003);
  look.gradientInactiveCaption = colour("GradientInactiveCaption", 0x8000001C);

  ButtonMetrics& b = look.buttons;
  b.widthMin = integer("BtnWidthMin", 100);
  b.widthMax = integer("BtnWidthMax", 460);
  b.heightMin = integer("BtnHeightMin", 25);
  b.heightMax = integer("BtnHeightMax", 40);
  b.vertSpace = integer("BtnVertSpace", 5);
  b.horzSpace = integer("BtnHorzSpace", 5);

  look.fontSmall = LoadFont(file, section, keys.small, system);
  look.fontLarge = LoadFont(file, section, keys.large, system);
  look.fontNormal = LoadFont(file, section, keys.normal, system);
  look.fontXS = LoadFont(file, section, "FontXS", system);
  look.fontXL = LoadFont(file, section, "FontXL", system);
  look.titleFont = LoadFont2(file, section, "TitleFont", kTitleFontDefault, system);
  look.btnKeyFont = LoadFont2(file, section, "BtnKeyFont", kBtnKeyFontDefault, system);
  look.btnDetFont = LoadFont2(file, section, "BtnDetFont", kBtnDetFontDefault, system);
  look.buttonFace = ResolveColour(0x8000000F, system);

  // With keepLayout the button row stays hidden, whatever the touch-screen mode.
  if (!options.keepLayout) {
    look.buttonRowVisible = host.GetTouchScreenMode && host.GetTouchScreenMode();
    look.titleFont.charset = 1;
  }
  look.flatTitle = FlatTitle(host.GetBitsPerPixel ? host.GetBitsPerPixel() : 32);
  return look;
}

}  // namespace qel::ui
