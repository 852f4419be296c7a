// QELStringToRichEdit of the host library fills the rich edit whose window
// handle the Win32 view gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <richedit.h>

#include <cstring>
#include <string>

#include "qel/host_libraries.h"

namespace {

// Builds a bare rich edit window for each test and has the library's fill function write marked-up
// text into it. The results are read back through the control's own messages: Text returns the
// whole content, FormatAt the format of a single character. Loading riched20.dll comes first
// because it registers the window class that the creation call names.
class RichEditFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(LoadLibraryW(L"riched20.dll"), nullptr);
    edit_ = CreateWindowExW(0, RICHEDIT_CLASSW, L"", WS_POPUP | ES_MULTILINE, 0, 0, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit_, nullptr) << "no window: does the X server run?";
  }
  void TearDown() override {
    if (edit_) DestroyWindow(edit_);
  }

  std::wstring Text() const {
    wchar_t buffer[256] = {};
    // The size is in bytes, and code page 1200 asks for UTF-16, so the text arrives as wchar_t.
    // GT_DEFAULT leaves a paragraph end as a lone CR, which the expected strings rely on.
    GETTEXTEX get{sizeof buffer, GT_DEFAULT, 1200, nullptr, nullptr};
    SendMessageW(edit_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Selects the one character at this position, since SCF_SELECTION reports on the selection; the
  // caller's selection is lost.
  CHARFORMAT2W FormatAt(LONG at) const {
    CHARRANGE range{at, at + 1};
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(edit_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
  }

  HWND edit_ = nullptr;
};

TEST_F(RichEditFill, RendersTheMarkupRunsInTheGivenFont) {
  __QEL_FONT font{};
  // Size 10 is expected back as 200 twips, 20 to the point.
  font.Size = 10;
  font.Color = RGB(0, 0, 255);
  std::strcpy(font.Name, "Arial");
  // The default text of the generic page's general text, filled in.
  ASSERT_TRUE(QELStringToRichEdit(edit_, "/L/BShop/b/N/GVersion /B1.2/b/n//", 0x0409, &font));
  EXPECT_EQ(Text(), L"Shop\rVersion 1.2\r/");

  // Positions count the CR: "Shop" is 0 to 3, the CR 4, "Version " 5 to 12, so "1.2" starts at 13.
  const struct {
    LONG at;
    bool bold;
    COLORREF colour;
    LONG twips;
  } runs[] = {
      {0, true, RGB(0, 0, 255), 14 * 20},   // large, bold
      {5, false, RGB(128, 128, 128), 200},  // after /N: plain size, grey
      {13, true, RGB(128, 128, 128), 200},  // "1.2" bold and grey
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.at);
    const CHARFORMAT2W format = FormatAt(run.at);
    EXPECT_EQ((format.dwEffects & CFE_BOLD) != 0, run.bold);
    EXPECT_EQ(format.crTextColor, run.colour);
    EXPECT_EQ(format.yHeight, run.twips);
    EXPECT_STREQ(format.szFaceName, L"Arial");
  }
}

TEST_F(RichEditFill, RefusesWhatIsNoRichEdit) {
  HWND plain = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(QELStringToRichEdit(plain, "/Btext", 0x0409, nullptr));
  EXPECT_FALSE(QELStringToRichEdit(nullptr, "/Btext", 0x0409, nullptr));
  // The real rich edit accepts the same call without a font, so a null font is not what made the
  // two calls above fail.
  EXPECT_TRUE(QELStringToRichEdit(edit_, "plain", 0x0409, nullptr));
  EXPECT_EQ(Text(), L"plain");
  DestroyWindow(plain);
}

}  // namespace
