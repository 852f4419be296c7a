#pragma once
// The controls of a passive dialog view, as the dialog logic sees them: plain
// setters, getters and events, no toolkit type. Every text is cp1251, the
// module's own encoding; a view converts it to what its toolkit shows.
//
// Setting a value from the logic may raise the control's change event, as the
// toolkits do; the logic is written so that this does no harm.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel::ui {

using Handler = std::function<void()>;

class Control {
 public:
  virtual ~Control() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
};

class Label : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

// A one-line edit. A password edit shows its text masked; the view never
// renders it in the clear.
class Edit : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void OnChange(Handler handler) = 0;
};

// A read-only multi-line text.
class Memo : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

// A text in the host's mark-up ("/B", "/n", "/G", ...); the view renders the
// runs of platform::ParseMarkup.
class RichEdit : public Control {
 public:
  virtual void SetMarkup(const std::string& markup) = 0;
  virtual std::string Markup() const = 0;
};

class CheckBox : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual bool Checked() const = 0;
  virtual void OnClick(Handler handler) = 0;
};

class SpinEdit : public Control {
 public:
  virtual void SetRange(int32_t minimum, int32_t maximum) = 0;
  virtual void SetValue(int32_t value) = 0;
  virtual int32_t Value() const = 0;
  virtual void OnChange(Handler handler) = 0;
};

class ComboBox : public Control {
 public:
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int index) const = 0;
  // -1: nothing selected.
  virtual void SetItemIndex(int index) = 0;
  virtual int ItemIndex() const = 0;
  virtual void OnChange(Handler handler) = 0;
};

// A date or a time picker over a date-time: days since 30 December 1899, the
// time of day as the fraction. A date picker shows and edits the date, a time
// picker the time ("HH:mm"); each keeps the other part it was given.
class DateTimePicker : public Control {
 public:
  virtual void SetDateTime(double value) = 0;
  virtual double DateTime() const = 0;
  virtual void OnChange(Handler handler) = 0;
};

class Button : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual void OnClick(Handler handler) = 0;
};

// A list of texts, each holding a number (a tender ID, a template index).
class ListBox : public Control {
 public:
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& text, int32_t data) = 0;
  virtual void DeleteItem(int index) = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int index) const = 0;
  virtual int32_t ItemData(int index) const = 0;
  // -1: nothing selected.
  virtual void SetItemIndex(int index) = 0;
  virtual int ItemIndex() const = 0;
  virtual void OnClick(Handler handler) = 0;
};

// A tree of two levels: roots and their children, each node holding a number.
// Nodes are named by handles the view gives out; kNoNode is none.
class TreeView : public Control {
 public:
  using Node = int32_t;
  static constexpr Node kNoNode = -1;

  virtual void Clear() = 0;
  virtual Node AddRoot(const std::string& text, int32_t data) = 0;
  virtual Node AddChild(Node parent, const std::string& text, int32_t data) = 0;
  virtual void DeleteNode(Node node) = 0;
  // In tree order.
  virtual std::vector<Node> Roots() const = 0;
  virtual std::vector<Node> Children(Node node) const = 0;
  virtual Node Parent(Node node) const = 0;  // kNoNode for a root
  virtual std::string NodeText(Node node) const = 0;
  virtual int32_t NodeData(Node node) const = 0;
  virtual void SetSelected(Node node) = 0;
  virtual Node Selected() const = 0;
  virtual void Expand(Node node) = 0;
  virtual bool Expanded(Node node) const = 0;
};

// A tab of a page control. A tab taken off is not shown and cannot be opened;
// it comes back when put on again.
class TabSheet {
 public:
  virtual ~TabSheet() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetOnPageControl(bool on) = 0;
  virtual bool OnPageControl() const = 0;
  // Opens this tab.
  virtual void Activate() = 0;
  virtual bool Active() const = 0;
};

// A repeating timer; its interval belongs to the view (the page's is 60 s).
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
  virtual void OnTimer(Handler handler) = 0;
};

}  // namespace qel::ui
