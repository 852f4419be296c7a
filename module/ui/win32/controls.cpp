/*
 * Creates a form's child windows, finds them again by layout name, and keeps the pages of a tab
 * control in step with its tabs. ControlSet's factory methods pass window class and styles to
 * Create, which sets ID, name property and font and records the handle in byName_. Pages made by
 * Page forward their controls' messages to the top-level form. TabPages keeps the pages in tab
 * order and turns a tab index into a page by counting those switched on, so a change to that list
 * has to go through Rebuild. InitControlsOnce must run before windows of the classes it registers
 * are made.
 */
#include "controls.h"

#include <richedit.h>

#include <mutex>

#include "control_ids.h"
#include "qel/platform/text.h"

namespace qel::ui::win32 {
namespace {

// InitControlsOnce registers the class under this name and ControlSet::Page creates windows by it;
// the two must agree or page creation fails.
constexpr const wchar_t* kPageClass = L"QelPage";

// A page hands what its controls report to the form above it, and paints in
// the form's colour.
LRESULT CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Controls send these messages to their direct parent, which is the page, so without
    // forwarding the form would not hear of them.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    // GA_ROOT climbs parents but not owners, so it stops at the dialog itself. The form's answer
    // is returned because the sender uses it, such as the brush for WM_CTLCOLORSTATIC.
    case WM_DRAWITEM: return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    case WM_ERASEBKGND: {
      // The form's face, as its labels have it.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_CTLCOLORDLG, wParam, 0));
      // With no brush from the form, DefWindowProcW erases with the class brush set in
      // InitControlsOnce.
      if (!brush) break;
      RECT rect;
      GetClientRect(hwnd, &rect);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, brush);
      // A nonzero answer tells the system that the background is already erased.
      return 1;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// The caller owns the returned font and must delete it once no window uses it.
HFONT CreateFontFrom(const ui::FontSpec& font) {
  HDC screen = GetDC(nullptr);
  // Points become pixels at the screen's vertical resolution: size 8 at 96 dpi gives 8 * 96 / 72,
  // rounded to 11. The minus sign asks for character height, not cell height.
  const int height = -MulDiv(font.size, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline, font.strikeOut,
                     static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Widen(font.face).c_str());
}

// Widen and Narrow stand between the narrow strings of the ui interfaces and the UTF-16 text of
// the window calls.
std::wstring Widen(std::string_view cp1251) { return platform::Cp1251ToUtf16(cp1251); }
std::string Narrow(const std::wstring& text) { return platform::Utf16ToCp1251(text); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One extra place holds the terminator: for "Title" the length is 5, the buffer 6, and
  // GetWindowTextW returns 5.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  // Cuts off the terminator and any surplus length; a return of 0, for empty text or a failure,
  // gives an empty string.
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

void InitControlsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                                    ICC_TREEVIEW_CLASSES | ICC_UPDOWN_CLASS |
                                                                    ICC_DATE_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // RichEdit20W; the library stays loaded for the process.
    LoadLibraryW(L"riched20.dll");
    WNDCLASSEXW page{};
    page.cbSize = sizeof page;
    page.lpfnWndProc = &PageProc;
    page.hInstance = GetModuleHandleW(nullptr);
    page.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system brush, which belongs to Windows and must not be deleted.
    page.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    page.lpszClassName = kPageClass;
    RegisterClassExW(&page);
  });
}

ControlSet::~ControlSet() = default;

// The old font is not deleted here. Windows do not own their font, so the caller may delete the
// old one only after this call.
void ControlSet::Refont(HFONT font) {
  font_ = font;
  for (const auto& [name, hwnd] : byName_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HWND ControlSet::Create(std::string_view name, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                        DWORD exStyle, HWND parent, Box box) {
  const int id = ControlId(name);
  // The window property stores this pointer and not a copy, so the text must outlive the window.
  const char* stored = ControlName(name);
  // For a child window the menu argument carries the control ID.
  HWND hwnd = CreateWindowExW(exStyle, windowClass, text.c_str(), style | WS_CHILD, box.x, box.y, box.w, box.h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // A failed creation leaves no entry in byName_, so Find returns null for a new name.
  if (!hwnd) return nullptr;
  if (stored) SetPropW(hwnd, kNameProperty, const_cast<char*>(stored));
  if (font_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // A second control under the same name replaces the first in the map, but does not destroy its
  // window.
  byName_[std::string(name)] = hwnd;
  return hwnd;
}

HWND ControlSet::Label(std::string_view name, HWND parent, Box box, const std::wstring& text) {
  return Create(name, L"STATIC", text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, parent, box);
}

HWND ControlSet::Edit(std::string_view name, HWND parent, Box box, int maxLength, bool readOnly) {
  HWND edit = Create(name, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0),
                     WS_EX_CLIENTEDGE, parent, box);
  // A limit of 0 or less keeps the control's own default limit.
  if (edit && maxLength > 0) SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength), 0);
  return edit;
}

HWND ControlSet::PasswordEdit(std::string_view name, HWND parent, Box box, int maxLength) {
  HWND edit =
      Create(name, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE, parent, box);
  if (edit) {
    SendMessageW(edit, EM_SETPASSWORDCHAR, static_cast<WPARAM>(L'*'), 0);
    if (maxLength > 0) SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength), 0);
  }
  return edit;
}

// The up-down control gets no name or ID and is not in byName_; SpinOf is the way to reach it from
// the edit.
HWND ControlSet::SpinEdit(std::string_view name, HWND parent, Box box, int minimum, int maximum) {
  HWND edit =
      Create(name, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parent, box);
  if (!edit) return nullptr;
  HWND spin = CreateWindowExW(
      0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
      0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The up-down starts with no size because setting the buddy places it at the edit's right edge
  // and narrows the edit to make room.
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
  spins_[edit] = spin;
  return edit;
}

HWND ControlSet::CheckBox(std::string_view name, HWND parent, Box box, const std::wstring& text) {
  return Create(name, L"BUTTON", text, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, parent, box);
}

HWND ControlSet::Button(std::string_view name, HWND parent, Box box, const std::wstring& text) {
  return Create(name, L"BUTTON", text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, parent, box);
}

// The height of the box includes the opened list, not just the closed field.
HWND ControlSet::ComboList(std::string_view name, HWND parent, Box box) {
  return Create(name, L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, parent, box);
}

HWND ControlSet::ListBox(std::string_view name, HWND parent, Box box) {
  return Create(name, L"LISTBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                WS_EX_CLIENTEDGE, parent, box);
}

HWND ControlSet::TreeView(std::string_view name, HWND parent, Box box) {
  return Create(name, WC_TREEVIEWW, L"",
                WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                WS_EX_CLIENTEDGE, parent, box);
}

HWND ControlSet::DatePicker(std::string_view name, HWND parent, Box box) {
  return Create(name, DATETIMEPICK_CLASSW, L"", WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, 0, parent, box);
}

HWND ControlSet::TimePicker(std::string_view name, HWND parent, Box box, const wchar_t* format) {
  HWND picker =
      Create(name, DATETIMEPICK_CLASSW, L"", WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN, 0, parent, box);
  if (picker && format) SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format));
  return picker;
}

HWND ControlSet::RichEdit(std::string_view name, HWND parent, Box box, bool multiLine) {
  HWND edit =
      Create(name, RICHEDIT_CLASSW, L"",
             WS_VISIBLE | ES_READONLY | (multiLine ? ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL : 0), 0, parent, box);
  // FALSE in wParam means that the colour in lParam applies instead of the system window colour.
  if (edit) SendMessageW(edit, EM_SETBKGNDCOLOR, FALSE, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
  return edit;
}

HWND ControlSet::TabControl(std::string_view name, HWND parent, Box box) {
  return Create(name, WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                WS_EX_CONTROLPARENT, parent, box);
}

// Made hidden and with a token size; TabPages::SyncToSelection places and shows it when its tab is
// selected.
HWND ControlSet::Page(std::string_view name, HWND tabControl) {
  return Create(name, kPageClass, L"", WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, tabControl, Box{0, 0, 10, 10});
}

HWND ControlSet::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

HWND ControlSet::SpinOf(HWND edit) const {
  auto it = spins_.find(edit);
  return it == spins_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- tab pages

void TabPages::Add(HWND page, const std::wstring& caption) {
  pages_.push_back({page, caption, true});
  // The new entry is at the end, so the control's current index still names the same page.
  Rebuild(Selected());
  if (pages_.size() == 1) Select(page);
}

void TabPages::SetCaption(HWND page, const std::wstring& caption) {
  for (Entry& entry : pages_)
    if (entry.page == page) entry.caption = caption;
  Rebuild(Selected());
}

void TabPages::SetOnControl(HWND page, bool on) {
  // Read before the flag changes, since Selected counts visible pages. With A, B, C and C selected
  // at index 2, taking A off first would leave index 2 pointing past the end.
  HWND selected = Selected();
  for (Entry& entry : pages_)
    if (entry.page == page) entry.on = on;
  // When the selected page itself goes, null makes Rebuild fall back to the first visible tab.
  Rebuild(selected == page && !on ? nullptr : selected);
}

bool TabPages::IsOnControl(HWND page) const {
  for (const Entry& entry : pages_)
    if (entry.page == page) return entry.on;
  return false;
}

std::vector<HWND> TabPages::Visible() const {
  std::vector<HWND> out;
  for (const Entry& entry : pages_)
    if (entry.on) out.push_back(entry.page);
  return out;
}

HWND TabPages::Selected() const {
  const int index = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
  const std::vector<HWND> visible = Visible();
  return index >= 0 && index < static_cast<int>(visible.size()) ? visible[static_cast<size_t>(index)] : nullptr;
}

void TabPages::Select(HWND page) {
  const std::vector<HWND> visible = Visible();
  for (size_t i = 0; i < visible.size(); ++i) {
    if (visible[i] != page) continue;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages have to be switched here. A page that is
    // off or unknown does not get this far.
    SendMessageW(tab_, TCM_SETCURSEL, i, 0);
    SyncToSelection();
    return;
  }
}

void TabPages::SyncToSelection() {
  HWND selected = Selected();
  for (const Entry& entry : pages_) {
    if (entry.page == selected) {
      // Sized before it is shown, since the tab control may have changed size while the page was
      // hidden.
      Place(entry.page);
      SetWindowPos(entry.page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    } else {
      ShowWindow(entry.page, SW_HIDE);
    }
  }
}

void TabPages::Rebuild(HWND keepSelected) {
  SendMessageW(tab_, TCM_DELETEALLITEMS, 0, 0);
  int index = 0;
  int selectedIndex = 0;
  for (Entry& entry : pages_) {
    if (!entry.on) continue;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = entry.caption.data();
    SendMessageW(tab_, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
    if (entry.page == keepSelected) selectedIndex = index;
    ++index;
  }
  // With no tab left the selection stays empty, and SyncToSelection then hides all the pages.
  if (index > 0) SendMessageW(tab_, TCM_SETCURSEL, selectedIndex, 0);
  SyncToSelection();
}

void TabPages::Place(HWND page) const {
  RECT area;
  GetClientRect(tab_, &area);
  // FALSE turns the control's full rectangle into the area below the tabs. The page is a child of
  // the tab control, so these client coordinates fit MoveWindow directly.
  SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

}  // namespace qel::ui::win32
