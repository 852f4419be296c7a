/*
 * Adapts Qt widgets to the toolkit-neutral control interfaces, so dialog code can work with plain
 * strings, numbers and handlers. Most wrappers forward straight to a widget created elsewhere,
 * converting text on the way in and out. Some keep state the widget cannot give back: the source
 * mark-up, the full date-time and the tree's node map. Event methods connect a Qt signal to the
 * handler; each call adds another connection and leaves earlier ones in place.
 */
#pragma once
// The controls of the dialog interfaces over Qt widgets. Texts come in
// cp1251 and go to Qt as UTF-8; date-times are OLE dates.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <string>

#include "qel/platform/markup.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "ui/controls.h"

namespace qel::ui::qt {

inline QString ToQt(const std::string& cp1251) {
  return QString::fromStdString(platform::Cp1251ToUtf8(cp1251));
}
inline std::string FromQt(const QString& text) { return platform::Utf8ToCp1251(text.toStdString()); }

QDateTime ToQtDateTime(double ole);
double FromQtDateTime(const QDateTime& value);
// The host's mark-up as rich text.
QString MarkupToHtml(const std::string& markup);

// Base is the interface to implement and Widget the Qt class behind it. The shared enable and
// visibility calls live here, and derived wrappers inherit the constructor unless they need their
// own set-up.
template <typename Base, typename Widget>
class QtControl : public Base {
 public:
  explicit QtControl(Widget* widget) : w(widget) {}
  void SetEnabled(bool enabled) override { w->setEnabled(enabled); }
  // Qt reports a widget as disabled while its parent is disabled, so this can be false even after
  // SetEnabled(true).
  bool Enabled() const override { return w->isEnabled(); }
  void SetVisible(bool visible) override { w->setVisible(visible); }
  // Uses isHidden because isVisible is also false while a parent is not shown. A control on an
  // inactive tab or in a dialog not yet opened therefore still counts as visible unless it was
  // hidden itself.
  bool Visible() const override { return !w->isHidden(); }
  // Not owned: the wrapper never deletes it, so the widget has to stay alive as long as the
  // wrapper is used.
  Widget* w;
};

class QtLabel final : public QtControl<Label, QLabel> {
 public:
  using QtControl::QtControl;
  void SetText(const std::string& text) override { w->setText(ToQt(text)); }
  std::string Text() const override { return FromQt(w->text()); }
};

class QtEdit final : public QtControl<Edit, QLineEdit> {
 public:
  using QtControl::QtControl;
  void SetText(const std::string& text) override { w->setText(ToQt(text)); }
  std::string Text() const override { return FromQt(w->text()); }
  void SetReadOnly(bool readOnly) override { w->setReadOnly(readOnly); }
  bool ReadOnly() const override { return w->isReadOnly(); }
  void OnChange(Handler handler) override {
    // textChanged also fires when SetText changes the text, so a handler that calls SetText can
    // re-enter itself.
    QObject::connect(w, &QLineEdit::textChanged, [handler](const QString&) { handler(); });
  }
};

class QtMemo final : public QtControl<Memo, QPlainTextEdit> {
 public:
  using QtControl::QtControl;
  void SetText(const std::string& text) override { w->setPlainText(ToQt(text)); }
  std::string Text() const override { return FromQt(w->toPlainText()); }
};

class QtRichEdit final : public QtControl<RichEdit, QTextEdit> {
 public:
  using QtControl::QtControl;
  void SetMarkup(const std::string& markup) override {
    markup_ = markup;
    w->setHtml(MarkupToHtml(markup));
  }
  std::string Markup() const override { return markup_; }

 private:
  // The mark-up exactly as last set. It is kept because the widget holds only the generated HTML;
  // edits made in the widget do not reach it.
  std::string markup_;
};

class QtCheckBox final : public QtControl<CheckBox, QCheckBox> {
 public:
  using QtControl::QtControl;
  void SetText(const std::string& text) override { w->setText(ToQt(text)); }
  void SetChecked(bool checked) override { w->setChecked(checked); }
  bool Checked() const override { return w->isChecked(); }
  void OnClick(Handler handler) override {
    // clicked comes from user action and not from setChecked, so SetChecked does not run the
    // handler.
    QObject::connect(w, &QCheckBox::clicked, [handler](bool) { handler(); });
  }
};

class QtSpinEdit final : public QtControl<SpinEdit, QSpinBox> {
 public:
  using QtControl::QtControl;
  void SetRange(int32_t minimum, int32_t maximum) override { w->setRange(minimum, maximum); }
  // Qt clamps the value to the current range, so SetRange goes first: with the default range of 0
  // to 99, setting 500 would leave 99.
  void SetValue(int32_t value) override { w->setValue(value); }
  int32_t Value() const override { return w->value(); }
  void OnChange(Handler handler) override {
    // Fires for SetValue as well as for user input, and also when SetRange forces the value to
    // move.
    QObject::connect(w, &QSpinBox::valueChanged, [handler](int) { handler(); });
  }
};

class QtComboBox final : public QtControl<ComboBox, QComboBox> {
 public:
  using QtControl::QtControl;
  void Clear() override { w->clear(); }
  void AddItem(const std::string& text) override { w->addItem(ToQt(text)); }
  int Count() const override { return w->count(); }
  std::string ItemText(int index) const override { return FromQt(w->itemText(index)); }
  void SetItemIndex(int index) override { w->setCurrentIndex(index); }
  int ItemIndex() const override { return w->currentIndex(); }
  void OnChange(Handler handler) override {
    // Filling the list can fire this too: the first item added to an empty, non-editable box
    // becomes current, moving the index from -1 to 0. Connect after filling if that is unwanted.
    QObject::connect(w, &QComboBox::currentIndexChanged, [handler](int) { handler(); });
  }
};

// A date or a time picker; it keeps the part of the value it does not show.
class QtPicker final : public QtControl<DateTimePicker, QDateTimeEdit> {
 public:
  QtPicker(QDateTimeEdit* widget, bool time);
  void SetDateTime(double value) override;
  double DateTime() const override;
  void OnChange(Handler handler) override {
    // Runs after the constructor's own slot, as Qt calls slots in connection order, so DateTime()
    // is current inside the handler. SetDateTime triggers it too when the widget's value changes.
    QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [handler](const QDateTime&) { handler(); });
  }

 private:
  // True when the time of day is shown and the day is kept; false for the reverse.
  bool time_;
  // The full OLE date-time: whole part the day, fraction the time of day. DateTime() returns this
  // rather than reading the widget.
  double value_ = 0;
};

class QtButton final : public QtControl<Button, QAbstractButton> {
 public:
  using QtControl::QtControl;
  void SetText(const std::string& text) override { w->setText(ToQt(text)); }
  std::string Text() const override { return FromQt(w->text()); }
  void OnClick(Handler handler) override {
    QObject::connect(w, &QAbstractButton::clicked, [handler](bool) { handler(); });
  }
};

class QtListBox final : public QtControl<ListBox, QListWidget> {
 public:
  using QtControl::QtControl;
  void Clear() override { w->clear(); }
  void AddItem(const std::string& text, int32_t data) override;
  // takeItem removes the row and passes ownership to the caller, hence the delete. For an index
  // out of range it returns null, and deleting null does nothing.
  void DeleteItem(int index) override { delete w->takeItem(index); }
  int Count() const override { return w->count(); }
  // The index must name an existing row, here and in ItemData, because the item is dereferenced
  // without a check.
  std::string ItemText(int index) const override { return FromQt(w->item(index)->text()); }
  int32_t ItemData(int index) const override { return w->item(index)->data(Qt::UserRole).toInt(); }
  void SetItemIndex(int index) override { w->setCurrentRow(index); }
  int ItemIndex() const override { return w->currentRow(); }
  void OnClick(Handler handler) override {
    // Follows the current row rather than the mouse: arrow keys and SetItemIndex fire it, while
    // clicking the row that is already current does not.
    QObject::connect(w, &QListWidget::currentRowChanged, [handler](int) { handler(); });
  }
};

class QtTree final : public QtControl<TreeView, QTreeWidget> {
 public:
  using QtControl::QtControl;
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
  QTreeWidgetItem* Item(Node node) const;
  Node NodeOf(QTreeWidgetItem* item) const;
  Node Keep(QTreeWidgetItem* item, int32_t data);
  std::map<Node, QTreeWidgetItem*> items_;
  // Next id to hand out, starting at 0, so 0 is a real node. Clear does not reset it, so a node
  // from before a Clear finds nothing instead of matching a new item.
  Node next_ = 0;
};

class QtTab final : public TabSheet {
 public:
  QtTab(QTabWidget* tabs, QWidget* page) : tabs_(tabs), page_(page) {}
  void SetCaption(const std::string& text) override { tabs_->setTabText(Index(), ToQt(text)); }
  std::string Caption() const override { return FromQt(tabs_->tabText(Index())); }
  void SetOnPageControl(bool on) override { tabs_->setTabVisible(Index(), on); }
  bool OnPageControl() const override { return tabs_->isTabVisible(Index()); }
  void Activate() override { tabs_->setCurrentWidget(page_); }
  bool Active() const override { return tabs_->currentWidget() == page_; }
  QWidget* Page() const { return page_; }

 private:
  // Looked up on each call, since a page's position shifts when tabs are inserted, removed or
  // moved.
  int Index() const { return tabs_->indexOf(page_); }
  QTabWidget* tabs_;
  QWidget* page_;
};

class QtTimer final : public Timer {
 public:
  explicit QtTimer(QTimer* timer) : t_(timer) {}
  // Uses the interval already set on the QTimer; calling it while the timer runs restarts the wait
  // from zero.
  void Start() override { t_->start(); }
  void Stop() override { t_->stop(); }
  bool Running() const override { return t_->isActive(); }
  void OnTimer(Handler handler) override { QObject::connect(t_, &QTimer::timeout, [handler] { handler(); }); }

 private:
  QTimer* t_;
};

}  // namespace qel::ui::qt
