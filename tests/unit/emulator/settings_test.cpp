// The emulator's settings file.
#include <gtest/gtest.h>

#include <filesystem>

#include "qel/platform/text.h"
#include "settings.h"

namespace qel::emulator {
namespace {

// Parses settings from text and from a directory without a file, and checks which values win over
// the defaults. Section and key names match in any case, and spaces and quotes around values are
// dropped. The same key in a section that is not known, such as Operator=5, must not replace the 7
// set earlier. A relative state directory is joined to the base directory.
TEST(Settings, FileValuesOverrideDefaultsAndBadOnesAreIgnored) {
  const Settings s = ParseSettings(
      "; comment\n"
      "[PASSWORDS]\n operator = 7 \nAdministrator=\"29\"\n"
      "[Device]\nLineWidth=40\nMaxCaptionLength=abc\nLanguage=EN\nDescription=Касса\nSerialNumber=99\n"
      "[State]\nDirectory=state/printers\n"
      "[Other]\nOperator=5\n",
      "base");
  EXPECT_EQ(s.operatorPassword, "7");
  EXPECT_EQ(s.administratorPassword, "29");
  EXPECT_EQ(s.lineWidth, 40);
  EXPECT_EQ(s.maxCaptionLength, 32) << "not a number: the default stays";
  EXPECT_EQ(s.language, Language::English);
  EXPECT_EQ(s.description, platform::Utf8ToCp1251("Касса"));
  EXPECT_EQ(s.serialNumberPrefix, "99");
  EXPECT_EQ(std::filesystem::path(s.stateDirectory), std::filesystem::path("base/state/printers"));
}

// A missing file is no error. The empty state directory stays empty and is not joined to the given
// one.
TEST(Settings, MissingFileGivesTheDefaults) {
  const Settings s = LoadSettings("no-such-directory-for-fprnemu");
  EXPECT_EQ(s.operatorPassword, "1");
  EXPECT_EQ(s.administratorPassword, "30");
  EXPECT_TRUE(s.stateDirectory.empty());
  EXPECT_FALSE(s.description.empty());
}

}  // namespace
}  // namespace qel::emulator
