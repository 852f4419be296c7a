/*
 * Implements the control wrappers over plain Win32 messages. Setters and getters convert between
 * the program's narrow strings and the wide text of the windows, and mostly leave the state in the
 * window itself. Events travel the other way: a wrapper registers a callback with EventRouter
 * under its window handle or timer id, the router's dispatch methods look it up, and the callback
 * picks out the notification code it cares about. The tree also keeps a map from its own node
 * numbers to item handles, which has to change in step with the control.
 */
#include "view_controls.h"

#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "form_window.h"
#include "framework/host_libs.h"

namespace qel::ui::win32 {
namespace {

// Multi-line edits break lines only at CR LF. A lone LF gets a CR in front and an existing pair is
// left alone, so "a\nb" and "a\r\nb" both end as "a\r\nb".
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

// The way back from WithCrLf. It drops every CR, also one that stands alone.
std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The result counts days from 30 December 1899, with the time as the fraction: 1.5 is noon on the
// 31st. A time that cannot be converted gives 0.
double ToVariantTime(const SYSTEMTIME& time) {
  double value = 0;
  SYSTEMTIME copy = time;
  copy.wMilliseconds = 0;
  SystemTimeToVariantTime(&copy, &value);
  return value;
}

SYSTEMTIME FromVariantTime(double value) {
  SYSTEMTIME time{};
  // A value outside the range of variant dates falls back to day 0, so the caller always gets a
  // valid date.
  if (!VariantTimeToSystemTime(value, &time)) VariantTimeToSystemTime(0, &time);
  return time;
}

// Together with the procedure this identifies the subclass on a window, so setting and removing
// must use the same number.
constexpr UINT_PTR kReturnFocusSubclass = 2;

LRESULT CALLBACK ReturnFocusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_SETFOCUS) {
    // For WM_SETFOCUS this is the window that just lost the focus, and it can be null. Focus goes
    // back there only if it is a live, visible, enabled window other than this one; otherwise the
    // fallback gets it.
    HWND back = reinterpret_cast<HWND>(wParam);
    if (!back || back == hwnd || !IsWindow(back) || !IsWindowVisible(back) || !IsWindowEnabled(back))
      back = reinterpret_cast<HWND>(data);
    SetFocus(back);
    // The message is not passed on, so the control never acts as if it had the focus.
    return 0;
  }
  // The last message a window gets, so the subclass is taken off here before the message goes on.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &ReturnFocusProc, kReturnFocusSubclass);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void ReturnFocusFrom(HWND control, HWND fallback) {
  // The fallback is kept as a bare handle and used at each focus change. Calling this again for
  // the same control just replaces it.
  SetWindowSubclass(control, &ReturnFocusProc, kReturnFocusSubclass, reinterpret_cast<DWORD_PTR>(fallback));
}

void EventRouter::Command(HWND control, int code) const {
  // Controls without a handler are normal and are ignored; so is an empty handler. Notify and
  // Timer work the same way with their own maps.
  auto it = commands_.find(control);
  if (it != commands_.end() && it->second) it->second(code);
}

void EventRouter::Notify(NMHDR* header) const {
  auto it = notifies_.find(header->hwndFrom);
  if (it != notifies_.end() && it->second) it->second(header);
}

void EventRouter::Timer(UINT_PTR id) const {
  auto it = timers_.find(id);
  if (it != timers_.end() && it->second) it->second();
}

void WinLabel::SetText(const std::string& text) { SetWindowTextW(hwnd_, Widen(text).c_str()); }
std::string WinLabel::Text() const { return Narrow(WindowText(hwnd_)); }

void WinEdit::SetText(const std::string& text) { SetWindowTextW(hwnd_, Widen(text).c_str()); }
std::string WinEdit::Text() const { return Narrow(WindowText(hwnd_)); }
void WinEdit::SetReadOnly(bool readOnly) { SendMessageW(hwnd_, EM_SETREADONLY, readOnly, 0); }
// Reads the style bit that EM_SETREADONLY changes, so no copy can get out of step.
bool WinEdit::ReadOnly() const { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & ES_READONLY) != 0; }
void WinEdit::OnChange(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    // A single-line edit sends EN_CHANGE for SetText too, so the handler also runs when the
    // program changes the text.
    if (code == EN_CHANGE && handler) handler();
  });
}

void WinMemo::SetText(const std::string& text) { SetWindowTextW(hwnd_, WithCrLf(Widen(text)).c_str()); }
std::string WinMemo::Text() const { return WithoutCr(Narrow(WindowText(hwnd_))); }

void WinRichEdit::SetMarkup(const std::string& markup) {
  markup_ = markup;
  __QEL_FONT font{};
  font.Size = font_.size;
  font.Color = font_.colour;
  font.Bold = font_.bold;
  font.Italic = font_.italic;
  font.Underline = font_.underline;
  font.StrikeOut = font_.strikeOut;
  // Copies at most one byte less than the array holds. The struct starts zeroed, so the name stays
  // terminated even when the face is cut.
  std::strncpy(font.Name, font_.face.c_str(), sizeof font.Name - 1);
  const auto toRichEdit = HostLibs().QELStringToRichEdit;
  // The host function may be absent. The window is then left as it was, though markup_ already
  // holds the new text.
  if (toRichEdit) toRichEdit(hwnd_, markup_.c_str(), 0, &font);
}

void WinCheckBox::SetText(const std::string& text) { SetWindowTextW(hwnd_, Widen(text).c_str()); }
void WinCheckBox::SetChecked(bool checked) {
  // BM_SETCHECK sends no BN_CLICKED, so the OnClick handler runs for the user's clicks and not for
  // this call.
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
bool WinCheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void WinCheckBox::OnClick(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    if (code == BN_CLICKED && handler) handler();
  });
}

void WinSpinEdit::SetEnabled(bool enabled) {
  EnableWindow(hwnd_, enabled);
  EnableWindow(spin_, enabled);
}
void WinSpinEdit::SetVisible(bool visible) {
  // SW_SHOWNA shows the window without activating it.
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  ShowWindow(spin_, visible ? SW_SHOWNA : SW_HIDE);
}
void WinSpinEdit::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  SendMessageW(spin_, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}
void WinSpinEdit::SetValue(int32_t value) {
  // With a range of 1 to 16, a value of 20 is set as 16.
  SendMessageW(spin_, UDM_SETPOS32, 0, std::clamp(value, minimum_, maximum_));
}
// What the edit holds, within the range; text that is no number counts as the
// minimum, as a spin edit's value does.
int32_t WinSpinEdit::Value() const {
  const std::wstring text = WindowText(hwnd_);
  wchar_t* end = nullptr;
  // Reads leading digits and stops at the first other character: "12abc" gives 12, and "abc"
  // leaves end at the start and counts as no number.
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str()) return minimum_;
  // Clamped while still 64 bits wide. Narrowed first, 4294967297 would turn into 1 instead of the
  // maximum.
  return static_cast<int32_t>(std::clamp<long long>(value, minimum_, maximum_));
}
void WinSpinEdit::OnChange(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    if (code == EN_CHANGE && handler) handler();
  });
}

void WinComboBox::Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }
void WinComboBox::AddItem(const std::string& text) {
  SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
}
int WinComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }
std::string WinComboBox::ItemText(int index) const {
  const LRESULT length = SendMessageW(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  // The reported length leaves out the terminator that CB_GETLBTEXT writes, hence one more
  // character here and the trim afterwards. A bad index gives an empty string.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return Narrow(text);
}
void WinComboBox::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
int WinComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }
void WinComboBox::OnChange(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    if (code == CBN_SELCHANGE && handler) handler();
  });
}

void WinDateTimePicker::SetDateTime(double value) {
  // Kept whole because the control shows only the date or the time; DateTime takes the other half
  // from here.
  value_ = value;
  SYSTEMTIME time = FromVariantTime(value);
  SendMessageW(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}
double WinDateTimePicker::DateTime() const {
  SYSTEMTIME time{};
  // With no valid time in the control, the last value set is returned.
  if (SendMessageW(hwnd_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return value_;
  const double shown = ToVariantTime(time);
  const double shownDays = std::floor(shown);
  const double keptDays = std::floor(value_);
  // Joins the half on screen with the kept half. After setting 45000.25, a time picker moved to
  // 18:00 gives 45000.75, and a date picker moved one day on gives 45001.25.
  if (timePart_) return keptDays + (shown - shownDays);
  return shownDays + (value_ - keptDays);
}
void WinDateTimePicker::OnChange(ui::Handler handler) {
  router_.OnNotify(hwnd_, [handler](NMHDR* header) {
    if (header->code == DTN_DATETIMECHANGE && handler) handler();
  });
}

void WinButton::SetText(const std::string& text) {
  SetWindowTextW(hwnd_, Widen(text).c_str());
  // Called after the window has its new text, so the callback can measure or read it.
  if (textChanged_) textChanged_();
}
std::string WinButton::Text() const { return Narrow(WindowText(hwnd_)); }
void WinButton::OnClick(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    if (code == BN_CLICKED && handler) handler();
  });
}

void WinListBox::Clear() { SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0); }
void WinListBox::AddItem(const std::string& text, int32_t data) {
  const LRESULT index = SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
  // The data goes to the index the list reports, which is right for a sorted list too. Negative
  // results are errors and get no data.
  if (index >= 0) SendMessageW(hwnd_, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}
void WinListBox::DeleteItem(int index) { SendMessageW(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(index), 0); }
int WinListBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0)); }
std::string WinListBox::ItemText(int index) const {
  const LRESULT length = SendMessageW(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(hwnd_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return Narrow(text);
}
int32_t WinListBox::ItemData(int index) const {
  // A bad index yields -1, which cannot be told apart from stored data of -1.
  return static_cast<int32_t>(SendMessageW(hwnd_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
void WinListBox::SetItemIndex(int index) { SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
int WinListBox::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0)); }
void WinListBox::OnClick(ui::Handler handler) {
  router_.OnCommand(hwnd_, [handler](int code) {
    if (code == LBN_SELCHANGE && handler) handler();
  });
}

// ---------------------------------------------------------------- tree

WinTreeView::Node WinTreeView::Insert(HTREEITEM parent, const std::string& text, int32_t data) {
  // Numbers are handed out in sequence and one is used up even if the insert fails. The item
  // carries the number in lParam, and nodes_ leads from the number back to the item.
  const Node node = next_++;
  std::wstring wide = Widen(text);
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = wide.data();
  insert.item.lParam = node;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!item) return kNoNode;
  nodes_[node] = {item, data};
  return node;
}

WinTreeView::Node WinTreeView::NodeOf(HTREEITEM item) const {
  if (!item) return kNoNode;
  TVITEMW query{};
  query.mask = TVIF_PARAM;
  query.hItem = item;
  if (!SendMessageW(hwnd_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return kNoNode;
  return static_cast<Node>(query.lParam);
}

HTREEITEM WinTreeView::ItemOf(Node node) const {
  auto it = nodes_.find(node);
  return it == nodes_.end() ? nullptr : it->second.item;
}

// Removes the item and everything under it from nodes_. It reads the numbers from the control, so
// it must run before the items are deleted there.
void WinTreeView::Forget(HTREEITEM item) {
  for (HTREEITEM child = TreeView_GetChild(hwnd_, item); child; child = TreeView_GetNextSibling(hwnd_, child))
    Forget(child);
  nodes_.erase(NodeOf(item));
}

void WinTreeView::Clear() {
  SendMessageW(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // next_ is not reset, so numbers from before the clear do not match nodes added later.
  nodes_.clear();
}
WinTreeView::Node WinTreeView::AddRoot(const std::string& text, int32_t data) { return Insert(TVI_ROOT, text, data); }
WinTreeView::Node WinTreeView::AddChild(Node parent, const std::string& text, int32_t data) {
  HTREEITEM item = ItemOf(parent);
  return item ? Insert(item, text, data) : kNoNode;
}
void WinTreeView::DeleteNode(Node node) {
  HTREEITEM item = ItemOf(node);
  if (!item) return;
  Forget(item);
  SendMessageW(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
}
std::vector<WinTreeView::Node> WinTreeView::Roots() const {
  std::vector<Node> out;
  for (HTREEITEM item = TreeView_GetRoot(hwnd_); item; item = TreeView_GetNextSibling(hwnd_, item))
    out.push_back(NodeOf(item));
  return out;
}
std::vector<WinTreeView::Node> WinTreeView::Children(Node node) const {
  std::vector<Node> out;
  HTREEITEM parent = ItemOf(node);
  if (!parent) return out;
  for (HTREEITEM item = TreeView_GetChild(hwnd_, parent); item; item = TreeView_GetNextSibling(hwnd_, item))
    out.push_back(NodeOf(item));
  return out;
}
WinTreeView::Node WinTreeView::Parent(Node node) const {
  HTREEITEM item = ItemOf(node);
  // A root has no parent item, and NodeOf turns that null into kNoNode.
  return item ? NodeOf(TreeView_GetParent(hwnd_, item)) : kNoNode;
}
std::string WinTreeView::NodeText(Node node) const {
  HTREEITEM item = ItemOf(node);
  if (!item) return {};
  // Text longer than 511 characters comes back cut.
  wchar_t buffer[512] = {};
  TVITEMW query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = buffer;
  query.cchTextMax = static_cast<int>(std::size(buffer));
  SendMessageW(hwnd_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
  return Narrow(buffer);
}
int32_t WinTreeView::NodeData(Node node) const {
  auto it = nodes_.find(node);
  // An unknown node gives 0, the same as a node stored with data 0.
  return it == nodes_.end() ? 0 : it->second.data;
}
// An unknown node becomes a null item, which clears the selection.
void WinTreeView::SetSelected(Node node) { TreeView_SelectItem(hwnd_, ItemOf(node)); }
WinTreeView::Node WinTreeView::Selected() const { return NodeOf(TreeView_GetSelection(hwnd_)); }
void WinTreeView::Expand(Node node) {
  HTREEITEM item = ItemOf(node);
  if (item) TreeView_Expand(hwnd_, item, TVE_EXPAND);
}
bool WinTreeView::Expanded(Node node) const {
  HTREEITEM item = ItemOf(node);
  return item && (TreeView_GetItemState(hwnd_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// ---------------------------------------------------------------- tabs, timer

void WinTabSheet::SetCaption(const std::string& text) {
  caption_ = text;
  pages_.SetCaption(page_, Widen(text));
}

void WinTimer::Start() {
  form_.StartTimer(id_, interval_);
  running_ = true;
}
void WinTimer::Stop() {
  form_.StopTimer(id_);
  running_ = false;
}
// The handler is stored under the timer's id, apart from Start and Stop, so it can be set before
// or after starting and survives a stop.
void WinTimer::OnTimer(ui::Handler handler) { router_.OnTimer(id_, std::move(handler)); }

}  // namespace qel::ui::win32
