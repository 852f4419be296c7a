// QELXLIB stand-in: the dialog look the module reads (settings file, fonts,
// colours, the display), the version of the module's own file and the modal
// dialog notices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"
#include "module_version.h"
#include "qel/dialog_records.h"
#include "qel/host_libraries.h"
#include "qel/platform/system.h"
#include "qelxlib/host_api.h"

namespace {

// Checks the library behind the dialogs' look: integers, fonts and message texts from a settings
// file, colour checks, display values, file versions and modal notices. The DialogSettingsFile
// suite reads the shipped file and so guards its contents as much as the loader, while the
// DialogLook suite writes small files of its own or calls the functions directly. A loader falls
// back to what the caller passes, so many tests pass a default that the file cannot hold. Records
// are often filled with 0xCC first, so that a field left unwritten stands out. Display values and
// the modal callback outlive a call and have to be put back.
constexpr uint16_t kEn = 0x0409, kRu = 0x0419;

// Asks the library for the path instead of building it, so the tests read the file that the
// dialogs would.
std::string ShippedSettingsFile() {
  char path[1025];
  EXPECT_TRUE(GetGUIInfFile(path, sizeof path));
  return path;
}

// A failed load is noted with EXPECT, because a gtest ASSERT cannot be used in a function that
// returns a value.
std::string Message(const std::string& file, int32_t number, uint16_t language) {
  char buffer[1025];
  EXPECT_TRUE(LoadMessageTextEx(file.c_str(), number, buffer, sizeof buffer, "", language, kEn));
  return buffer;
}

// The parts are face, size, colour, bold, italic, underline, strike-out and second colour. The two
// button fonts below differ from each other only in the bold flag.
constexpr const char* kTitleDefault = "MS Sans Serif,8,0x80000009,1,0,0,0,0x80000013";
constexpr const char* kBtnKeyDefault = "MS Sans Serif,8,0x80000012,1,0,0,0,0x80000011";
constexpr const char* kBtnDetDefault = "MS Sans Serif,8,0x80000012,0,0,0,0,0x80000011";

// The look that the dialogs read from every section they may pick.
TEST(DialogSettingsFile, ShippedFileHoldsTheWholeLookForEverySection) {
  const std::string file = ShippedSettingsFile();
  const char* integerKeys[] = {
      "SplitterSize", "ActiveCaption", "GradientActiveCaption", "InactiveCaption", "GradientInactiveCaption",
      "BtnWidthMin",  "BtnWidthMax",   "BtnHeightMin",          "BtnHeightMax",    "BtnVertSpace",
      "BtnHorzSpace"};
  const char* fontKeys[] = {"Font", "FontL", "FontS", "FontXS", "FontXL"};
  const char* font2Keys[] = {"TitleFont", "BtnKeyFont", "BtnDetFont"};
  // Each section has to be complete, because the loaders do not look into another one: a key
  // missing from QELGUI-800 gives the caller's default, not the QELGUI value.
  for (const char* section : {"QELGUI", "QELGUI-800", "QELGUI-1280"}) {
    ASSERT_TRUE(IniSectionExistsEx(file.c_str(), section)) << section;
    // The default -77777 comes back when the key is missing or unusable, so any other value proves
    // that the key is there.
    for (const char* key : integerKeys)
      EXPECT_NE(LoadIntAttrEx(file.c_str(), section, key, -77777), -77777) << section << " " << key;
    for (const char* key : fontKeys) {
      __QEL_FONT font;
      EXPECT_TRUE(LoadFontAttrEx(file.c_str(), section, key, &font)) << section << " " << key;
    }
    // With an empty default text the return value still tells whether the key was found.
    for (const char* key : font2Keys) {
      __QEL_FONT2 font;
      EXPECT_TRUE(LoadFontAttr2DefEx(file.c_str(), section, key, "", &font)) << section << " " << key;
    }
    const int32_t splitter = LoadIntAttrEx(file.c_str(), section, "SplitterSize", 0);
    EXPECT_TRUE(splitter >= 0 && splitter <= 10) << section;
    for (const char* key : {"ActiveCaption", "GradientActiveCaption", "InactiveCaption", "GradientInactiveCaption"}) {
      // System colours have the top bit set and come back as negative integers; the cast restores
      // 0x80000009 and the like.
      const auto color = static_cast<uint32_t>(LoadIntAttrEx(file.c_str(), section, key, 0));
      // ValidateColor returns a usable colour unchanged, so equality is the test of validity.
      EXPECT_EQ(ValidateColor(color), color) << section << " " << key;
    }
    // Both defaults are 0, so two missing keys would pass here; the loop over integerKeys has
    // already ruled that out.
    EXPECT_LE(LoadIntAttrEx(file.c_str(), section, "BtnWidthMin", 0),
              LoadIntAttrEx(file.c_str(), section, "BtnWidthMax", 0));
    EXPECT_LE(LoadIntAttrEx(file.c_str(), section, "BtnHeightMin", 0),
              LoadIntAttrEx(file.c_str(), section, "BtnHeightMax", 0));
  }
  EXPECT_FALSE(IniSectionExistsEx(file.c_str(), "QELGUI-640")) << "640 falls back to QELGUI";

  // The section for a 1024-pixel shell is the dialogs' own defaults.
  const std::pair<const char*, int32_t> defaults[] = {{"BtnWidthMin", 100}, {"BtnWidthMax", 460}, {"BtnHeightMin", 25},
                                                      {"BtnHeightMax", 40}, {"BtnVertSpace", 5},  {"BtnHorzSpace", 5}};
  // None of the expected values is 0, so a missing key cannot pass.
  for (const auto& [key, value] : defaults) EXPECT_EQ(LoadIntAttrEx(file.c_str(), "QELGUI", key, 0), value) << key;
  const std::pair<const char*, const char*> fontDefaults[] = {
      {"TitleFont", kTitleDefault}, {"BtnKeyFont", kBtnKeyDefault}, {"BtnDetFont", kBtnDetDefault}};
  for (const auto& [key, text] : fontDefaults) {
    __QEL_FONT2 fromFile, fromDefault;
    LoadFontAttr2DefEx(file.c_str(), "QELGUI", key, "", &fromFile);
    // A key that does not exist makes the loader parse the default text, so both records come from
    // the same parser and can be compared.
    LoadFontAttr2DefEx(file.c_str(), "QELGUI", "NoSuchKey", text, &fromDefault);
    // Compares whole records, including the bytes behind the face name. That works because the
    // loader fills them with zeros, which FontTextsGoodAndBad checks.
    EXPECT_EQ(std::memcmp(&fromFile, &fromDefault, sizeof fromFile), 0) << key;
  }
}

// The generic property page loads its texts from the settings file.
TEST(DialogSettingsFile, ShippedFileHasThePropertyPageTextsInBothLanguages) {
  const std::string file = ShippedSettingsFile();
  const std::pair<int32_t, const char*> english[] = {
      {0xFFF1, "Ok"},
      {0xFFF2, "Cancel"},
      {0xFFF3, "Apply"},
      {0xFFF4, "/GThis Component doesn't need a tuning"},
      {0xFFF5, "Component properties"},
      {0xFFF6, "General"},
  };
  for (const auto& [number, text] : english) {
    EXPECT_EQ(Message(file, number, kEn), text) << std::hex << number;
    // The Russian texts need only be present and differ from the English ones, which catches an
    // English text given for both languages.
    const std::string russian = Message(file, number, kRu);
    EXPECT_FALSE(russian.empty()) << std::hex << number;
    EXPECT_NE(russian, text) << std::hex << number;
  }
  // "Свойства компонента" in Windows-1251.
  EXPECT_EQ(Message(file, 0xFFF5, kRu), "\xD1\xE2\xEE\xE9\xF1\xF2\xE2\xE0 \xEA\xEE\xEC\xEF\xEE\xED\xE5\xED\xF2\xE0");
  for (uint16_t language : {kEn, kRu}) {
    char text[1025];
    ASSERT_TRUE(LoadMessageTextEx(file.c_str(), 0xFFF7, text, sizeof text, "", language, kEn));
    ASSERT_TRUE(QELStrIns(text, "FP FELIX RK|1|2|3|4|Maker", sizeof text));
    const std::string filled = text;
    EXPECT_NE(filled.find("/BFP FELIX RK/b"), std::string::npos) << filled;
    EXPECT_NE(filled.find("/B1.2.3.4/b"), std::string::npos) << filled;
    EXPECT_NE(filled.find("Maker"), std::string::npos) << filled;
  }
}

class DialogLook : public ::testing::Test {
 protected:
  // The display set by one test would otherwise be seen by the next; a width of 0 brings back the
  // system's own.
  void TearDown() override { QelXSetDisplay(0, 0, false); }
  qel::test::TempDir temp_;
};

TEST_F(DialogLook, SettingsFileIntegers) {
  // One key for each form of number: decimal, 0x and $ for hexadecimal, a leading zero, a sign,
  // trailing letters and nothing at all.
  const std::string file = temp_.Write("gui.ini",
                                       "[QELGUI]\nSplitterSize = 4\nActiveCaption=0x80000002\nColor=$00FF00\n"
                                       "Bad=12px\nLeadingZero=010\nNegative=-3\nEmpty=\n"
                                       "[QELGUI-800]\nSplitterSize=2\n");
  // Section names match whatever their case, and so do the keys in the table below.
  EXPECT_TRUE(IniSectionExistsEx(file.c_str(), "qelgui"));
  EXPECT_TRUE(IniSectionExistsEx(file.c_str(), "QELGUI-800"));
  EXPECT_FALSE(IniSectionExistsEx(file.c_str(), "QELGUI-640"));
  EXPECT_FALSE(IniSectionExistsEx((temp_.Dir() + "none.ini").c_str(), "QELGUI"));
  EXPECT_FALSE(IniSectionExistsEx(nullptr, "QELGUI"));
  // The default passed is -5, which no key holds, so -5 means that the value was missing or
  // unusable. Bad=12px gives -5 and not 12: a number followed by letters is refused whole.
  const struct {
    const char* section;
    const char* key;
    int32_t expected;
  } cases[] = {
      {"qelgui", "splittersize", 4},
      {"QELGUI-800", "SplitterSize", 2},
      {"QELGUI", "ActiveCaption", static_cast<int32_t>(0x80000002u)},
      {"QELGUI", "Color", 0x00FF00},
      {"QELGUI", "LeadingZero", 10},  // decimal, not octal
      {"QELGUI", "Negative", -3},
      {"QELGUI", "Bad", -5},
      {"QELGUI", "Empty", -5},
      {"QELGUI", "Missing", -5},
      {"QELGUI-640", "SplitterSize", -5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadIntAttrEx(file.c_str(), c.section, c.key, -5), c.expected) << c.section << " " << c.key;
  // A missing file gives the caller's default as well, here 7.
  EXPECT_EQ(LoadIntAttrEx((temp_.Dir() + "none.ini").c_str(), "QELGUI", "SplitterSize", 7), 7);
}

// A plain copy of a font record, so that expected values can be written in one line and compared
// field by field.
struct Font {
  std::string face;
  int32_t size;
  uint32_t color;
  int bold, italic, underline, strikeOut;
  uint32_t color2;
};

Font Fields(const __QEL_FONT2& record) {
  const __QEL_FONT& f = record.Font;
  // The length is bounded by the field, so a face without a terminator cannot be read past its
  // end.
  return {std::string(f.Name, strnlen(f.Name, sizeof f.Name)),
          f.Size,
          f.Color,
          f.Bold,
          f.Italic,
          f.Underline,
          f.StrikeOut,
          record.Color2};
}

// One check for each field, so a failure names the part that is wrong and the text it came from.
void ExpectFont(const Font& actual, const Font& expected, const std::string& what) {
  EXPECT_EQ(actual.face, expected.face) << what;
  EXPECT_EQ(actual.size, expected.size) << what;
  EXPECT_EQ(actual.color, expected.color) << what;
  EXPECT_EQ(actual.bold, expected.bold) << what;
  EXPECT_EQ(actual.italic, expected.italic) << what;
  EXPECT_EQ(actual.underline, expected.underline) << what;
  EXPECT_EQ(actual.strikeOut, expected.strikeOut) << what;
  EXPECT_EQ(actual.color2, expected.color2) << what;
}

// Good and bad font texts: a part that is missing or unusable comes from the
// default text; the rest of the text still counts.
TEST_F(DialogLook, FontTextsGoodAndBad) {
  // The font that kTitleDefault describes: what remains when a text has no usable part.
  const Font title{"MS Sans Serif", 8, 0x80000009, 1, 0, 0, 0, 0x80000013};
  // Each part is judged alone. In Arial,0,zz,x,,,,nope only the face survives, and the size
  // becomes 8, the colour 0x80000009 and bold 1, all from the title default. Size 400 is accepted
  // and 401 is not; 0x8000001E is a colour and 0x8000001F is not. An unusable colour such as
  // 0x12345678 is replaced by the default, not cut to its RGB part as ValidateColor would do. The
  // long face comes back as its first 28 characters, and parts after the eighth are ignored.
  const struct {
    const char* text;
    Font expected;
  } cases[] = {
      {"Arial,12,0x0000FF,1,0,1,0,0x00FF00", {"Arial", 12, 0x0000FF, 1, 0, 1, 0, 0x00FF00}},
      {" Courier New , 10 , $FF0000 ,0, 1 ,0,1", {"Courier New", 10, 0xFF0000, 0, 1, 0, 1, 0x80000013}},
      {"Tahoma", {"Tahoma", 8, 0x80000009, 1, 0, 0, 0, 0x80000013}},
      {"", title},
      {",,,,,,,", title},
      {"Arial,0,zz,x,,,,nope", {"Arial", 8, 0x80000009, 1, 0, 0, 0, 0x80000013}},
      {"Arial,-8,0x12345678,2,-1,0,0,0x8000001F", {"Arial", 8, 0x80000009, 1, 1, 0, 0, 0x80000013}},
      {"Arial,400,0x8000001E,0,0,0,0,0", {"Arial", 400, 0x8000001E, 0, 0, 0, 0, 0}},
      {"Arial,401,16777216,0", {"Arial", 8, 0x80000009, 0, 0, 0, 0, 0x80000013}},
      {"Arial,9,0xFFFFFF,0,0,0,0,0x80000002,extra,parts", {"Arial", 9, 0xFFFFFF, 0, 0, 0, 0, 0x80000002}},
      {"An extraordinarily long font face name,9",
       {"An extraordinarily long font", 9, 0x80000009, 1, 0, 0, 0, 0x80000013}},
      {"\xD8\xF0\xE8\xF4\xF2,11", {"\xD8\xF0\xE8\xF4\xF2", 11, 0x80000009, 1, 0, 0, 0, 0x80000013}},
  };
  std::string file = "[QELGUI]\n";
  // The cases share one file under the keys F0, F1 and so on; the same index finds them again
  // below.
  for (size_t i = 0; i < std::size(cases); ++i) file += "F" + std::to_string(i) + "=" + cases[i].text + "\n";
  const std::string path = temp_.Write("fonts.ini", file);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = "F" + std::to_string(i);
    __QEL_FONT2 record;
    std::memset(&record, 0xCC, sizeof record);
    // True even for an empty text: the result tells that the key exists, not that its text was
    // usable.
    EXPECT_TRUE(LoadFontAttr2DefEx(path.c_str(), "QELGUI", key.c_str(), kTitleDefault, &record)) << cases[i].text;
    ExpectFont(Fields(record), cases[i].expected, cases[i].text);
    const size_t length = strnlen(record.Font.Name, sizeof record.Font.Name);
    ASSERT_LT(length, sizeof record.Font.Name) << "the face is zero-terminated";
    // Each byte behind the face must be zero, not the 0xCC put there above, or two equal fonts
    // could differ when compared as whole records.
    for (size_t b = length; b < sizeof record.Font.Name; ++b) EXPECT_EQ(record.Font.Name[b], 0) << cases[i].text;
    EXPECT_EQ(record.Font.HostValue, 0) << cases[i].text;
  }
}

TEST_F(DialogLook, MissingKeyOrFileGivesTheDefaultFont) {
  const std::string path = temp_.Write("fonts.ini", "[QELGUI]\nFont=Arial,12,0x0000FF,1,0,0,0\n");
  const std::string missingFile = temp_.Dir() + "none.ini";
  // The font used when the caller gives no default text; its second colour equals its first.
  const Font builtIn{"MS Sans Serif", 8, 0x80000008, 0, 0, 0, 0, 0x80000008};
  const Font title{"MS Sans Serif", 8, 0x80000009, 1, 0, 0, 0, 0x80000013};
  const Font detail{"MS Sans Serif", 8, 0x80000012, 0, 0, 0, 0, 0x80000011};
  // Expected from the default text Verdana,x,0x0000FF: the unusable size comes from the built-in
  // font, and the second colour, which the text lacks, follows the text's own 0x0000FF and not the
  // built-in 0x80000008.
  const Font verdana{"Verdana", 8, 0x0000FF, 0, 0, 0, 0, 0x0000FF};
  // The record is filled in either way, and found only tells whether the key was in the file. In
  // the first case the key's text has no second colour, so 0x80000011 comes from the default text.
  const struct {
    const char* file;
    const char* section;
    const char* key;
    const char* defaultText;
    bool found;
    Font expected;
  } cases[] = {
      {path.c_str(), "QELGUI", "Font", kBtnKeyDefault, true, {"Arial", 12, 0x0000FF, 1, 0, 0, 0, 0x80000011}},
      {path.c_str(), "QELGUI", "TitleFont", kTitleDefault, false, title},
      {path.c_str(), "QELGUI-800", "Font", kBtnDetDefault, false, detail},
      {missingFile.c_str(), "QELGUI", "Font", kTitleDefault, false, title},
      {path.c_str(), "QELGUI", "TitleFont", "Verdana,x,0x0000FF", false, verdana},
      {path.c_str(), "QELGUI", "TitleFont", nullptr, false, builtIn},
      {nullptr, "QELGUI", "Font", nullptr, false, builtIn},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.section) + " " + c.key + " over " + (c.defaultText ? c.defaultText : "null");
    __QEL_FONT2 record;
    std::memset(&record, 0xCC, sizeof record);
    EXPECT_EQ(LoadFontAttr2DefEx(c.file, c.section, c.key, c.defaultText, &record), c.found) << what;
    ExpectFont(Fields(record), c.expected, what);
  }
  // With no record to fill the answer is false, although the key exists.
  EXPECT_FALSE(LoadFontAttr2DefEx(path.c_str(), "QELGUI", "Font", kTitleDefault, nullptr));

  // The plain font record: the key's text, else the built-in font; its 44
  // bytes and not one more.
  struct {
    __QEL_FONT font;
    // Lies directly behind the font record, so a loader that writes too much changes these bytes.
    char after[4];
  } plain;
  std::memset(&plain, 0xCC, sizeof plain);
  EXPECT_TRUE(LoadFontAttrEx(path.c_str(), "QELGUI", "Font", &plain.font));
  EXPECT_STREQ(plain.font.Name, "Arial");
  EXPECT_EQ(plain.font.Size, 12);
  EXPECT_EQ(plain.font.Bold, 1);
  for (char c : plain.after) EXPECT_EQ(c, '\xCC') << "wrote past the record";
  // The record still holds Arial 12 from the load above, so the values below prove that a failed
  // lookup writes the built-in font over it.
  EXPECT_FALSE(LoadFontAttrEx(path.c_str(), "QELGUI", "FontXL", &plain.font));
  EXPECT_STREQ(plain.font.Name, "MS Sans Serif");
  EXPECT_EQ(plain.font.Size, 8);
  EXPECT_EQ(plain.font.Color, 0x80000008u);
  EXPECT_EQ(plain.font.Bold, 0);
  EXPECT_FALSE(LoadFontAttrEx(path.c_str(), "QELGUI", "Font", nullptr));
}

TEST_F(DialogLook, ValidColoursPassAndOthersKeepTheirRgbPart) {
  // Plain colours up to 0xFFFFFF and system colours from 0x80000000 to 0x8000001E stay as they
  // are. Others lose their top byte: 0x8000001F becomes 0x00001F, and 0x1000000 becomes 0.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x000000, 0x000000},       {0xFFFFFF, 0xFFFFFF},       {0x1000000, 0x000000},
      {0x80000000u, 0x80000000u}, {0x8000000Fu, 0x8000000Fu}, {0x8000001Eu, 0x8000001Eu},
      {0x8000001Fu, 0x00001F},    {0x12345678u, 0x345678},    {0xFFFFFFFFu, 0xFFFFFF},
  };
  for (const auto& [color, expected] : cases) EXPECT_EQ(ValidateColor(color), expected) << std::hex << color;
}

TEST_F(DialogLook, DisplayIsWhatTheHostSetElseTheSystems) {
  QelXSetDisplay(800, 16, true);
  EXPECT_EQ(GetShellWidth(), 800);
  EXPECT_EQ(GetBitsPerPixel(), 16);
  EXPECT_TRUE(GetTouchScreenMode());
  // Neither 0 nor -1 is a usable value, so the system's own are returned. They depend on the
  // machine, so only their sign can be checked.
  QelXSetDisplay(0, -1, false);
  EXPECT_GT(GetShellWidth(), 0);
  EXPECT_GT(GetBitsPerPixel(), 0);
  EXPECT_FALSE(GetTouchScreenMode());
}

TEST_F(DialogLook, CharacterSetOfTheLanguage) {
  // 0x0409 and 0x0809 are two forms of English and get the same answer. A language without an
  // entry of its own, such as 0x0407 or 0, gets 1.
  const std::pair<uint16_t, int32_t> cases[] = {
      {0x0419, 204}, {0x0422, 204}, {0x0423, 204}, {0x043F, 204}, {0x0409, 0}, {0x0809, 0}, {0x0407, 1}, {0, 1},
  };
  for (const auto& [language, charset] : cases) EXPECT_EQ(GetQELLangCharset(language), charset) << std::hex << language;
}

std::string BuiltModule() {
  // The address of this variable lies in the test program, which leads to the program's directory;
  // the built module has to be there too.
  static int anchor;
  return qel::platform::ModuleDirectoryOf(&anchor) + QEL_MODULE_FILE;
}

// The property page shows the version of the module's own file.
TEST_F(DialogLook, FileInfoOfTheBuiltModule) {
  // Version numbers and maker must be the same whichever language is asked for.
  for (uint16_t language : {kEn, kRu}) {
    __QEL_FILE_VERSION version;
    std::memset(&version, 0xCC, sizeof version);
    ASSERT_TRUE(GetFileInfo(BuiltModule().c_str(), &version, language)) << BuiltModule();
    EXPECT_EQ(version.Major, QEL_MODULE_VERSION_MAJOR);
    EXPECT_EQ(version.Minor, QEL_MODULE_VERSION_MINOR);
    EXPECT_EQ(version.Release, QEL_MODULE_VERSION_RELEASE);
    EXPECT_EQ(version.Build, QEL_MODULE_VERSION_BUILD);
    EXPECT_STREQ(version.CompanyName, QEL_MODULE_MAKER);
  }
}

TEST_F(DialogLook, FileWithoutVersionGivesFalseAndZeros) {
  const std::string text = temp_.Write("plain.txt", "no version here\n");
  const std::string missing = temp_.Dir() + "missing.dll";
  // A file without a version, a file that does not exist, an empty path and a null one must all
  // end alike. The cast gives the null the type of the other entries, without which the list has
  // no common type.
  for (const char* path : {text.c_str(), missing.c_str(), "", static_cast<const char*>(nullptr)}) {
    __QEL_FILE_VERSION version;
    std::memset(&version, 0xCC, sizeof version);
    EXPECT_FALSE(GetFileInfo(path, &version, kEn)) << (path ? path : "null");
    const __QEL_FILE_VERSION zero{};
    // Compared byte for byte, so a failure must clear the whole record, not only its numbers.
    EXPECT_EQ(std::memcmp(&version, &zero, sizeof version), 0) << (path ? path : "null");
  }
  // The file does have a version here; only the null record makes the call fail.
  EXPECT_FALSE(GetFileInfo(BuiltModule().c_str(), nullptr, kEn));
}

struct ModalCall {
  void* form;
  bool shown;
};

void RecordModal(void* data, void* form, bool shown) {
  // data is the pointer given when the callback was set, so it must be a vector of ModalCall that
  // is still alive.
  static_cast<std::vector<ModalCall>*>(data)->push_back({form, shown});
}

TEST_F(DialogLook, ModalNoticesReachTheHost) {
  std::vector<ModalCall> calls;
  int form = 0;
  OnShowModal(&form);  // nobody listens: nothing happens
  QelXSetModalCallback(&RecordModal, &calls);
  OnShowModal(&form);
  OnHideModal(&form);
  // The callback holds the address of a local vector, so it has to be removed before the test
  // ends.
  QelXSetModalCallback(nullptr, nullptr);
  OnHideModal(&form);
  // Two calls, not four: the notices before the callback was set and after it was removed left no
  // trace.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].form, &form);
  EXPECT_TRUE(calls[0].shown);
  EXPECT_EQ(calls[1].form, &form);
  EXPECT_FALSE(calls[1].shown);
}

}  // namespace
