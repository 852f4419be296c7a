/*
 * Puts Win32 child windows that already exist behind the abstract ui control interfaces.
 * WinControl holds the handle and gives each window control its enabled and visible state; the
 * derived classes add text, items, values or nodes. Controls that raise events also hold a
 * reference to the form's EventRouter, which keeps one handler for each window handle or timer id.
 * Tab sheets and timers are no windows of their own kind here: they work through TabPages and the
 * FormWindow. No class here destroys its window, and the routers, pages and form are held by
 * reference, so they must outlive the controls.
 */
#pragma once
// The controls of the view interface (ui/controls.h) over Win32 windows.
// Events reach them through the form's EventRouter, by window handle.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "ui/controls.h"

namespace qel::ui::win32 {

class FormWindow;

// WM_COMMAND and WM_NOTIFY of the form's controls, and its timers, to the
// handlers the controls registered.
class EventRouter {
 public:
  // Assigning to the map entry replaces an earlier handler: a control has at most one for
  // commands, and a second registration silently drops the first.
  void OnCommand(HWND control, std::function<void(int code)> handler) { commands_[control] = std::move(handler); }
  // Kept apart from the command handlers, so one control can have a handler of each kind under the
  // same handle.
  void OnNotify(HWND control, std::function<void(NMHDR*)> handler) { notifies_[control] = std::move(handler); }
  // Keyed by id alone, so timers that share a router need different ids or the later one takes
  // over the earlier one's handler.
  void OnTimer(UINT_PTR id, std::function<void()> handler) { timers_[id] = std::move(handler); }
  void Command(HWND control, int code) const;
  void Notify(NMHDR* header) const;
  void Timer(UINT_PTR id) const;

 private:
  // The On... methods only add or replace entries, so a handler, with whatever it captured, stays
  // until it is replaced or the router goes. What it captured must live as long.
  std::map<HWND, std::function<void(int)>> commands_;
  std::map<HWND, std::function<void(NMHDR*)>> notifies_;
  std::map<UINT_PTR, std::function<void()>> timers_;
};

// Enabled and visible as the window has them; visible is the control's own
// flag, whether or not its page is shown.
template <class Base>
class WinControl : public Base {
 public:
  // Stores the handle and does nothing to the window; its state is read from Win32 whenever it is
  // asked for.
  explicit WinControl(HWND hwnd) : hwnd_(hwnd) {}
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled); }
  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  // SW_SHOWNA shows the control without activating it, so making one visible does not move the
  // activation away from the window in use.
  void SetVisible(bool visible) override { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }
  // Reads the style bit because IsWindowVisible also looks at the parents: a control with
  // WS_VISIBLE on a hidden page gives true here, but IsWindowVisible would give false.
  bool Visible() const override { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
  HWND Hwnd() const { return hwnd_; }

 protected:
  HWND hwnd_;
};

class WinLabel : public WinControl<ui::Label> {
 public:
  using WinControl::WinControl;
  void SetText(const std::string& text) override;
  std::string Text() const override;
};

class WinEdit : public WinControl<ui::Edit> {
 public:
  WinEdit(HWND hwnd, EventRouter& router) : WinControl(hwnd), router_(router) {}
  void SetText(const std::string& text) override;
  std::string Text() const override;
  void SetReadOnly(bool readOnly) override;
  bool ReadOnly() const override;
  void OnChange(ui::Handler handler) override;

 private:
  EventRouter& router_;
};

class WinMemo : public WinControl<ui::Memo> {
 public:
  using WinControl::WinControl;
  void SetText(const std::string& text) override;
  std::string Text() const override;
};

// A control that never keeps the focus (ReturnFocus): it goes back to the
// control that had it, or to the fallback.
void ReturnFocusFrom(HWND control, HWND fallback);

// Mark-up goes to the host's QELStringToRichEdit with the look's font.
class WinRichEdit : public WinControl<ui::RichEdit> {
 public:
  using WinControl::WinControl;
  // Only stores the font. Mark-up set earlier is not formatted again by this call, so the font has
  // to be set before SetMarkup.
  void SetFont(const ui::FontSpec& font) { font_ = font; }
  void SetMarkup(const std::string& markup) override;
  // Answers from the stored string, as a rich edit window holds formatted text and not the mark-up
  // it came from.
  std::string Markup() const override { return markup_; }

 private:
  ui::FontSpec font_;
  std::string markup_;
};

class WinCheckBox : public WinControl<ui::CheckBox> {
 public:
  WinCheckBox(HWND hwnd, EventRouter& router) : WinControl(hwnd), router_(router) {}
  void SetText(const std::string& text) override;
  void SetChecked(bool checked) override;
  bool Checked() const override;
  void OnClick(ui::Handler handler) override;

 private:
  EventRouter& router_;
};

// The edit and its up-down control go together.
class WinSpinEdit : public WinControl<ui::SpinEdit> {
 public:
  // The edit becomes hwnd_, so the inherited Enabled, Visible and Hwnd speak for the edit alone.
  // SetEnabled and SetVisible are overridden because the base versions would reach only the edit
  // and leave the up-down control as it was.
  WinSpinEdit(HWND edit, HWND spin, EventRouter& router) : WinControl(edit), spin_(spin), router_(router) {}
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  void SetRange(int32_t minimum, int32_t maximum) override;
  void SetValue(int32_t value) override;
  int32_t Value() const override;
  void OnChange(ui::Handler handler) override;

 private:
  HWND spin_;
  EventRouter& router_;
  // The stored range starts as 0 to 100, both before any SetRange.
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
};

class WinComboBox : public WinControl<ui::ComboBox> {
 public:
  WinComboBox(HWND hwnd, EventRouter& router) : WinControl(hwnd), router_(router) {}
  void Clear() override;
  void AddItem(const std::string& text) override;
  int Count() const override;
  std::string ItemText(int index) const override;
  void SetItemIndex(int index) override;
  int ItemIndex() const override;
  void OnChange(ui::Handler handler) override;

 private:
  EventRouter& router_;
};

// The picker shows one part; the other part of the value it was given stays.
class WinDateTimePicker : public WinControl<ui::DateTimePicker> {
 public:
  // Which part is shown is chosen here, once for each picker; value_ holds date and time together
  // as one double.
  WinDateTimePicker(HWND hwnd, bool timePart, EventRouter& router)
      : WinControl(hwnd), timePart_(timePart), router_(router) {}
  void SetDateTime(double value) override;
  double DateTime() const override;
  void OnChange(ui::Handler handler) override;

 private:
  bool timePart_;
  EventRouter& router_;
  double value_ = 0;
};

class WinButton : public WinControl<ui::Button> {
 public:
  // textChanged may be left out. It is then an empty std::function, and calling that throws
  // std::bad_function_call, so it has to be tested before use.
  WinButton(HWND hwnd, EventRouter& router, std::function<void()> textChanged = {})
      : WinControl(hwnd), router_(router), textChanged_(std::move(textChanged)) {}
  void SetText(const std::string& text) override;
  std::string Text() const override;
  void OnClick(ui::Handler handler) override;

 private:
  EventRouter& router_;
  std::function<void()> textChanged_;
};

class WinListBox : public WinControl<ui::ListBox> {
 public:
  WinListBox(HWND hwnd, EventRouter& router) : WinControl(hwnd), router_(router) {}
  void Clear() override;
  void AddItem(const std::string& text, int32_t data) override;
  void DeleteItem(int index) override;
  int Count() const override;
  std::string ItemText(int index) const override;
  int32_t ItemData(int index) const override;
  void SetItemIndex(int index) override;
  int ItemIndex() const override;
  void OnClick(ui::Handler handler) override;

 private:
  EventRouter& router_;
};

// Nodes are numbered by the view; a tree item's lParam is its node number.
class WinTreeView : public WinControl<ui::TreeView> {
 public:
  using WinControl::WinControl;
  void Clear() override;
  Node AddRoot(const std::string& text, int32_t data) override;
  Node AddChild(Node parent, const std::string& text, int32_t data) override;
  void DeleteNode(Node node) override;
  std::vector<Node> Roots() const override;
  std::vector<Node> Children(Node node) const override;
  Node Parent(Node node) const override;
  std::string NodeText(Node node) const override;
  int32_t NodeData(Node node) const override;
  void SetSelected(Node node) override;
  Node Selected() const override;
  void Expand(Node node) override;
  bool Expanded(Node node) const override;

 private:
  // What the view keeps for a node. The item's lParam is taken by the node number, so the caller's
  // data has to be held here.
  struct Entry {
    HTREEITEM item;
    int32_t data;
  };
  Node Insert(HTREEITEM parent, const std::string& text, int32_t data);
  Node NodeOf(HTREEITEM item) const;
  HTREEITEM ItemOf(Node node) const;
  void Forget(HTREEITEM item);
  // Leads from a node number to its tree item, while the item's lParam leads back. Both directions
  // must agree, so an entry has to go when its item is deleted; otherwise it would hold a dead
  // HTREEITEM.
  std::map<Node, Entry> nodes_;
  Node next_ = 0;
};

// Not a WinControl: whether a sheet is on the control or selected is known to TabPages, and the
// page handle is the key for asking it. Only the caption is kept here, so the sheet has no second
// copy of that state to fall out of step.
class WinTabSheet : public ui::TabSheet {
 public:
  WinTabSheet(TabPages& pages, HWND page) : pages_(pages), page_(page) {}
  void SetCaption(const std::string& text) override;
  std::string Caption() const override { return caption_; }
  void SetOnPageControl(bool on) override { pages_.SetOnControl(page_, on); }
  bool OnPageControl() const override { return pages_.IsOnControl(page_); }
  void Activate() override { pages_.Select(page_); }
  // Asks for the selected page each time, so the answer stays right when another sheet is
  // activated.
  bool Active() const override { return pages_.Selected() == page_; }
  HWND Page() const { return page_; }

 private:
  TabPages& pages_;
  HWND page_;
  std::string caption_;
};

// A timer of the form, known by its id. Building one only stores the values and leaves it stopped.
class WinTimer : public ui::Timer {
 public:
  WinTimer(FormWindow& form, UINT_PTR id, unsigned interval, EventRouter& router)
      : form_(form), id_(id), interval_(interval), router_(router) {}
  void Start() override;
  void Stop() override;
  bool Running() const override { return running_; }
  void OnTimer(ui::Handler handler) override;

 private:
  FormWindow& form_;
  UINT_PTR id_;
  unsigned interval_;
  EventRouter& router_;
  // Kept by hand because Win32 has no call that tells whether a window timer is set; Running
  // answers from this flag alone.
  bool running_ = false;
};

}  // namespace qel::ui::win32
