#include "qel/platform/rich_edit.h"

#include <windows.h>

#include <richedit.h>

#include "qel/platform/markup.h"
#include "qel/platform/text.h"

namespace qel::platform {
namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr int kLargerBy = 4;  // points a /L run adds
constexpr int kSmallerBy = 1;  // and a /S run takes off

COLORREF Resolve(uint32_t colour) {
  return colour > 0xFFFFFFu ? GetSysColor(static_cast<int>(colour & 0xFFu)) : static_cast<COLORREF>(colour);
}

bool IsRichEdit(HWND window) {
  wchar_t name[64] = {};
  if (!IsWindow(window) || !GetClassNameW(window, name, 64)) return false;
  return lstrcmpiW(name, RICHEDIT_CLASSW) == 0 || lstrcmpiW(name, MSFTEDIT_CLASS) == 0 ||
         lstrcmpiW(name, L"RichEdit") == 0;
}

}  // namespace

bool FillRichEdit(void* control, std::string_view markup, const RichTextFont& font) {
  HWND edit = static_cast<HWND>(control);
  if (!IsRichEdit(edit)) return false;
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  const OleString face = Cp1251ToUtf16(font.face);
  for (const MarkupRun& run : ParseMarkup(markup)) {
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE |
                    CFM_CHARSET;
    format.dwEffects = ((font.bold || run.style.bold) ? CFE_BOLD : 0) | (font.italic ? CFE_ITALIC : 0) |
                       (font.underline ? CFE_UNDERLINE : 0) | (font.strikeOut ? CFE_STRIKEOUT : 0);
    format.crTextColor = run.style.grey ? kGrey : Resolve(font.colour);
    int points = font.points;
    if (run.style.size == MarkupSize::Large) points += kLargerBy;
    if (run.style.size == MarkupSize::Small && points > kSmallerBy + 1) points -= kSmallerBy;
    format.yHeight = points * 20;  // twips
    format.bCharSet = static_cast<BYTE>(font.charset);
    lstrcpynW(format.szFaceName, face.c_str(), LF_FACESIZE);
    const LONG end = static_cast<LONG>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    CHARRANGE at{end, end};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    const OleString text = run.lineBreak ? OleString(L"\r\n") : Cp1251ToUtf16(run.text);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return true;
}

}  // namespace qel::platform
