/*
 * Builds and runs the borderless dialog window that the pages fill: a painted title bar on top,
 * the main panel, a toggle and the button row below. ApplyLook hands the look to the parts and
 * keeps a copy, from which changeEvent later picks the title colour for the active or inactive
 * window. The hidden flag of the button row is the one state behind the toggle arrows, F2 and the
 * Enter key, so code that changes it must also call UpdateToggle. The dialog ends through done()
 * with 1 for OK and 2 for cancel, the values of kResultOk and kResultCancel.
 */
#include "frame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>

#include "qt_controls.h"

namespace qel::ui::qt {

namespace {

QColor ToColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QFont ToFont(const FontSpec& spec) {
  QFont font(ToQt(spec.face));
  // Qt accepts point sizes above 0 only, hence the fallback to 8. The colours of the spec are not
  // part of a QFont and are set through palettes.
  font.setPointSize(spec.size > 0 ? spec.size : 8);
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  font.setStrikeOut(spec.strikeOut);
  return font;
}

}  // namespace

// The title bar: a gradient from the caption colour to its gradient colour,
// one flat colour below 16 bits per pixel; inactive colours when the window
// is not active.
class TitlePanel : public QWidget {
 public:
  explicit TitlePanel(QWidget* parent) : QWidget(parent) { setObjectName("TitlePanel"); }
  // A copy that Frame::ApplyLook replaces; changeEvent switches the active flag and asks for a
  // repaint.
  Look look;
  bool active = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor from = ToColor(active ? look.activeCaption : look.inactiveCaption);
    const QColor to = ToColor(active ? look.gradientActiveCaption : look.gradientInactiveCaption);
    if (look.flatTitle) {
      painter.fillRect(rect(), from);
      return;
    }
    // The gradient is rebuilt at each paint from the current width, so it spans the bar after a
    // resize too.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect(), gradient);
  }
};

Frame::Frame(const char* objectName) {
  setObjectName(objectName);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  // The margin of one pixel keeps the children off the border that the style sheet draws around
  // the dialog.
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);
  setStyleSheet("QDialog#" + QString(objectName) + " { border: 1px solid #808080; }");

  titlePanel = new TitlePanel(this);
  titlePanel->setFixedHeight(23);
  auto* titleRow = new QHBoxLayout(titlePanel);
  titleRow->setContentsMargins(6, 0, 1, 0);
  titleLabel = new QLabel(titlePanel);
  titleLabel->setObjectName("TitleLabel");
  closeButton = new QToolButton(titlePanel);
  closeButton->setObjectName("CancelSpeedButton");
  closeButton->setText(QString::fromUtf8("\u2715"));
  closeButton->setAutoRaise(true);
  closeButton->setFixedSize(21, 21);
  titleRow->addWidget(titleLabel, 1);
  titleRow->addWidget(closeButton);
  connect(closeButton, &QToolButton::clicked, this, [this] { done(2); });
  // The label covers most of the bar, so both widgets are watched; a press on either one can start
  // a drag.
  titlePanel->installEventFilter(this);
  titleLabel->installEventFilter(this);
  outer->addWidget(titlePanel);

  mainPanel = new QWidget(this);
  mainPanel->setObjectName("MainPanel");
  content = new QVBoxLayout(mainPanel);
  content->setContentsMargins(6, 6, 6, 6);
  outer->addWidget(mainPanel, 1);

  // The toggle sits in the bottom right corner of the main panel.
  auto* toggleRow = new QHBoxLayout();
  toggleRow->addStretch(1);
  auto* togglePanel = new QWidget(mainPanel);
  togglePanel->setObjectName("ShowHideSystemToolBarPanel");
  auto* toggleLayout = new QHBoxLayout(togglePanel);
  toggleLayout->setContentsMargins(0, 0, 0, 0);
  showRowButton = new QToolButton(togglePanel);
  showRowButton->setObjectName("ShowSystemToolBarButton");
  showRowButton->setText(QString::fromUtf8("\u25B4"));
  hideRowButton = new QToolButton(togglePanel);
  hideRowButton->setObjectName("HideSystemToolBarButton");
  hideRowButton->setText(QString::fromUtf8("\u25BE"));
  for (QToolButton* b : {showRowButton, hideRowButton}) {
    b->setAutoRaise(true);
    b->setFixedSize(16, 16);
    toggleLayout->addWidget(b);
  }
  toggleRow->addWidget(togglePanel);

  buttonsPanel = new QWidget(this);
  buttonsPanel->setObjectName("ButtonsPanel");
  auto* row = new QHBoxLayout(buttonsPanel);
  row->setContentsMargins(6, 5, 2, 5);
  row->addStretch(1);
  okButton = new QPushButton(buttonsPanel);
  okButton->setObjectName("OkButton");
  applyButton = new QPushButton(buttonsPanel);
  applyButton->setObjectName("ApplyButton");
  cancelButton = new QPushButton(buttonsPanel);
  cancelButton->setObjectName("CancelButton");
  for (QPushButton* b : {okButton, applyButton, cancelButton}) {
    // Auto-default buttons in a QDialog take Enter for themselves when focused. With this off the
    // key reaches keyPressEvent, which decides by the state of the row.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  auto* grip = new QSizeGrip(buttonsPanel);
  grip->setObjectName("SizeGripImage");
  row->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
  connect(okButton, &QPushButton::clicked, this, [this] { done(1); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { done(2); });
  // The toggle lies between the main panel and the button row, outside the row, so it stays
  // reachable while the row is hidden.
  outer->addLayout(toggleRow);
  outer->addWidget(buttonsPanel);

  connect(showRowButton, &QToolButton::clicked, this, [this] { SetButtonRowShown(true); });
  connect(hideRowButton, &QToolButton::clicked, this, [this] { SetButtonRowShown(false); });
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
  // isHidden() tells whether the row itself was hidden. isVisible() would also be false for a
  // shown row while the dialog is not on screen.
  connect(f2, &QShortcut::activated, this, [this] { SetButtonRowShown(buttonsPanel->isHidden()); });
}

void Frame::ApplyLook(const Look& look) {
  look_ = look;
  titlePanel->look = look;
  titleLabel->setFont(ToFont(look.titleFont));
  QPalette palette = titleLabel->palette();
  palette.setColor(QPalette::WindowText, ToColor(look.titleFont.colour));
  titleLabel->setPalette(palette);
  mainPanel->setFont(ToFont(look.fontNormal));
  const ButtonMetrics& m = look.buttons;
  for (QPushButton* b : {okButton, applyButton, cancelButton}) {
    b->setFont(ToFont(look.fontNormal));
    b->setMinimumSize(m.widthMin, m.heightMin);
    b->setMaximumSize(m.widthMax, m.heightMax);
  }
  // Sets the starting state without SetButtonRowShown, so the size and position of the window are
  // left alone.
  buttonsPanel->setVisible(look.buttonRowVisible);
  UpdateToggle();
}

void Frame::SetButtonRowShown(bool shown) {
  // Without this return a repeated call would add or take off the row's height a second time.
  if (shown == !buttonsPanel->isHidden()) return;
  // The size hint is available for a hidden row as well, where the actual height may not have been
  // laid out yet.
  const int rowHeight = buttonsPanel->sizeHint().height();
  buttonsPanel->setVisible(shown);
  UpdateToggle();
  const QRect g = geometry();
  QSize screen(1024, 768);
  if (QScreen* s = this->screen()) screen = s->availableGeometry().size();
  const Rect placed = PlaceAfterButtonRow({g.x(), g.y(), g.width(), g.height()}, rowHeight, shown,
                                          Placement{false, false, true}, {screen.width(), screen.height()});
  setGeometry(placed.left, placed.top, placed.width, placed.height);
}

void Frame::UpdateToggle() {
  const bool rowShown = !buttonsPanel->isHidden();
  showRowButton->setVisible(!rowShown);
  hideRowButton->setVisible(rowShown);
}

// Enter is used up here in every case: with the row hidden or OK disabled it does nothing. Other
// keys go on to QDialog, where Escape leads to reject() and so to result 2.
void Frame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const bool rowShown = !buttonsPanel->isHidden();
    // OK is the row's only button with a tag.
    const EnterOutcome outcome =
        HandleEnterKey({{1, rowShown && !okButton->isHidden(), okButton->isEnabled(), false, 1}});
    if (outcome.handled) done(outcome.modalResult);
    return;
  }
  QDialog::keyPressEvent(event);
}

void Frame::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The handlers run inside the show event, before the modal loop of exec() starts. A handler must
  // not add another to the list, as that can invalidate the running loop.
  for (auto& handler : shown) handler();
  activateWindow();
  // The offscreen platform (scripts, tests) has no stacking order.
  if (QGuiApplication::platformName() != "offscreen") raise();
}

void Frame::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  for (auto& handler : hidden) handler();
}

void Frame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    titlePanel->active = isActiveWindow();
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText,
                     ToColor(titlePanel->active ? look_.titleFont.colour : look_.titleFont.colour2));
    titleLabel->setPalette(palette);
    titlePanel->update();
  }
  QDialog::changeEvent(event);
}

// Positions are global because local ones shift as the window moves under the mouse. The offset is
// added to the window position saved at the press: a window at (100, 50) and an offset of (20, 10)
// give (120, 60). The events are passed on, not swallowed.
bool Frame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    drag_.Start({at.x(), at.y()});
    dragOrigin_ = pos();
  } else if (event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (auto offset = drag_.Move({at.x(), at.y()}, (mouse->buttons() & Qt::LeftButton) != 0))
      move(dragOrigin_ + QPoint(offset->x, offset->y));
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qel::ui::qt
