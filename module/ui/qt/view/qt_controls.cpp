/*
 * Converts OLE date-times and host mark-up into Qt forms, and carries out the picker, list and
 * tree operations that need more than one widget call. The picker merges what the widget reports
 * with the value it last stored. The tree hands out integer nodes: an item's id sits on the Qt
 * item and also keys a map back to that item, so additions and removals have to update both sides.
 */
#include "qt_controls.h"

#include <cmath>

namespace qel::ui::qt {

QDateTime ToQtDateTime(double ole) {
  const platform::DateTimeParts p = platform::DecodeOleDateTime(ole);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

double FromQtDateTime(const QDateTime& value) {
  platform::DateTimeParts p;
  p.year = value.date().year();
  p.month = value.date().month();
  p.day = value.date().day();
  p.hour = value.time().hour();
  p.minute = value.time().minute();
  p.second = value.time().second();
  return platform::EncodeOleDateTime(p);
}

QString MarkupToHtml(const std::string& markup) {
  QString html;
  for (const platform::MarkupRun& run : platform::ParseMarkup(markup)) {
    if (run.lineBreak) {
      html += "<br>";
      continue;
    }
    QString style;
    if (run.style.bold) style += "font-weight:bold;";
    if (run.style.grey) style += "color:#808080;";
    if (run.style.size == platform::MarkupSize::Large) style += "font-size:large;";
    if (run.style.size == platform::MarkupSize::Small) style += "font-size:small;";
    // The text is escaped so that its own < or & cannot turn into tags. A bold grey run "a<b"
    // gives a span styled font-weight:bold;color:#808080; around a&lt;b, while a plain run gets an
    // empty style.
    html += "<span style=\"" + style + "\">" + ToQt(run.text).toHtmlEscaped() + "</span>";
  }
  return html;
}

QtPicker::QtPicker(QDateTimeEdit* widget, bool time) : QtControl(widget), time_(time) {
  w->setDisplayFormat(time ? "HH:mm" : "dd.MM.yyyy");
  // Connected in the constructor, ahead of any OnChange handler, so value_ is already updated when
  // those handlers read DateTime(). With 45000.75 stored, a date picker moved to day 45010 gives
  // 45010 + 0.75 = 45010.75; a time picker moved to 06:00 gives 45000 + 0.25 = 45000.25.
  QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& value) {
    const double shown = FromQtDateTime(value);
    const double day = std::floor(value_);
    value_ = time_ ? day + (shown - std::floor(shown)) : std::floor(shown) + (value_ - day);
  });
}

void QtPicker::SetDateTime(double value) {
  // Stored before the widget changes because setDateTime can emit the signal at once, and the slot
  // takes the hidden part from value_.
  value_ = value;
  w->setDateTime(ToQtDateTime(value));
  // Stored again because the slot may have rebuilt the value from whole seconds; this restores
  // exactly what the caller passed.
  value_ = value;
}

double QtPicker::DateTime() const { return value_; }

void QtListBox::AddItem(const std::string& text, int32_t data) {
  auto* item = new QListWidgetItem(ToQt(text), w);
  item->setData(Qt::UserRole, data);
}

void QtTree::Clear() {
  w->clear();
  items_.clear();
}

TreeView::Node QtTree::Keep(QTreeWidgetItem* item, int32_t data) {
  item->setData(0, Qt::UserRole, data);
  // The caller's data and the node id use separate roles, so NodeOf works whatever data holds.
  item->setData(0, Qt::UserRole + 1, next_);
  items_[next_] = item;
  return next_++;
}

TreeView::Node QtTree::AddRoot(const std::string& text, int32_t data) {
  auto* item = new QTreeWidgetItem(w, QStringList{ToQt(text)});
  return Keep(item, data);
}

TreeView::Node QtTree::AddChild(Node parent, const std::string& text, int32_t data) {
  QTreeWidgetItem* root = Item(parent);
  if (!root) return kNoNode;
  auto* item = new QTreeWidgetItem(root, QStringList{ToQt(text)});
  return Keep(item, data);
}

void QtTree::DeleteNode(Node node) {
  QTreeWidgetItem* item = Item(node);
  if (!item) return;
  // The children's ids are read before the delete, since destroying an item also destroys its
  // children and detaches it from the widget.
  for (int i = 0; i < item->childCount(); ++i) items_.erase(NodeOf(item->child(i)));
  items_.erase(node);
  delete item;
}

std::vector<TreeView::Node> QtTree::Roots() const {
  std::vector<Node> nodes;
  for (int i = 0; i < w->topLevelItemCount(); ++i) nodes.push_back(NodeOf(w->topLevelItem(i)));
  return nodes;
}

std::vector<TreeView::Node> QtTree::Children(Node node) const {
  std::vector<Node> nodes;
  if (QTreeWidgetItem* item = Item(node))
    for (int i = 0; i < item->childCount(); ++i) nodes.push_back(NodeOf(item->child(i)));
  return nodes;
}

TreeView::Node QtTree::Parent(Node node) const {
  QTreeWidgetItem* item = Item(node);
  return item && item->parent() ? NodeOf(item->parent()) : kNoNode;
}

std::string QtTree::NodeText(Node node) const {
  QTreeWidgetItem* item = Item(node);
  return item ? FromQt(item->text(0)) : std::string();
}

int32_t QtTree::NodeData(Node node) const {
  QTreeWidgetItem* item = Item(node);
  // An unknown node also yields 0, so the result alone does not tell it from a node whose data is
  // 0.
  return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void QtTree::SetSelected(Node node) {
  if (QTreeWidgetItem* item = Item(node)) w->setCurrentItem(item);
}

TreeView::Node QtTree::Selected() const {
  QTreeWidgetItem* item = w->currentItem();
  return item ? NodeOf(item) : kNoNode;
}

void QtTree::Expand(Node node) {
  if (QTreeWidgetItem* item = Item(node)) item->setExpanded(true);
}

bool QtTree::Expanded(Node node) const {
  QTreeWidgetItem* item = Item(node);
  return item && item->isExpanded();
}

QTreeWidgetItem* QtTree::Item(Node node) const {
  auto found = items_.find(node);
  return found == items_.end() ? nullptr : found->second;
}

TreeView::Node QtTree::NodeOf(QTreeWidgetItem* item) const { return item->data(0, Qt::UserRole + 1).toInt(); }

}  // namespace qel::ui::qt
