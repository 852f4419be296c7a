/*
 * Draws and runs the dialog frame: a one-pixel border, a painted title, the main panel and an
 * optional button row below it. Window messages reach Handle through Proc, or through PanelProc
 * for controls on the main panel; Handle serves the frame's own buttons and passes other events to
 * the Events callbacks. Layout derives positions from clientWidth_, clientHeight_ and rowVisible_,
 * so these change before it is called. RunModal loops until EndModal sets a nonzero result_. Fonts
 * and the face brush belong to the form and are replaced together in SetLook.
 */
#include "form_window.h"

#include <windowsx.h>

#include <algorithm>

#include "control_ids.h"
#include "ui/look.h"

namespace qel::ui::win32 {
namespace {

constexpr const wchar_t* kFormClass = L"QelForm";
constexpr const wchar_t* kPanelClass = L"QelPanel";
// Windows identifies a subclass by procedure and this number together, so setting and removing
// must use the same pair.
constexpr UINT_PTR kButtonSubclass = 1;
constexpr int kCloseSize = 17;
constexpr int kToggleSize = 13;
constexpr int kToolButtonSize = 23;
constexpr int kGripSize = 13;
constexpr WORD kContextMenuKey = 93;  // VK_APPS
constexpr WORD kLeftWindowsKey = 91;  // VK_LWIN
// Message 1030: the modal result in WParam closes the form; 0 closes it as Cancel.
constexpr UINT kCloseWithResult = WM_USER + 6;

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// LineTo leaves out the end point: from x 0 to x 5 it paints 0 to 4. Callers therefore pass one
// past the last pixel they want.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  // A pen that is still selected into a DC cannot be deleted properly, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void GradientRect(HDC dc, const RECT& rect, COLORREF from, COLORREF to) {
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect.left;
  vertices[0].y = rect.top;
  // Gradient vertices take 16-bit channels, so the 8-bit value moves to the high byte: 0xFF
  // becomes 0xFF00.
  vertices[0].Red = static_cast<COLOR16>(GetRValue(from) << 8);
  vertices[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
  vertices[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
  vertices[1].x = rect.right;
  vertices[1].y = rect.bottom;
  vertices[1].Red = static_cast<COLOR16>(GetRValue(to) << 8);
  vertices[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
  vertices[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
  GRADIENT_RECT mesh{0, 1};
  GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
}

// Key text up to the first blank (tabs count), detail text after it.
void SplitButtonText(const std::wstring& text, std::wstring* key, std::wstring* detail) {
  // "F5 Save" gives key "F5" and detail "Save"; "OK" has no blank and becomes all key with an
  // empty detail. Further blanks stay in the detail.
  const size_t blank = text.find_first_of(L" \t");
  *key = text.substr(0, blank);
  *detail = blank == std::wstring::npos ? std::wstring() : text.substr(blank + 1);
}

SIZE TextExtent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // Empty text measures 0 high, so the font's line height stands in and the result still has a
  // usable height.
  if (text.empty()) {
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  SelectObject(dc, old);
  return size;
}

}  // namespace

// The parameter look is moved from, so rowVisible_ reads the member look_ instead; look_ must
// therefore be declared before rowVisible_ in the class.
FormWindow::FormWindow(HWND owner, FrameLook look, int clientWidth, int clientHeight, Events events)
    : owner_(owner),
      look_(std::move(look)),
      events_(std::move(events)),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight),
      rowVisible_(look_.look.buttonRowVisible) {
  // The common control classes have to be registered before controls_ makes its first window.
  InitControlsOnce();
  // The static runs once per process, as a window class can be registered only once under a name.
  // The panel class copies the form's and differs in procedure and name.
  static const ATOM formClass = [] {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = &FormWindow::Proc;
    form.hInstance = GetModuleHandleW(nullptr);
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW panel = form;
    panel.lpfnWndProc = &FormWindow::PanelProc;
    panel.lpszClassName = kPanelClass;
    RegisterClassExW(&panel);
    return RegisterClassExW(&form);
  }();
  (void)formClass;

  // Comes before the controls, because ControlSet::Create gives each new window the font that is
  // set at that moment.
  MakeFonts();

  // The border takes one pixel on each side: a client width of 400 makes a window 402 wide.
  const int width = clientWidth_ + 2;
  const int height = clientHeight_ + kTitleHeight + 2 + (rowVisible_ ? kButtonRowHeight : 0);
  // Negative when the dialog is wider than the screen; the creation call below then uses 0 so that
  // the top left corner stays visible.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // The owner keeps the dialog above it and on its task bar entry.
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, std::max(0, x),
                          std::max(0, y), width, height, owner_, nullptr, GetModuleHandleW(nullptr), this);
  main_ = controls_.Create("MainPanel", kPanelClass, L"", WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, hwnd_,
                           {1, kTitleHeight + 1, clientWidth_, clientHeight_});
  // Set only after creation, so PanelProc sees no form for the panel's first messages and has to
  // check for null.
  SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  close_ = controls_.Create("CancelSpeedButton", L"BUTTON", L"", WS_VISIBLE | BS_OWNERDRAW, 0, hwnd_,
                            {0, 0, kCloseSize, kCloseSize});
  // A child of the main panel, so its clicks and drawing requests arrive through PanelProc.
  toggle_ = controls_.Create("ShowHideSystemToolBarPanel", L"BUTTON", L"", WS_VISIBLE | BS_OWNERDRAW, 0, main_,
                             {0, 0, kToggleSize, kToggleSize});
  // The order counts: Handle and DrawToggle tell these buttons apart by their index. They start
  // hidden, and Layout shows them together with the row.
  for (const char* name : {"PopupSystemMenuToolButton", "PopupLocalMenuToolButton", "ShowScreenKeyBoardToolButton"})
    toolButtons_.push_back(
        controls_.Create(name, L"BUTTON", L"", BS_OWNERDRAW, 0, hwnd_, {0, 0, kToolButtonSize, kToolButtonSize}));
  Layout();
}

FormWindow::~FormWindow() {
  if (hwnd_) {
    // Cuts the link to this object first, so messages sent during destruction go to DefWindowProcW
    // and not to a form that is being taken apart.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Follows the windows' destruction, as they used these fonts until then.
  FreeFonts();
}

// Overwrites the handles without freeing the old ones; SetLook saves them beforehand and deletes
// them later.
void FormWindow::MakeFonts() {
  titleFont_ = CreateFontFrom(look_.look.titleFont);
  keyFont_ = CreateFontFrom(look_.look.btnKeyFont);
  detailFont_ = CreateFontFrom(look_.look.btnDetFont);
  controls_.SetFont(CreateFontFrom(look_.look.fontNormal));
  faceBrush_ = CreateSolidBrush(look_.look.buttonFace);
}

void FormWindow::FreeFonts() {
  for (HFONT font : {titleFont_, keyFont_, detailFont_, controls_.Font()})
    if (font) DeleteObject(font);
  if (faceBrush_) DeleteObject(faceBrush_);
  titleFont_ = keyFont_ = detailFont_ = nullptr;
  faceBrush_ = nullptr;
}

void FormWindow::SetLook(FrameLook look) {
  // The old handles are kept until the windows have taken the new fonts; deleting them earlier
  // would leave controls drawing with dead handles.
  HFONT oldPage = controls_.Font();
  HFONT oldTitle = titleFont_, oldKey = keyFont_, oldDetail = detailFont_;
  HBRUSH oldBrush = faceBrush_;
  look_ = std::move(look);
  MakeFonts();
  controls_.Refont(controls_.Font());
  // Row buttons are in the control set too, so Refont has just given them the page font. Plain
  // ones get the detail font back; painted ones choose their fonts in DrawButton.
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (!buttons_[i].painted) SendMessageW(buttonWindows_[i], WM_SETFONT, reinterpret_cast<WPARAM>(detailFont_), TRUE);
  for (HFONT font : {oldPage, oldTitle, oldKey, oldDetail})
    if (font) DeleteObject(font);
  if (oldBrush) DeleteObject(oldBrush);
  // SetButtonRowVisible resizes the window and lays it out itself, so Layout is called directly
  // only when the row stays as it was.
  if (look_.look.buttonRowVisible != rowVisible_) {
    SetButtonRowVisible(look_.look.buttonRowVisible);
  } else {
    Layout();
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FormWindow::SetTitle(const std::wstring& title) {
  SetWindowTextW(hwnd_, title.c_str());
  // The title is painted by PaintFrame from the window text, so a new text appears only after this
  // area is invalidated.
  RECT titleRect{1, 1, clientWidth_ + 1, kTitleHeight + 1};
  InvalidateRect(hwnd_, &titleRect, FALSE);
}

// buttons_, buttonWindows_ and buttonShown_ run in parallel: one index means the same button in
// all three, and the methods below depend on it.
void FormWindow::SetButtons(const std::vector<RowButton>& buttons) {
  for (HWND button : buttonWindows_) DestroyWindow(button);
  buttonWindows_.clear();
  buttons_ = buttons;
  buttonShown_.assign(buttons_.size(), true);
  for (const RowButton& button : buttons_) {
    HWND hwnd =
        controls_.Create(button.name, L"BUTTON", button.text,
                         WS_TABSTOP | (button.painted ? BS_OWNERDRAW : BS_PUSHBUTTON), 0, hwnd_, {0, 0, 10, 10});
    // Create has set the page font, but ButtonSize measures plain buttons in the detail font, so
    // the window must use that one too.
    if (!button.painted) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(detailFont_), FALSE);
    SetWindowSubclass(hwnd, &FormWindow::ButtonProc, kButtonSubclass, reinterpret_cast<DWORD_PTR>(this));
    buttonWindows_.push_back(hwnd);
  }
  Layout();
}

void FormWindow::SetButtonShown(HWND button, bool shown) {
  // A handle that is not in the row changes no flag; the layout is merely repeated.
  for (size_t i = 0; i < buttonWindows_.size(); ++i)
    if (buttonWindows_[i] == button) buttonShown_[i] = shown;
  Layout();
}

bool FormWindow::ButtonShown(HWND button) const {
  for (size_t i = 0; i < buttonWindows_.size(); ++i)
    if (buttonWindows_[i] == button) return buttonShown_[i];
  return false;
}

HWND FormWindow::Button(const char* name) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (std::string_view(buttons_[i].name) == name) return buttonWindows_[i];
  return nullptr;
}

SIZE FormWindow::ButtonSize(HDC dc, const RowButton& button) const {
  std::wstring key, detail;
  SIZE size{0, 0};
  if (button.painted) {
    SplitButtonText(button.text, &key, &detail);
    const SIZE keySize = TextExtent(dc, keyFont_, key);
    // The blank between key and detail counts towards the width, just as DrawButton draws it.
    const SIZE detailSize = TextExtent(dc, detailFont_, detail.empty() ? L"" : L" " + detail);
    size.cx = keySize.cx + detailSize.cx + 1;  // the embossing
    size.cy = std::max(keySize.cy, detailSize.cy) + 1;
  } else {
    size = TextExtent(dc, detailFont_, button.text);
  }
  const ui::Size sized = ui::ButtonSize({size.cx, size.cy}, false, 0, look_.look.buttons);
  return SIZE{sized.width, sized.height};
}

void FormWindow::Layout() {
  const int width = clientWidth_ + 2;
  // The first pixel row below the main panel, after the top border and the title.
  const int rowTop = kTitleHeight + 1 + clientHeight_;
  // For a client width of 400 the window is 402 wide and the button starts at 402 - 1 - 17 - 3 =
  // 381, which leaves three pixels before the right border.
  MoveWindow(close_, width - 1 - kCloseSize - 3, 1 + (kTitleHeight - kCloseSize) / 2, kCloseSize, kCloseSize, TRUE);
  MoveWindow(toggle_, clientWidth_ - kToggleSize - 1, clientHeight_ - kToggleSize - 1, kToggleSize, kToggleSize, TRUE);
  // Keeps the toggle above other controls on the panel that may reach into this corner.
  SetWindowPos(toggle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  HDC dc = GetDC(hwnd_);
  int tallest = 0;
  std::vector<SIZE> sizes;
  // All buttons are measured before one is placed, because they share the height of the tallest.
  for (const RowButton& button : buttons_) {
    sizes.push_back(ButtonSize(dc, button));
    tallest = std::max<int>(tallest, sizes.back().cy);
  }
  ReleaseDC(hwnd_, dc);
  // The row fills from the right, past border, grip and gap. With width 402, a gap of 4 and
  // buttons 80 and 60 wide, right starts at 384; the first button goes to 304, the second to 240.
  int right = width - 1 - kGripSize - look_.look.buttons.horzSpace;
  // Centres the buttons in the row, but keeps at least vertSpace above them when they are tall.
  const int buttonTop = rowTop + std::max(look_.look.buttons.vertSpace, (kButtonRowHeight - tallest) / 2);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // A hidden button takes neither width nor gap, so the next one moves into its place.
    if (!buttonShown_[i]) {
      ShowWindow(buttonWindows_[i], SW_HIDE);
      continue;
    }
    right -= sizes[i].cx;
    MoveWindow(buttonWindows_[i], right, buttonTop, sizes[i].cx, tallest, TRUE);
    // While the row is hidden the windows are hidden too, but buttonShown_ keeps its value for
    // when the row returns. SW_SHOWNA shows a button without activating it.
    ShowWindow(buttonWindows_[i], rowVisible_ ? SW_SHOWNA : SW_HIDE);
    right -= look_.look.buttons.horzSpace;
  }
  int left = 1 + look_.look.buttons.horzSpace;
  for (HWND tool : toolButtons_) {
    MoveWindow(tool, left, rowTop + (kButtonRowHeight - kToolButtonSize) / 2, kToolButtonSize, kToolButtonSize, TRUE);
    ShowWindow(tool, rowVisible_ ? SW_SHOWNA : SW_HIDE);
    left += kToolButtonSize + 2;
  }
  InvalidateRect(toggle_, nullptr, TRUE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void FormWindow::SetButtonRowVisible(bool visible) {
  if (visible == rowVisible_) return;
  // Must change before the window is resized: WM_SIZE subtracts the row height by this flag, so
  // the client height comes out the same and the main panel keeps its size.
  rowVisible_ = visible;
  RECT window;
  GetWindowRect(hwnd_, &window);
  ui::Placement placement;
  placement.screenCentred = true;
  const ui::Rect placed = ui::PlaceAfterButtonRow(
      {window.left, window.top, window.right - window.left, window.bottom - window.top}, kButtonRowHeight, visible,
      placement, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  SetWindowPos(hwnd_, nullptr, placed.left, placed.top, placed.width, placed.height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Needed because WM_SIZE finds the client size unchanged and skips its own layout.
  Layout();
}

void FormWindow::StartTimer(UINT_PTR id, unsigned milliseconds) {
  SetTimer(hwnd_, id, milliseconds, nullptr);
  // SetTimer with a known ID replaces the running timer, so the ID is recorded just once.
  if (std::find(timers_.begin(), timers_.end(), id) == timers_.end()) timers_.push_back(id);
}

void FormWindow::StopTimer(UINT_PTR id) {
  KillTimer(hwnd_, id);
  timers_.erase(std::remove(timers_.begin(), timers_.end(), id), timers_.end());
}

int FormWindow::RunModal() {
  // An owner that was already disabled, for instance by another modal dialog, is left alone and is
  // not enabled at the end.
  const bool ownerEnabled = owner_ && IsWindowEnabled(owner_);
  if (ownerEnabled) EnableWindow(owner_, FALSE);
  // Zero means still running. It is reset before the shown callback, so a handler that closes the
  // form there ends the loop before its first message.
  result_ = 0;
  inModal_ = true;
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  if (events_.shown) events_.shown();
  MSG msg;
  bool quit = false;
  WPARAM quitCode = 0;
  while (result_ == 0) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // Zero is WM_QUIT and -1 an error; both end the dialog as cancelled, but only the first is a
    // quit to pass on.
    if (got <= 0) {
      quit = got == 0;
      quitCode = msg.wParam;
      result_ = kResultCancel;
      break;
    }
    // Comes before IsDialogMessageW, which would otherwise handle Esc and Enter in its own way.
    if (FilterKey(msg)) continue;
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  inModal_ = false;
  if (events_.hidden) events_.hidden();
  // The owner comes back before the dialog goes, so that it gets the focus.
  if (ownerEnabled) EnableWindow(owner_, TRUE);
  ShowWindow(hwnd_, SW_HIDE);
  // This loop has consumed WM_QUIT, so it is posted again for the message loop outside.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result_;
}

// The first result stands; the posted message wakes a loop that waits in
// GetMessage while a sent message (a click from another thread) ended it.
void FormWindow::EndModal(int result) {
  // A result of 0 does not end the loop, because 0 stands for no result yet.
  if (result_ == 0) result_ = result;
  if (hwnd_) PostMessageW(hwnd_, WM_NULL, 0, 0);
}

// Hands the state of the row to ui::HandleEnterKey, which decides which button Enter presses. The
// vector has the same order as buttons_, so the returned index fits both.
bool FormWindow::PressReturnKey() {
  std::vector<ui::RowButton> row;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    ui::RowButton button;
    button.tag = buttons_[i].tag;
    button.visible = buttonShown_[i];
    button.enabled = IsWindowEnabled(buttonWindows_[i]) != FALSE;
    // A button without a modal result is taken to act through its own click handler.
    button.hasOwnClick = buttons_[i].modalResult == 0;
    button.modalResult = buttons_[i].modalResult;
    row.push_back(button);
  }
  const ui::EnterOutcome outcome = ui::HandleEnterKey(row);
  // The index is used only after this check, since an unhandled key names no button.
  if (!outcome.handled) return false;
  const size_t index = static_cast<size_t>(outcome.index);
  if (outcome.click) {
    ClickButton(index);
  } else {
    EndModal(outcome.modalResult);
  }
  return true;
}

void FormWindow::ClickButton(size_t index) {
  const RowButton& button = buttons_[index];
  const int result = button.modalResult;
  // The handler runs before the button's own result is applied. If it closes the form with 5 and
  // the button carries 1, the 5 stands, because EndModal keeps the first result.
  if (events_.command) events_.command(buttonWindows_[index], ControlId(button.name), BN_CLICKED);
  if (result != 0) EndModal(result);
}

// The frame's keys: Esc cancels, F2 shows or hides the button row, F10
// presses the context-menu key; Enter goes to the button row first.
bool FormWindow::FilterKey(const MSG& msg) {
  // F10 arrives as WM_SYSKEYDOWN, so both messages are needed.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // The loop receives messages for all windows of the thread; keys for windows outside this form
  // pass untouched.
  if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
  switch (msg.wParam) {
    case VK_ESCAPE:
      // An open drop-down closes first.
      if (SendMessageW(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return false;
      EndModal(kResultCancel);
      return true;
    case VK_F2: SetButtonRowVisible(!rowVisible_); return true;
    case VK_F10: SendKeyPress(kContextMenuKey); return true;
    case VK_RETURN:
      if (PressReturnKey()) return true;
      // Enter passes on unchanged (a multi-line edit takes it).
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      // Returning true keeps the message from IsDialogMessageW, which would turn Enter into a
      // press of the default button.
      return true;
    default: return false;
  }
}

// The key goes into the system's input stream, not to a particular window. Press and release
// travel in one call, so no other input falls between them.
void FormWindow::SendKeyPress(WORD virtualKey) {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = virtualKey;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

LRESULT CALLBACK FormWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Handle uses hwnd_ for messages that arrive while CreateWindowExW is still running, before
    // its return value could be stored.
    reinterpret_cast<FormWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* form = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // There is no form before WM_NCCREATE and none after the destructor has cleared the pointer; the
  // default procedure serves both times.
  if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

// The main panel hands its controls' messages to the form.
LRESULT CALLBACK FormWindow::PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_DRAWITEM:
      // The message is passed on unchanged, since it identifies the control by its own handle or
      // structure and not by the panel.
      if (form) return form->Handle(message, wParam, lParam);
      break;
    case WM_ERASEBKGND:
      if (form) {
        RECT rect;
        GetClientRect(hwnd, &rect);
        FillRect(reinterpret_cast<HDC>(wParam), &rect, form->faceBrush_);
        return 1;
      }
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Painted buttons grow by one pixel on each side while the mouse is on them.
LRESULT CALLBACK FormWindow::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
  auto* form = reinterpret_cast<FormWindow*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      // hotButton_ lets the button grow once per visit; without it each further mouse move would
      // add two more pixels.
      if (form->hotButton_ != hwnd) {
        form->hotButton_ = hwnd;
        // Windows sends WM_MOUSELEAVE only on request and once per request, so tracking is asked
        // for at each entry.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        RECT rect;
        GetWindowRect(hwnd, &rect);
        // GetWindowRect gives screen coordinates, while MoveWindow expects those of the parent's
        // client area.
        MapWindowPoints(nullptr, form->hwnd_, reinterpret_cast<POINT*>(&rect), 2);
        // A button of 80 by 24 at (304, 100) becomes 82 by 26 at (303, 99). WM_MOUSELEAVE applies
        // the exact reverse, so the two must change together.
        MoveWindow(hwnd, rect.left - 1, rect.top - 1, rect.right - rect.left + 2, rect.bottom - rect.top + 2, TRUE);
      }
      break;
    case WM_MOUSELEAVE:
      if (form->hotButton_ == hwnd) {
        form->hotButton_ = nullptr;
        RECT rect;
        GetWindowRect(hwnd, &rect);
        MapWindowPoints(nullptr, form->hwnd_, reinterpret_cast<POINT*>(&rect), 2);
        MoveWindow(hwnd, rect.left + 1, rect.top + 1, rect.right - rect.left - 2, rect.bottom - rect.top - 2, TRUE);
      }
      break;
    // The last message a window gets, and the latest point at which the subclass can be removed.
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &FormWindow::ButtonProc, kButtonSubclass); break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Nothing is erased here because PaintFrame covers what the panel does not; erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      PaintFrame(dc);
      EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: PaintFrame(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_PRINT:
      if (lParam & PRF_CHILDREN) {
        RECT all;
        GetWindowRect(hwnd_, &all);
        // Moves the window rectangle to the origin, the coordinates PrintTree works in: a 402 by
        // 300 window at (200, 150) becomes (0, 0, 402, 300).
        OffsetRect(&all, -all.left, -all.top);
        PrintTree(hwnd_, reinterpret_cast<HDC>(wParam), all);
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wParam, lParam);
    // Not passed to DefWindowProcW, which could draw a standard title bar over the painted one.
    // TRUE lets the change of activation go ahead.
    case WM_NCACTIVATE: {
      active_ = wParam != 0;
      RECT title{1, 1, clientWidth_ + 1, kTitleHeight + 1};
      InvalidateRect(hwnd_, &title, FALSE);
      return TRUE;
    }
    case WM_NCHITTEST: {
      // These macros keep the sign; coordinates are negative on a monitor to the left of or above
      // the main one.
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd_, &point);
      RECT client;
      GetClientRect(hwnd_, &client);
      // The title moves the window (left button only), the grip sizes it.
      if (point.y >= 1 && point.y < kTitleHeight + 1) return HTCAPTION;
      if (rowVisible_ && point.x >= client.right - kGripSize - 1 && point.y >= client.bottom - kGripSize - 1)
        return HTBOTTOMRIGHT;
      return HTCLIENT;
    }
    case WM_SIZE: {
      const int width = LOWORD(lParam);
      const int height = HIWORD(lParam);
      // Reverses the sums of the constructor; a change to border, title or row height has to be
      // made in both places.
      const int newClientWidth = width - 2;
      const int newClientHeight = height - 2 - kTitleHeight - (rowVisible_ ? kButtonRowHeight : 0);
      // Sizes too small for a client area, such as 0 by 0 when minimised, are ignored so that the
      // last good size stays. An unchanged size needs no layout, as during creation.
      if (newClientWidth > 0 && newClientHeight > 0 &&
          (newClientWidth != clientWidth_ || newClientHeight != clientHeight_)) {
        clientWidth_ = newClientWidth;
        clientHeight_ = newClientHeight;
        // The panel is resized before the resized callback, so views arrange their controls in the
        // new area.
        MoveWindow(main_, 1, kTitleHeight + 1, clientWidth_, clientHeight_, TRUE);
        Layout();
        if (events_.resized) events_.resized(clientWidth_, clientHeight_);
      }
      return 0;
    }
    case WM_TIMER:
      if (events_.timer) events_.timer(wParam);
      return 0;
    // PageProc asks for this brush to paint tab pages in the face colour. The form keeps
    // ownership.
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(faceBrush_);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, look_.look.buttonFace);
      SetTextColor(dc, look_.look.fontNormal.colour);
      return reinterpret_cast<LRESULT>(faceBrush_);
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.hwndItem == toggle_ || item.hwndItem == close_ ||
          std::find(toolButtons_.begin(), toolButtons_.end(), item.hwndItem) != toolButtons_.end()) {
        DrawToggle(item);
      } else {
        DrawButton(item);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      HWND control = reinterpret_cast<HWND>(lParam);
      const int code = HIWORD(wParam);
      if (control == close_ && code == BN_CLICKED) {
        EndModal(kResultCancel);
        return 0;
      }
      if (control == toggle_ && code == BN_CLICKED) {
        SetButtonRowVisible(!rowVisible_);
        return 0;
      }
      if (control && control == (toolButtons_.empty() ? nullptr : toolButtons_[0])) {
        SendKeyPress(kLeftWindowsKey);
        return 0;
      }
      if (control && toolButtons_.size() > 1 && control == toolButtons_[1]) {
        SendKeyPress(kContextMenuKey);
        return 0;
      }
      for (size_t i = 0; i < buttonWindows_.size(); ++i) {
        if (control == buttonWindows_[i] && code == BN_CLICKED) {
          // ClickButton raises the command callback itself; the return prevents a second delivery
          // below. Other notifications of a row button do fall through to the callback.
          ClickButton(i);
          return 0;
        }
      }
      // IDCANCEL without a control handle does not come from a button window and counts as Cancel.
      if (!control && LOWORD(wParam) == IDCANCEL) {
        EndModal(kResultCancel);
        return 0;
      }
      if (events_.command && control) events_.command(control, LOWORD(wParam), code);
      return 0;
    }
    case WM_NOTIFY:
      if (events_.notify) events_.notify(reinterpret_cast<NMHDR*>(lParam));
      return 0;
    // The default handling would destroy the window; here it is only hidden by RunModal and lives
    // until the destructor.
    case WM_CLOSE: EndModal(kResultCancel); return 0;
    case kCloseWithResult: EndModal(wParam != 0 ? static_cast<int>(wParam) : kResultCancel); return 0;
    default: return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

// WM_PRINT with its children, for systems whose PrintWindow asks the window
// to draw itself (Wine): every visible window of the tree, bottom of the
// z-order first, draws its client area into a bitmap of its own (controls
// clip their drawing to their client rectangle at the device origin), which
// goes where the window lies in the form, clipped to its parents' client
// areas; client edges are drawn here.
void FormWindow::PrintTree(HWND window, HDC target, const RECT& clip) {
  RECT form;
  GetWindowRect(hwnd_, &form);
  RECT rect;
  GetWindowRect(window, &rect);
  OffsetRect(&rect, -form.left, -form.top);
  RECT visible;
  // A window wholly outside its parent's visible area is skipped together with all its children.
  if (!IntersectRect(&visible, &rect, &clip)) return;
  // The client area can start inside the window rectangle, by two pixels with a usual client edge,
  // so its origin is asked for separately.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT inner;
  GetClientRect(window, &inner);
  RECT client{origin.x - form.left, origin.y - form.top, origin.x - form.left + inner.right,
              origin.y - form.top + inner.bottom};

  // The clip region set next applies to this window alone; RestoreDC removes it before the
  // children set their own.
  const int saved = SaveDC(target);
  IntersectClipRect(target, visible.left, visible.top, visible.right, visible.bottom);
  if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) DrawEdge(target, &rect, EDGE_SUNKEN, BF_RECT);
  if (inner.right > 0 && inner.bottom > 0) {
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, inner.right, inner.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The form itself is left out, because its WM_ERASEBKGND paints nothing and its WM_PRINTCLIENT
    // draws the whole frame.
    if (window != hwnd_) SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    BitBlt(target, client.left, client.top, inner.right, inner.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  RestoreDC(target, saved);
  RECT childClip;
  if (!IntersectRect(&childClip, &client, &visible)) return;
  // Starts at the last sibling, the bottom one, and walks up, so that overlapping windows cover
  // each other as on screen. The style bit leaves out hidden tab pages. Without children the inner
  // call gives null and the loop does not run.
  for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV))
    if (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) PrintTree(child, target, childClip);
}

void FormWindow::PaintFrame(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // The button row and everything the panels do not cover.
  RECT row{1, kTitleHeight + 1 + clientHeight_, client.right - 1, client.bottom - 1};
  // Fills the area below the main panel. When the row is hidden the rectangle has no height and
  // nothing is drawn.
  FillRect(dc, &row, faceBrush_);
  if (rowVisible_) {
    RECT grip{client.right - 1 - kGripSize, client.bottom - 1 - kGripSize, client.right - 1, client.bottom - 1};
    DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  // The frame: top and left grey.
  Line(dc, 0, 0, client.right, 0, GetSysColor(COLOR_BTNSHADOW));
  Line(dc, 0, 0, 0, client.bottom, GetSysColor(COLOR_BTNSHADOW));
  // The right and bottom edges come after the top and left ones, so the shared corners take the
  // darker colour.
  Line(dc, client.right - 1, 0, client.right - 1, client.bottom, GetSysColor(COLOR_3DDKSHADOW));
  Line(dc, 0, client.bottom - 1, client.right, client.bottom - 1, GetSysColor(COLOR_3DDKSHADOW));

  RECT title{1, 1, client.right - 1, kTitleHeight + 1};
  const COLORREF panel = active_ ? look_.look.activeCaption : look_.look.inactiveCaption;
  const COLORREF gradient = active_ ? look_.look.gradientActiveCaption : look_.look.gradientInactiveCaption;
  if (!look_.look.flatTitle) {
    GradientRect(dc, title, panel, gradient);
    // Lays lines of the plain caption colour over every second pixel row of the gradient, starting
    // one below the top of the title.
    if (look_.striped)
      for (int y = title.top + 1; y < title.bottom; y += 2) Line(dc, title.left, y, title.right, y, panel);
  } else {
    FillSolid(dc, title, panel);
  }
  const std::wstring text = WindowText(hwnd_);
  HGDIOBJ old = SelectObject(dc, titleFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, active_ ? look_.look.titleFont.colour : look_.look.titleFont.colour2);
  // Leaves 6 pixels on the left and 25 on the right for the close button and its margin; longer
  // titles end in an ellipsis.
  RECT textRect{title.left + 6, title.top, title.right - kCloseSize - 8, title.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

// A painted button: a bevelled frame in the row's shades (pressed: sunk, hot:
// raised and brighter), the key text in the key font and the detail text in
// the detail font, each embossed one pixel down and right.
void FormWindow::DrawButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool hot = hotButton_ == item.hwndItem;
  FillSolid(dc, rect, hot ? look_.shades.light2 : look_.look.buttonFace);
  const COLORREF outer = look_.shades.dark2;
  // Swapping the light and dark shades makes the same bevel look sunk instead of raised.
  const COLORREF topLeft = pressed ? look_.shades.dark1 : look_.shades.light1;
  const COLORREF bottomRight = pressed ? look_.shades.light1 : look_.shades.dark1;
  Line(dc, rect.left, rect.top, rect.right - 1, rect.top, outer);
  Line(dc, rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, outer);
  Line(dc, rect.right - 1, rect.bottom - 1, rect.left, rect.bottom - 1, outer);
  Line(dc, rect.left, rect.bottom - 1, rect.left, rect.top, outer);
  // Two rings inside the outer frame. For a button from 0 to 80 the left lines are at x 1 and 2,
  // the right ones at 78 and 77.
  for (int inset = 1; inset <= 2; ++inset) {
    Line(dc, rect.left + inset, rect.bottom - 1 - inset, rect.left + inset, rect.top + inset, topLeft);
    Line(dc, rect.left + inset, rect.top + inset, rect.right - 1 - inset, rect.top + inset, topLeft);
    Line(dc, rect.right - 1 - inset, rect.top + inset, rect.right - 1 - inset, rect.bottom - 1 - inset, bottomRight);
    Line(dc, rect.right - 1 - inset, rect.bottom - 1 - inset, rect.left + inset, rect.bottom - 1 - inset, bottomRight);
  }
  const std::wstring text = WindowText(item.hwndItem);
  std::wstring key, detail;
  SplitButtonText(text, &key, &detail);
  // SplitButtonText dropped the blank; putting it back makes the drawn width match the one
  // ButtonSize measured.
  if (!detail.empty()) detail = L" " + detail;
  const SIZE keySize = TextExtent(dc, keyFont_, key);
  const SIZE detailSize = TextExtent(dc, detailFont_, detail);
  // Centres key and detail as one piece: 80 wide with parts of 20 and 30 starts at 15 and puts the
  // detail at 35. A pressed button shifts its text by one pixel.
  int x = rect.left + (rect.right - rect.left - keySize.cx - detailSize.cx) / 2 + (pressed ? 1 : 0);
  const int y = rect.top + (rect.bottom - rect.top - std::max(keySize.cy, detailSize.cy)) / 2 + (pressed ? 1 : 0);
  SetBkMode(dc, TRANSPARENT);
  auto emboss = [&](HFONT font, const ui::FontSpec& spec, const std::wstring& part, int at) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, spec.colour2);
    // The offset copy is drawn first, so the real text lies on top of it.
    TextOutW(dc, at + 1, y + 1, part.c_str(), static_cast<int>(part.size()));
    SetTextColor(dc, disabled ? look_.shades.dark1 : spec.colour);
    TextOutW(dc, at, y, part.c_str(), static_cast<int>(part.size()));
    SelectObject(dc, old);
  };
  emboss(keyFont_, look_.look.btnKeyFont, key, x);
  x += keySize.cx;
  emboss(detailFont_, look_.look.btnDetFont, detail, x);
  if (item.itemState & ODS_FOCUS) {
    RECT focus{rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4};
    DrawFocusRect(dc, &focus);
  }
}

// The close button, the tool-bar toggle and the tool buttons: small glyphs
// in the colour that stands out against their background.
void FormWindow::DrawToggle(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool onTitle = item.hwndItem == close_;
  // The close button sits at the right end of the title, where the gradient has reached its second
  // colour.
  const COLORREF background = onTitle
                                  ? (active_ ? look_.look.gradientActiveCaption : look_.look.gradientInactiveCaption)
                                  : look_.look.buttonFace;
  FillSolid(dc, rect, background);
  const COLORREF ink = ui::GlyphInk(background);
  // Shifted after the background is filled, so that only the glyph moves when pressed.
  if (item.itemState & ODS_SELECTED) OffsetRect(&rect, 1, 1);
  const int cx = (rect.left + rect.right) / 2;
  const int cy = (rect.top + rect.bottom) / 2;
  if (onTitle) {
    // Two crossing diagonals over nine pixel rows, each two pixels wide because of the second
    // point at + 1.
    for (int d = -4; d <= 4; ++d) {
      SetPixel(dc, cx + d, cy + d, ink);
      SetPixel(dc, cx + d + 1, cy + d, ink);
      SetPixel(dc, cx + d, cy - d, ink);
      SetPixel(dc, cx + d + 1, cy - d, ink);
    }
    return;
  }
  if (item.hwndItem == toggle_) {
    // An arrow that points where the row goes.
    for (int row = 0; row < 4; ++row) {
      // The lines shrink from seven pixels to one. With the row visible the widest is on top and
      // the arrow points down; otherwise the order is reversed and it points up.
      const int y = rowVisible_ ? cy - 2 + row : cy + 1 - row;
      Line(dc, cx - 3 + row, y, cx + 4 - row, y, ink);
    }
    return;
  }
  DrawEdge(dc, &rect, (item.itemState & ODS_SELECTED) ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  // The position in toolButtons_ selects the glyph, so it follows the order of creation in the
  // constructor.
  const auto index = std::find(toolButtons_.begin(), toolButtons_.end(), item.hwndItem) - toolButtons_.begin();
  if (index == 0) {  // system menu: four squares
    // Squares four pixels wide cover the offsets -4 to -1 and 1 to 4, which leaves a gap of one
    // pixel in the middle.
    for (int sx : {-4, 1})
      for (int sy : {-4, 1}) {
        RECT square{cx + sx, cy + sy, cx + sx + 4, cy + sy + 4};
        FillSolid(dc, square, ink);
      }
  } else if (index == 1) {  // local menu: lines of a menu
    // Three lines, at -3, 0 and 3 from the centre, each nine pixels long.
    for (int line = -3; line <= 3; line += 3) Line(dc, cx - 4, cy + line, cx + 5, cy + line, ink);
  } else {  // screen keyboard: keys
    RECT board{cx - 6, cy - 3, cx + 7, cy + 4};
    FrameRect(dc, &board, GetSysColorBrush(COLOR_WINDOWTEXT));
    // Three single pixels, at -4, -1 and 2 from the centre, inside the frame.
    for (int k = -4; k <= 4; k += 3) SetPixel(dc, cx + k, cy, ink);
  }
}

}  // namespace qel::ui::win32
