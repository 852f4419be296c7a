// The page's Win32 controls found by their layout names (the window property
// "QelName" the module's view gives them). A thread timer of the page's own
// thread runs the script inside the page's modal loop, so every message is
// sent on the thread that owns the windows.
#include "page_automation.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "png_file.h"

namespace qel::host {

namespace {

constexpr UINT kCloseWithResult = WM_USER + 6;  // the form's message 1030: WParam is the modal result
constexpr UINT kPollMilliseconds = 20;

// The first call measures, the second fills. The length is passed explicitly, so no terminator is
// counted, and empty text gives length 0 and an empty result.
std::wstring FromUtf8(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// Null for a window without the property, so callers check before comparing or printing.
const char* NameOf(HWND hwnd) { return static_cast<const char*>(GetPropW(hwnd, L"QelName")); }

struct Search {
  const char* name;
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first window with the name wins.
BOOL CALLBACK MatchName(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  const char* held = NameOf(hwnd);
  if (!held || std::strcmp(held, search->name) != 0) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// EnumChildWindows also descends into children of children, so controls on nested tab sheets are
// found. Null when nothing matches.
HWND FindControl(HWND form, const std::string& name) {
  Search search{name.c_str()};
  EnumChildWindows(form, &MatchName, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK MatchPage(HWND hwnd, LPARAM data) {
  if (ClassOf(hwnd) != L"QelForm" || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(data) = hwnd;
  return FALSE;
}

// What a person's edit would tell the page: the notifications that setting a
// value by message does not send.
void NotifyCommand(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

// Depth first: an item, then its subtree, then its next sibling. The match is exact, and item text
// is read only up to 255 characters.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const std::wstring& text) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    wchar_t buffer[256] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = buffer;
    query.cchTextMax = 256;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));  // the macro sends the ANSI message
    if (text == buffer) return item;
    if (HTREEITEM found = FindTreeItem(tree, TreeView_GetChild(tree, item), text)) return found;
  }
  return nullptr;
}

// Takes date and time, date alone or time alone. The extra %c catches trailing text: "2024-05-17
// 09:30" converts 5 fields and passes, while "2024-05-17 09:30x" converts 6 and fails all three
// forms. `time` is written only on success.
bool ParseDateTime(const std::string& value, SYSTEMTIME* time) {
  int year, month, day, hour, minute;
  char tail;
  if (std::sscanf(value.c_str(), "%d-%d-%d %d:%d%c", &year, &month, &day, &hour, &minute, &tail) == 5) {
  } else if (std::sscanf(value.c_str(), "%d-%d-%d%c", &year, &month, &day, &tail) == 3) {
    hour = minute = 0;
  } else if (std::sscanf(value.c_str(), "%d:%d%c", &hour, &minute, &tail) == 2) {
    // A time alone keeps the date already in `time`, so the caller fills it from the control
    // first.
    year = time->wYear;
    month = time->wMonth;
    day = time->wDay;
  } else {
    return false;
  }
  // Day 31 passes for every month here; the caller still needs the control to accept the date.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return false;
  time->wYear = static_cast<WORD>(year);
  time->wMonth = static_cast<WORD>(month);
  time->wDay = static_cast<WORD>(day);
  time->wHour = static_cast<WORD>(hour);
  time->wMinute = static_cast<WORD>(minute);
  time->wSecond = 0;
  time->wMilliseconds = 0;
  return true;
}

// The window as it draws itself, three bytes a pixel, top row first.
bool Capture(HWND form, const std::string& path) {
  RECT rect;
  GetWindowRect(form, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, the row order wanted for the picture.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so pixel i starts at byte i * 4.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    ok = PrintWindow(form, dc, 0) != FALSE;
    // GDI batches its drawing; the flush completes it before the bits are read directly.
    GdiFlush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      // The bitmap stores blue, green, red and an unused byte; the picture wants red first.
      rgb[i * 3] = pixels[i * 4 + 2];
      rgb[i * 3 + 1] = pixels[i * 4 + 1];
      rgb[i * 3 + 2] = pixels[i * 4];
    }
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first. `bits`
    // dies with the bitmap; `rgb` is already a copy.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    ok = ok && WritePng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgb);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace

// Runs the script once: Tick waits for the page, then Act sets values, takes pictures and closes
// it. Failures collect in `problems` and do not stop the later steps.
struct PageAutomation::State {
  PageScript script;
  std::vector<std::string> problems, pictures;
  bool sawPage = false;
  UINT_PTR timer = 0;

  // A timer callback gets no pointer of ours, so the state is reached through this thread's slot.
  // It is returned by reference so that the constructor and destructor can assign it.
  static State*& Current() {
    static thread_local State* current = nullptr;
    return current;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    State* state = Current();
    if (!state || state->sawPage) return;
    HWND page = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &MatchPage, reinterpret_cast<LPARAM>(&page));
    if (!page) return;
    // Set before Act, because messages sent there may run another message loop and bring Tick back
    // in. It also stops a timer message still queued after KillTimer.
    state->sawPage = true;
    KillTimer(nullptr, state->timer);
    state->timer = 0;
    state->Act(page);
  }

  void Act(HWND page) {
    for (const std::string& assignment : script.sets) Set(page, assignment);
    if (!script.screenshotDir.empty()) Pictures(page);
    // An empty choice means cancel, and anything but "ok" closes the page the same way.
    const std::string press = script.press.empty() ? "cancel" : script.press;
    if (press == "ok") {
      HWND ok = FindControl(page, "OkButton");
      // Nothing edited leaves OK unavailable; the script still means OK.
      if (ok && IsWindowEnabled(ok) && IsWindowVisible(ok))
        SendMessageW(ok, BM_CLICK, 0, 0);
      else
        PostMessageW(page, kCloseWithResult, 1, 0);
    } else {
      // Posted, not sent, so the page handles it only after this timer callback has returned to
      // its loop.
      PostMessageW(page, kCloseWithResult, 2, 0);
    }
  }

  // Splits at the first '=', so "Name=a=b" sets Name to "a=b". The window class decides how the
  // value is applied; an unknown class counts as not taken.
  void Set(HWND page, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      problems.push_back("--set " + assignment + ": CONTROL=VALUE expected");
      return;
    }
    const std::string value = assignment.substr(equals + 1);
    const std::wstring wide = FromUtf8(value);
    HWND control = FindControl(page, assignment.substr(0, equals));
    bool taken = control != nullptr;
    const std::wstring kind = control ? ClassOf(control) : L"";
    const LONG_PTR style = control ? GetWindowLongPtrW(control, GWL_STYLE) : 0;
    if (!control) {
    } else if (kind == L"Edit") {
      SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    } else if (kind == L"Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
      const bool wanted = value == "1" || _stricmp(value.c_str(), "true") == 0;
      // Clicks only when the state differs, since a click toggles the box. Clicking also notifies
      // the parent, which setting the check mark by message would not.
      if ((SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) != wanted) SendMessageW(control, BM_CLICK, 0, 0);
    } else if (kind == L"Button") {
      taken = value == "click";
      if (taken) SendMessageW(control, BM_CLICK, 0, 0);
    } else if (kind == L"ComboBox") {
      LRESULT index =
          SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
      // Item text comes before position: "2" selects an item reading "2" if there is one, else the
      // third item. "2x" is refused unless it is an item's text.
      if (index == CB_ERR) {
        char* end = nullptr;
        index = std::strtol(value.c_str(), &end, 10);
        taken = end && *end == '\0' && !value.empty();
      }
      taken = taken && SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR;
      if (taken) NotifyCommand(control, CBN_SELCHANGE);
    } else if (kind == L"ListBox") {
      const LRESULT index =
          SendMessageW(control, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
      taken = index != LB_ERR;
      if (taken) {
        SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        NotifyCommand(control, LBN_SELCHANGE);
      }
    } else if (kind == WC_TREEVIEWW) {
      HTREEITEM item = FindTreeItem(control, TreeView_GetRoot(control), wide);
      taken = item != nullptr;
      // The tree view reports the new selection to its parent itself, so nothing is sent by hand
      // here.
      if (taken) TreeView_SelectItem(control, item);
    } else if (kind == DATETIMEPICK_CLASSW) {
      SYSTEMTIME time{};
      DateTime_GetSystemtime(control, &time);
      taken = ParseDateTime(value, &time) && DateTime_SetSystemtime(control, GDT_VALID, &time);
      if (taken) {
        NMDATETIMECHANGE change{};
        change.nmhdr.hwndFrom = control;
        change.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
        change.nmhdr.code = DTN_DATETIMECHANGE;
        change.dwFlags = GDT_VALID;
        change.st = time;
        SendMessageW(GetParent(control), WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
      }
    } else {
      taken = false;
    }
    if (!taken)
      problems.push_back("--set " + assignment +
                         (control ? ": the control does not take this value" : ": no such control"));
  }

  // Every tab the page control shows, an inner page control's tabs in place
  // of the tab that holds it.
  void Pictures(HWND page) {
    std::error_code ec;
    std::filesystem::create_directories(script.screenshotDir, ec);
    HWND tabs = FindControl(page, "PageControl");
    if (!tabs) {
      Save(page, "page");
      return;
    }
    // A tab holding an inner page control with three tabs gives three pictures, named after the
    // inner sheets, and none of its own.
    EachTab(page, tabs, [&](HWND sheet) {
      HWND inner = FindWindowExW(sheet, nullptr, WC_TABCONTROLW, nullptr);
      if (!inner) {
        Save(page, NameOf(sheet) ? NameOf(sheet) : "tab");
        return;
      }
      EachTab(page, inner, [&](HWND innerSheet) { Save(page, NameOf(innerSheet) ? NameOf(innerSheet) : "tab"); });
    });
  }

  template <class Visit>
  void EachTab(HWND page, HWND tabs, Visit visit) {
    const int count = TabCtrl_GetItemCount(tabs);
    for (int i = 0; i < count; ++i) {
      // TabCtrl_SetCurSel sends no TCN_SELCHANGE, so it is sent by hand for the parent to switch
      // sheets. Only then is the visible named child looked up; a tab without one is skipped.
      TabCtrl_SetCurSel(tabs, i);
      NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
      SendMessageW(GetParent(tabs), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
      HWND shown = nullptr;
      for (HWND child = GetWindow(tabs, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && NameOf(child)) shown = child;
      if (shown) visit(shown);
    }
    (void)page;
  }

  void Save(HWND page, const std::string& name) {
    // Repaints at once, since the page's loop cannot deliver paint messages while the script runs.
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    char number[8];
    // Numbered by the pictures already written: after two, the next begins with "03-". A failed
    // one leaves its number to the next.
    std::snprintf(number, sizeof number, "%02zu", pictures.size() + 1);
    const std::string path =
        (std::filesystem::path(script.screenshotDir) / (std::string(number) + "-" + name + ".png")).string();
    if (Capture(page, path))
      pictures.push_back(path);
    else
      problems.push_back("could not write " + path);
  }
};

// Must run on the thread that will show the page: the timer and the slot both belong to the
// calling thread. Without a script no timer starts.
PageAutomation::PageAutomation(const PageScript& script) : state_(std::make_unique<State>()) {
  state_->script = script;
  if (!script.Scripted()) return;
  State::Current() = state_.get();
  state_->timer = SetTimer(nullptr, 0, kPollMilliseconds, &State::Tick);
}

// The timer is still set only if no page appeared. The slot is cleared only if it still points
// here, so a later automation keeps its own.
PageAutomation::~PageAutomation() {
  if (state_->timer) KillTimer(nullptr, state_->timer);
  if (State::Current() == state_.get()) State::Current() = nullptr;
}

std::string PageAutomation::Unavailable() const { return {}; }
std::vector<std::string> PageAutomation::Problems() const { return state_->problems; }
std::vector<std::string> PageAutomation::Pictures() const { return state_->pictures; }
bool PageAutomation::SawPage() const { return state_->sawPage; }

}  // namespace qel::host
