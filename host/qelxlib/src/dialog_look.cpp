// QELXLIB stand-in: the dialog look (settings file, fonts, colours, the
// display), the version of a file and the modal dialog notices.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "cached_files.h"
#include "file_version.h"
#include "font_text.h"
#include "qel/host_libraries.h"
#include "qel/platform/rich_edit.h"
#include "qelxlib/host_api.h"
#include "system_display.h"

namespace qel::host {
namespace {

constexpr int32_t kDefaultShellWidth = 1024;
constexpr int32_t kDefaultBitsPerPixel = 32;

std::atomic<int32_t> g_shellWidth{0};
std::atomic<int32_t> g_bitsPerPixel{0};
std::atomic<bool> g_touchScreen{false};

std::mutex g_modalLock;
QelXModalCallback g_modalCallback = nullptr;
void* g_modalData = nullptr;

// The key's text when the file has the key.
bool ReadSetting(const char* settingsFile, const char* section, const char* key, std::string* text) {
  if (!settingsFile || !section || !key) return false;
  auto file = Cached(Resolve(settingsFile));
  if (!file || !file->Contents.KeyExists(section, key)) return false;
  *text = file->Contents.ReadString(section, key, "");
  return true;
}

// What the host set, else what the system says, else the default.
int32_t DisplayValue(const std::atomic<int32_t>& set, int32_t (*system)(), int32_t fallback) {
  const int32_t value = set.load();
  if (value > 0) return value;
  const int32_t fromSystem = system();
  return fromSystem > 0 ? fromSystem : fallback;
}

void NotifyModal(void* form, bool shown) {
  std::lock_guard<std::mutex> lock(g_modalLock);
  if (g_modalCallback) g_modalCallback(g_modalData, form, shown);
}

}  // namespace
}  // namespace qel::host

using namespace qel::host;

extern "C" {

QELXLIB_API void QelXSetDisplay(int32_t shellWidth, int32_t bitsPerPixel, bool touchScreen) {
  g_shellWidth = shellWidth;
  g_bitsPerPixel = bitsPerPixel;
  g_touchScreen = touchScreen;
}

QELXLIB_API void QelXSetModalCallback(QelXModalCallback callback, void* data) {
  std::lock_guard<std::mutex> lock(g_modalLock);
  g_modalCallback = callback;
  g_modalData = data;
}

QELXLIB_API bool QEL_CALL GetGUIInfFile(char* buffer, uint32_t bufferSize) {
  return CopyCut(buffer, bufferSize, InfDir() + qel::kDialogSettingsFileName);
}

QELXLIB_API bool QEL_CALL IniSectionExistsEx(const char* settingsFile, const char* section) {
  if (!settingsFile || !section) return false;
  auto file = Cached(Resolve(settingsFile));
  return file && file->Contents.SectionExists(section);
}

QELXLIB_API int32_t QEL_CALL LoadIntAttrEx(const char* settingsFile, const char* section, const char* key,
                                           int32_t defaultValue) {
  std::string text;
  int32_t value;
  if (!ReadSetting(settingsFile, section, key, &text) || !ParseSettingNumber(text, &value)) return defaultValue;
  return value;
}

QELXLIB_API bool QEL_CALL LoadFontAttrEx(const char* settingsFile, const char* section, const char* key,
                                         __QEL_FONT* font) {
  if (!font) return false;
  std::string text;
  const bool found = ReadSetting(settingsFile, section, key, &text);
  *font = ResolveFont(found ? ParseFontText(text) : FontParts{}, FontParts{}).Font;
  return found;
}

QELXLIB_API bool QEL_CALL LoadFontAttr2DefEx(const char* settingsFile, const char* section, const char* key,
                                             const char* defaultFont, __QEL_FONT2* font) {
  if (!font) return false;
  std::string text;
  const bool found = ReadSetting(settingsFile, section, key, &text);
  *font = ResolveFont(found ? ParseFontText(text) : FontParts{}, ParseFontText(defaultFont ? defaultFont : ""));
  return found;
}

// A valid colour passes; anything else keeps its RGB part.
QELXLIB_API uint32_t QEL_CALL ValidateColor(uint32_t color) {
  return IsValidColor(color) ? color : color & 0x00FFFFFFu;
}

QELXLIB_API int32_t QEL_CALL GetShellWidth() {
  return DisplayValue(g_shellWidth, &SystemScreenWidth, kDefaultShellWidth);
}
QELXLIB_API int32_t QEL_CALL GetBitsPerPixel() {
  return DisplayValue(g_bitsPerPixel, &SystemBitsPerPixel, kDefaultBitsPerPixel);
}
QELXLIB_API bool QEL_CALL GetTouchScreenMode() { return g_touchScreen.load(); }

// Windows character sets: RUSSIAN_CHARSET for the Cyrillic languages,
// ANSI_CHARSET for English, DEFAULT_CHARSET otherwise.
QELXLIB_API int32_t QEL_CALL GetQELLangCharset(uint16_t language) {
  switch (language & 0x3FF) {
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x3F: return 204;
    case 0x09: return 0;
    default: return 1;
  }
}

QELXLIB_API bool QEL_CALL GetFileInfo(const char* path, __QEL_FILE_VERSION* version, uint16_t language) {
  if (!version) return false;
  std::memset(version, 0, sizeof *version);
  if (!path || !*path) return false;
  if (ReadFileVersion(path, language, version)) return true;
  std::memset(version, 0, sizeof *version);
  return false;
}

// The rich edit is a window handle on Windows; elsewhere there is none to fill.
QELXLIB_API bool QEL_CALL QELStringToRichEdit(void* richEdit, const char* markedUpText, uint16_t language,
                                              __QEL_FONT* font) {
  if (!richEdit || !markedUpText) return false;
  qel::platform::RichTextFont base;
  if (font) {
    if (font->Name[0]) base.face.assign(font->Name, strnlen(font->Name, sizeof font->Name));
    if (font->Size > 0) base.points = font->Size;
    base.colour = font->Color;
    base.bold = font->Bold != 0;
    base.italic = font->Italic != 0;
    base.underline = font->Underline != 0;
    base.strikeOut = font->StrikeOut != 0;
  }
  base.charset = GetQELLangCharset(language);
  return qel::platform::FillRichEdit(richEdit, markedUpText, base);
}

QELXLIB_API void QEL_CALL OnShowModal(void* form) { NotifyModal(form, true); }
QELXLIB_API void QEL_CALL OnHideModal(void* form) { NotifyModal(form, false); }

}  // extern "C"
