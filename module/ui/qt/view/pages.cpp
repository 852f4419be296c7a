// The Qt views of the property pages, a library of their own that the module
// loads when it first shows a page. The page runs modally on the calling
// thread; the application object is the host's, or one made here when the
// host has none.
#include "qt_views.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <memory>
#include <vector>

#include "frame.h"
#include "qt_controls.h"

namespace qel::ui {

namespace qt {
namespace {

// Does nothing when an application object exists already. Otherwise it makes one whose argc and
// argv are static, because QApplication keeps referring to them for as long as it lives; locals
// would be gone after the return.
void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "qelfpf";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: Qt allows one per process.
  new QApplication(argc, argv);
}

// FormView over a Frame; Page is the interface the page implements.
template <typename Page>
class FormBase : public Page {
 public:
  // The comma expression makes sure of the application object before the Frame is built, since Qt
  // cannot create a widget without one. The title and button adapters take their widgets from
  // frame_, so frame_ has to be declared, and thereby initialised, before them. The tab control
  // goes into the main panel with stretch 1 and takes the spare height.
  explicit FormBase(const char* objectName)
      : frame_((EnsureApplication(), new Frame(objectName))),
        title_(frame_->titleLabel),
        ok_(frame_->okButton),
        cancel_(frame_->cancelButton),
        apply_(frame_->applyButton) {
    tabs_ = new QTabWidget(frame_->mainPanel);
    tabs_->setObjectName("PageControl");
    frame_->content->addWidget(tabs_, 1);
  }
  // Deleting the frame also deletes the widgets below it. The adapters held by a derived page are
  // gone by then, while the title and button adapters of this class are destroyed after it, so
  // their destructors must not touch a widget.
  ~FormBase() override { delete frame_; }

  void ApplyLook(const Look& look) override { frame_->ApplyLook(look); }
  Label& TitleLabel() override { return title_; }
  Button& OkButton() override { return ok_; }
  Button& CancelButton() override { return cancel_; }
  Button& ApplyButton() override { return apply_; }
  // Looks the name up in a fixed order and stops at the first match: tabs of the page control,
  // tabs of nested tab widgets, labels, then buttons. A tab's text belongs to the tab widget and
  // not to its page, so the page is found by object name and the text is set by index. For
  // example, "OrvexTabSheet" is not in the outer control and is found in the nested one. An
  // unknown name falls through without effect.
  void SetCaption(const std::string& control, const std::string& text) override {
    const QString name = QString::fromStdString(control);
    for (int i = 0; i < tabs_->count(); ++i)
      if (tabs_->widget(i)->objectName() == name) return tabs_->setTabText(i, ToQt(text));
    for (QTabWidget* inner : frame_->template findChildren<QTabWidget*>())
      for (int i = 0; i < inner->count(); ++i)
        if (inner->widget(i)->objectName() == name) return inner->setTabText(i, ToQt(text));
    if (auto* label = frame_->template findChild<QLabel*>(name)) return label->setText(ToQt(text));
    if (auto* button = frame_->template findChild<QAbstractButton*>(name)) return button->setText(ToQt(text));
  }
  // One loop is enough for the tabs here, because findChildren searches the whole tree and so
  // returns the page control as well as the nested tab widgets.
  std::string Caption(const std::string& control) const override {
    const QString name = QString::fromStdString(control);
    for (QTabWidget* inner : frame_->template findChildren<QTabWidget*>())
      for (int i = 0; i < inner->count(); ++i)
        if (inner->widget(i)->objectName() == name) return FromQt(inner->tabText(i));
    if (auto* label = frame_->template findChild<QLabel*>(name)) return FromQt(label->text());
    if (auto* button = frame_->template findChild<QAbstractButton*>(name)) return FromQt(button->text());
    return {};
  }
  // Grows the window to its size hint where that is larger and leaves the other dimension as it
  // was: 680 by 440 with a hint of 700 by 400 opens at 700 by 440. exec() returns the number given
  // to done(), which the frame's own buttons set to 1 or 2.
  int ShowModal() override {
    frame_->resize(frame_->size().expandedTo(frame_->sizeHint()));
    return frame_->exec();
  }
  void Close(int modalResult) override { frame_->done(modalResult); }
  void OnShow(Handler handler) override { frame_->shown.push_back(std::move(handler)); }
  void OnHide(Handler handler) override { frame_->hidden.push_back(std::move(handler)); }
  // Qt stacks override cursors, so every call with true needs one matching call with false; an
  // extra true would leave the hourglass on for the whole application.
  void SetBusyCursor(bool busy) override {
    if (busy)
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
      QApplication::restoreOverrideCursor();
  }
  // Gives the address of the Frame object, not a native window handle. Code that casts it back
  // must cast to Frame*.
  void* Handle() override { return frame_; }
  void FocusCancelButton() override { frame_->cancelButton->setFocus(); }

 protected:
  // A tab page of the page control, named as the layout names it.
  QWidget* AddTab(QTabWidget* tabs, const char* name, const char* caption) {
    // The object name goes on the page widget, which is where SetCaption and Caption look for it.
    // The tab control becomes the owner of the page.
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
  }
  template <typename W>
  W* Make(QWidget* parent, const char* name) {
    // The parent owns the new widget, so the returned pointer stays valid until the parent is
    // deleted.
    auto* widget = new W(parent);
    widget->setObjectName(name);
    return widget;
  }
  QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    QLabel* label = Make<QLabel>(parent, name);
    label->setText(text);
    return label;
  }

  // Owned by this class and deleted in the destructor. It must stay the first member, because the
  // adapters below are initialised from its widgets.
  Frame* frame_;
  QTabWidget* tabs_;
  QtLabel title_;
  QtButton ok_, cancel_, apply_;
};

// One read-only tab for the general text and a second read-only box under the tab control. The
// widgets belong to the frame; the adapters around them belong to this class and are released
// before the frame is deleted.
class GenericPage final : public FormBase<GenericPageView> {
 public:
  GenericPage() : FormBase("TQELPPForm") {
    QWidget* page = AddTab(tabs_, "GeneralTabSheet", "General");
    auto* layout = new QVBoxLayout(page);
    info_ = Make<QTextEdit>(page, "GeneralInfoRichEdit");
    info_->setReadOnly(true);
    layout->addWidget(info_);
    // The troubles box is a child of the main panel and not of the tab page, so it stays in view
    // below the tabs. Its height is capped at 60 pixels, which leaves the remaining room to the
    // tabs.
    troubles_ = Make<QTextEdit>(frame_->mainPanel, "TroublesRichEdit");
    troubles_->setReadOnly(true);
    troubles_->setMaximumHeight(60);
    frame_->content->addWidget(troubles_);
    general_ = std::make_unique<QtTab>(tabs_, page);
    infoEdit_ = std::make_unique<QtRichEdit>(info_);
    troublesEdit_ = std::make_unique<QtRichEdit>(troubles_);
    frame_->resize(420, 300);
  }
  TabSheet& GeneralTabSheet() override { return *general_; }
  RichEdit& GeneralInfoRichEdit() override { return *infoEdit_; }
  RichEdit& TroublesRichEdit() override { return *troublesEdit_; }

 private:
  QTextEdit* info_;
  QTextEdit* troubles_;
  std::unique_ptr<QtTab> general_;
  std::unique_ptr<QtRichEdit> infoEdit_, troublesEdit_;
};

// Number of payment rows that are built. The rows past the fourth exist but are hidden, so
// accessors for 1 to 8 still find their controls.
constexpr int kRows = 8;

// The Build methods create the controls page by page and file an adapter for nearly all of those
// the interface names into a map under the control's name. The accessors look that name up with
// at(), which throws std::out_of_range if nothing was built under it. An accessor, its Build
// method and the object name must therefore agree on the spelling. Controls that are not offered
// to the user are still built and then hidden, so the dialog logic can read and write them like
// the others.
class PropertyPage final : public FormBase<PropertyPageView> {
 public:
  PropertyPage() : FormBase("TQELFPPPForm") {
    frame_->applyButton->setVisible(false);  // Apply is not offered on this page
    // Tabs are appended as they are built, so the order of these calls is the order of the tabs on
    // screen.
    BuildGeneral();
    BuildDriver();
    BuildMeans();
    BuildTaxes();
    BuildHeader();
    BuildTemplates();
    BuildDateTime();
    BuildOperations();
    // Fires every 60000 ms once started; it is not started here. The frame is its parent and
    // deletes it.
    auto* timer = new QTimer(frame_);
    timer->setObjectName("OneMinuteTimer");
    timer->setInterval(60000);
    timer_ = std::make_unique<QtTimer>(timer);
    frame_->resize(680, 440);
  }

  Edit& eVersion() override { return *edits_.at("eVersion"); }
  Edit& eINN() override { return *edits_.at("eINN"); }
  Edit& eSerialNumber() override { return *edits_.at("eSerialNumber"); }
  Edit& eRegNumber() override { return *edits_.at("eRegNumber"); }
  CheckBox& cbSynchMode() override { return *checks_.at("cbSynchMode"); }
  TabSheet& GeneralTabSheet() override { return *tabSheets_.at("GeneralTabSheet"); }
  RichEdit& GeneralInfoRichEdit() override { return *rich_; }
  // Returns the same adapter as GeneralInfoRichEdit. It wraps a hidden text box, so what is
  // written through either accessor does not appear on this page.
  RichEdit& TroublesRichEdit() override { return *rich_; }
  TabSheet& OPOSDriverTabSheet() override { return *tabSheets_.at("OPOSDriverTabSheet"); }
  Edit& ePassword() override { return *edits_.at("ePassword"); }
  Edit& eSAPassword() override { return *edits_.at("eSAPassword"); }
  SpinEdit& seDepartment() override { return *spins_.at("seDepartment"); }
  SpinEdit& seAtolDeviceNumber() override { return *spins_.at("seAtolDeviceNumber"); }
  Button& btnAtolDriverProperties() override { return *buttons_.at("btnAtolDriverProperties"); }
  ComboBox& cbPortNumber() override { return *combos_.at("cbPortNumber"); }
  CheckBox& cbEnableLog() override { return *checks_.at("cbEnableLog"); }
  Edit& eHLLogFile() override { return *edits_.at("eHLLogFile"); }
  Edit& eLLLogFile() override { return *edits_.at("eLLLogFile"); }
  Button& btnBrowseHLLogFile() override { return *buttons_.at("btnBrowseHLLogFile"); }
  Button& btnBrowseLLLogFile() override { return *buttons_.at("btnBrowseLLLogFile"); }
  ComboBox& cbBaudRate() override { return *combos_.at("cbBaudRate"); }
  SpinEdit& seTimeout() override { return *spins_.at("seTimeout"); }
  TabSheet& PaymentMeansTabSheet() override { return *tabSheets_.at("PaymentMeansTabSheet"); }
  TabSheet& OrvexTabSheet() override { return *tabSheets_.at("OrvexTabSheet"); }
  TabSheet& CorrespondenceTabSheet() override { return *tabSheets_.at("CorrespondenceTabSheet"); }
  // The row becomes part of the key: row 3 looks up "eName3". Rows 1 to 8 exist, and a row of 0 or
  // 9 throws from at(). The check box accessors below work the same way.
  Edit& eName(int row) override { return *edits_.at(Numbered("eName", row)); }
  CheckBox& cbCard(int row) override { return *checks_.at(Numbered("cbCard", row)); }
  CheckBox& cbOpenDrawer(int row) override { return *checks_.at(Numbered("cbOpenDrawer", row)); }
  CheckBox& cbCheckTotal(int row) override { return *checks_.at(Numbered("cbCheckTotal", row)); }
  CheckBox& cbEnableChange(int row) override { return *checks_.at(Numbered("cbEnableChange", row)); }
  CheckBox& cbEnableRename(int row) override { return *checks_.at(Numbered("cbEnableRename", row)); }
  TreeView& tvQELToOrvex() override { return *trees_.at("tvQELToOrvex"); }
  ListBox& lbQELTenders() override { return *lists_.at("lbQELTenders"); }
  Button& btnToOrvex() override { return *buttons_.at("btnToOrvex"); }
  Button& btnFromOrvex() override { return *buttons_.at("btnFromOrvex"); }
  TabSheet& TaxesTabSheet() override { return *tabSheets_.at("TaxesTabSheet"); }
  TreeView& tvQELTaxesToOrvex() override { return *trees_.at("tvQELTaxesToOrvex"); }
  ListBox& lbQELTaxes() override { return *lists_.at("lbQELTaxes"); }
  Button& btnTaxToOrvex() override { return *buttons_.at("btnTaxToOrvex"); }
  Button& btnTaxFromOrvex() override { return *buttons_.at("btnTaxFromOrvex"); }
  // Groups 1 to 4 exist; their edits are hidden.
  Edit& eTax(int group) override { return *edits_.at(Numbered("eTax", group)); }
  TabSheet& HeaderLinesTabSheet() override { return *tabSheets_.at("HeaderLinesTabSheet"); }
  Edit& eHeaderLine(int line) override { return *edits_.at(Numbered("eHeaderLine", line)); }
  CheckBox& cbHeaderLineBold(int line) override { return *checks_.at(Numbered("cbHeaderLineBold", line)); }
  Edit& eFooterLine(int line) override { return *edits_.at(Numbered("eFooterLine", line)); }
  CheckBox& cbFooterLineBold(int line) override { return *checks_.at(Numbered("cbFooterLineBold", line)); }
  CheckBox& cbEnableFooter() override { return *checks_.at("cbEnableFooter"); }
  TabSheet& TemplatesTabSheet() override { return *tabSheets_.at("TemplatesTabSheet"); }
  ListBox& lbTemplates() override { return *lists_.at("lbTemplates"); }
  Memo& memoTemplateDescription2() override { return *memo_; }
  Button& btnTemplatesRefresh() override { return *buttons_.at("btnTemplatesRefresh"); }
  Button& btnTemplatesLoadFromFile() override { return *buttons_.at("btnTemplatesLoadFromFile"); }
  Button& btnTemplatesUpdate() override { return *buttons_.at("btnTemplatesUpdate"); }
  Button& btnTemplatesSave() override { return *buttons_.at("btnTemplatesSave"); }
  Button& btnTemplatesDelete() override { return *buttons_.at("btnTemplatesDelete"); }
  TabSheet& DateTimeTabSheet() override { return *tabSheets_.at("DateTimeTabSheet"); }
  CheckBox& cbCheckTimeMatch() override { return *checks_.at("cbCheckTimeMatch"); }
  SpinEdit& seTimeMatchDelta() override { return *spins_.at("seTimeMatchDelta"); }
  DateTimePicker& dtOrvexDate() override { return *pickers_.at("dtOrvexDate"); }
  DateTimePicker& dtOrvexTime() override { return *pickers_.at("dtOrvexTime"); }
  Button& btnSetOrvexTime() override { return *buttons_.at("btnSetOrvexTime"); }
  Button& btnSetOrvexDate() override { return *buttons_.at("btnSetOrvexDate"); }
  DateTimePicker& dtSystemDate() override { return *pickers_.at("dtSystemDate"); }
  DateTimePicker& dtSystemTime() override { return *pickers_.at("dtSystemTime"); }
  Button& btnSetSystemTime() override { return *buttons_.at("btnSetSystemTime"); }
  TabSheet& OperationsTabSheet() override { return *tabSheets_.at("OperationsTabSheet"); }
  CheckBox& cbCutCheck() override { return *checks_.at("cbCutCheck"); }
  Timer& OneMinuteTimer() override { return *timer_; }

  std::optional<std::string> ChooseTemplateToOpen() override {
    return Choose(false, "Template files (*.tpl);;All Files (*)", "tpl");
  }
  std::optional<std::string> ChooseTemplateToSave() override {
    return Choose(true, "Template files (*.tpl);;All Files (*)", "tpl");
  }
  std::optional<std::string> ChooseLogFile() override { return Choose(false, "Log files (*.log);;All Files (*)", "log"); }

 private:
  // Builds the names for numbered controls. The Build methods and the accessors both use it, so
  // the two sides cannot drift apart in how a number is attached.
  static std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

  // Runs a file dialog on top of the page and blocks until it closes. Cancelling, or accepting
  // with nothing selected, gives no value; otherwise the first selected path is converted with
  // FromQt.
  std::optional<std::string> Choose(bool save, const char* filter, const char* suffix) {
    QFileDialog dialog(frame_, QString(), QString(), filter);
    dialog.setObjectName(save ? "sdTemplate" : "odTemplate");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts existing files only, while saving must also allow a name that is not there
    // yet.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added when the person types a name without a suffix: "receipt" becomes "receipt.tpl" if the
    // suffix is "tpl".
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().front());
  }

  // Adds the page and files its adapter. The name is both the map key and the object name, so it
  // has to be unique: a second tab of the same name would replace the first adapter, and
  // references handed out for it would dangle. The same holds for the other helpers below.
  QWidget* Tab(QTabWidget* tabs, const char* name, const char* caption) {
    QWidget* page = AddTab(tabs, name, caption);
    tabSheets_[name] = std::make_unique<QtTab>(tabs, page);
    return page;
  }
  QLineEdit* EditBox(QWidget* parent, const std::string& name, int maxLength = 0) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromStdString(name));
    // A maxLength of 0 leaves Qt's own limit in place.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    edits_[name] = std::make_unique<QtEdit>(edit);
    return edit;
  }
  // The caption is empty by default, as for the numbered check boxes that are built in loops.
  QCheckBox* Check(QWidget* parent, const std::string& name, const char* text = "") {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromStdString(name));
    checks_[name] = std::make_unique<QtCheckBox>(box);
    return box;
  }
  QSpinBox* Spin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = Make<QSpinBox>(parent, name);
    // The range has to come before the value, because setValue() clamps to the range in force. A
    // fresh QSpinBox covers 0 to 99, so a larger starting value would be cut if the two calls were
    // swapped.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spins_[name] = std::make_unique<QtSpinEdit>(spin);
    return spin;
  }
  QPushButton* PushButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Make<QPushButton>(parent, name);
    button->setText(text);
    // Keeps a focused button from taking Enter, which the frame handles itself.
    button->setAutoDefault(false);
    buttons_[name] = std::make_unique<QtButton>(button);
    return button;
  }
  QComboBox* Combo(QWidget* parent, const char* name) {
    auto* combo = Make<QComboBox>(parent, name);
    combos_[name] = std::make_unique<QtComboBox>(combo);
    return combo;
  }
  QListWidget* List(QWidget* parent, const char* name) {
    auto* list = Make<QListWidget>(parent, name);
    lists_[name] = std::make_unique<QtListBox>(list);
    return list;
  }
  QTreeWidget* Tree(QWidget* parent, const char* name) {
    auto* tree = Make<QTreeWidget>(parent, name);
    tree->setHeaderHidden(true);
    trees_[name] = std::make_unique<QtTree>(tree);
    return tree;
  }
  QDateTimeEdit* Picker(QWidget* parent, const char* name, bool time) {
    auto* edit = Make<QDateTimeEdit>(parent, name);
    // Dates get a calendar to drop down, times do not. The same flag tells the adapter which of
    // the two this edit holds.
    edit->setCalendarPopup(!time);
    pickers_[name] = std::make_unique<QtPicker>(edit, time);
    return edit;
  }

  void BuildGeneral() {
    QWidget* page = Tab(tabs_, "GeneralTabSheet", "General");
    auto* form = new QFormLayout(page);
    form->addRow(MakeLabel(page, "lblVersion", "Version"), EditBox(page, "eVersion"));
    form->addRow(MakeLabel(page, "lblINN", "INN"), EditBox(page, "eINN"));
    form->addRow(MakeLabel(page, "lblSerialNumber", "Serial number"), EditBox(page, "eSerialNumber"));
    form->addRow(MakeLabel(page, "lblRegNumber", "Registration number"), EditBox(page, "eRegNumber"));
    // Finds the edits just built by their object names. A name that was not built would give a
    // null pointer here, so a renamed edit has to be renamed in this list too.
    for (const char* name : {"eVersion", "eINN", "eSerialNumber", "eRegNumber"})
      frame_->findChild<QLineEdit*>(name)->setReadOnly(true);
    // Hidden because no layout holds it: a visible child outside the layout would be drawn over
    // the other controls in the corner of the page.
    Check(page, "cbSynchMode", "Synch mode")->setVisible(false);
    auto* hidden = new QTextEdit(page);  // the generic page's rich edit is not on this page
    hidden->setVisible(false);
    rich_ = std::make_unique<QtRichEdit>(hidden);
  }

  // Shows the passwords, the department, the device number and the button for the driver's own
  // properties. The port, log, baud rate and timeout controls are created as well, so their
  // accessors work, but they go into no layout.
  void BuildDriver() {
    QWidget* page = Tab(tabs_, "OPOSDriverTabSheet", "ATOL Driver");
    auto* form = new QFormLayout(page);
    QLineEdit* password = EditBox(page, "ePassword");
    QLineEdit* saPassword = EditBox(page, "eSAPassword");
    // Masks what is drawn; the edit still returns the real text to the code that reads it.
    password->setEchoMode(QLineEdit::Password);
    saPassword->setEchoMode(QLineEdit::Password);
    form->addRow(MakeLabel(page, "lblPassword", "Password"), password);
    form->addRow(MakeLabel(page, "lblSAPassword", "SA Password"), saPassword);
    // Department and device number are both limited to 1 to 16 and start at 1.
    form->addRow(MakeLabel(page, "lblDepartment", "Department"), Spin(page, "seDepartment", 1, 16, 1));
    form->addRow(MakeLabel(page, "lblAtolDeviceNumber", "Device number"), Spin(page, "seAtolDeviceNumber", 1, 16, 1));
    form->addRow(PushButton(page, "btnAtolDriverProperties", "ATOL FP Driver properties..."));
    // Kept and stored, not shown.
    QWidget* hiddenRows[] = {MakeLabel(page, "lblPortNumber", "Port number"), Combo(page, "cbPortNumber"),
                             Check(page, "cbEnableLog", "Enable log"),
                             MakeLabel(page, "lblHLLogFile", "High level log file"), EditBox(page, "eHLLogFile"),
                             PushButton(page, "btnBrowseHLLogFile", "..."),
                             MakeLabel(page, "lblLLLogFile", "Low level log file"), EditBox(page, "eLLLogFile"),
                             PushButton(page, "btnBrowseLLLogFile", "..."), MakeLabel(page, "lblBaudRate", "Baud rate"),
                             Combo(page, "cbBaudRate"), MakeLabel(page, "lblTimeout", "Timeout"),
                             Spin(page, "seTimeout", 0, 255, 50)};
    // A control added to the array above is hidden by this loop; one created beside it without a
    // layout would show up at the corner of the page.
    for (QWidget* w : hiddenRows) w->setVisible(false);
  }

  // Builds two inner tabs. The first holds the numbered rows of payment means, the second a tree
  // and a list with two buttons between them for moving entries.
  void BuildMeans() {
    QWidget* page = Tab(tabs_, "PaymentMeansTabSheet", "Payment means");
    auto* layout = new QVBoxLayout(page);
    auto* inner = Make<QTabWidget>(page, "PaymentMeansPageControl");
    layout->addWidget(inner);
    QWidget* orvex = Tab(inner, "OrvexTabSheet", "Orvex payment means");
    auto* grid = new QGridLayout(orvex);
    grid->addWidget(MakeLabel(orvex, "lblNum", "Num"), 0, 0);
    grid->addWidget(MakeLabel(orvex, "lblName", "Name"), 0, 1);
    // These three arrays run in parallel: position c names the check box, its column label and the
    // label's text. A new column needs an entry in each of them and a higher limit in both loops
    // over c.
    const char* checkNames[] = {"cbCard", "cbOpenDrawer", "cbCheckTotal", "cbEnableChange", "cbEnableRename"};
    const char* checkLabels[] = {"lblCard", "lblOpenDrawer", "lblCheckTotal", "lblEnableChange", "lblEnableRename"};
    const char* checkTexts[] = {"Card", "Open drawer", "Check total", "Enable change", "Enable rename"};
    for (int c = 0; c < 5; ++c) MakeLabel(orvex, checkLabels[c], checkTexts[c])->setVisible(false);
    // Rows start at 1 because grid row 0 holds the column titles, so the row number, the grid row
    // and the number in the control names are the same.
    for (int row = 1; row <= kRows; ++row) {
      QLabel* number = MakeLabel(orvex, ("lblRow" + std::to_string(row)).c_str(), std::to_string(row).c_str());
      // Limits the name to 14 characters. The width set next has room for 15 of the wide letter W
      // plus 12 pixels, so a full name fits without scrolling.
      QLineEdit* name = EditBox(orvex, Numbered("eName", row), 14);
      name->setMaximumWidth(name->fontMetrics().horizontalAdvance(QString(15, 'W')) + 12);
      grid->addWidget(number, row, 0);
      grid->addWidget(name, row, 1);
      // Makes 5 hidden check boxes for each of the 8 rows. They are not in the grid and are
      // reached through accessors such as cbCard(row).
      for (int c = 0; c < 5; ++c) Check(orvex, Numbered(checkNames[c], row))->setVisible(false);
      // Rows 5 to 8 stay in the grid but hidden, so showing one later puts it in its proper place.
      if (row > 4) number->setVisible(false), name->setVisible(false);
    }
    // The empty row 9 and the empty column 2 take the spare space, which keeps the rows together
    // at the top left.
    grid->setRowStretch(kRows + 1, 1);
    grid->setColumnStretch(2, 1);

    QWidget* correspondence = Tab(inner, "CorrespondenceTabSheet", "Correspondence");
    auto* cgrid = new QGridLayout(correspondence);
    cgrid->addWidget(MakeLabel(correspondence, "lblOrvexPaymentMeans", "Orvex payment means"), 0, 0);
    cgrid->addWidget(MakeLabel(correspondence, "lblTenderTypes", "Tender Types"), 0, 2);
    // The tree covers grid rows 1 to 4 in column 0 and the list covers the same rows in column 2.
    // The two buttons sit between them in column 1, in rows 2 and 3, so they come out near the
    // middle of the height.
    cgrid->addWidget(Tree(correspondence, "tvQELToOrvex"), 1, 0, 4, 1);
    cgrid->addWidget(PushButton(correspondence, "btnToOrvex", "<"), 2, 1);
    cgrid->addWidget(PushButton(correspondence, "btnFromOrvex", ">"), 3, 1);
    cgrid->addWidget(List(correspondence, "lbQELTenders"), 1, 2, 4, 1);
    for (const char* name : {"btnToOrvex", "btnFromOrvex"}) frame_->findChild<QPushButton*>(name)->setFixedWidth(32);
  }

  // Uses the same arrangement as the correspondence tab: tree on the left, list on the right, the
  // two move buttons in the column between.
  void BuildTaxes() {
    QWidget* page = Tab(tabs_, "TaxesTabSheet", "Taxes");
    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, "lblOrvexTaxes", "Orvex taxes"), 0, 0);
    grid->addWidget(MakeLabel(page, "lblQELTaxes", "Taxes"), 0, 2);
    grid->addWidget(Tree(page, "tvQELTaxesToOrvex"), 1, 0, 4, 1);
    grid->addWidget(PushButton(page, "btnTaxToOrvex", "<"), 2, 1);
    grid->addWidget(PushButton(page, "btnTaxFromOrvex", ">"), 3, 1);
    grid->addWidget(List(page, "lbQELTaxes"), 1, 2, 4, 1);
    // Built without a place in the grid, and hidden for that reason.
    for (int group = 1; group <= 4; ++group) EditBox(page, Numbered("eTax", group))->setVisible(false);
  }

  // Lays out the header and footer lines under one running row counter: the header title is in row
  // 0, its lines in rows 1 to 6, the footer title in row 7 and its lines in rows 8 to 10.
  void BuildHeader() {
    QWidget* page = Tab(tabs_, "HeaderLinesTabSheet", "Header Lines");
    auto* grid = new QGridLayout(page);
    QFont fixed("Courier New");
    // If Courier New is not installed, the hint makes Qt choose another typewriter font, so the
    // characters of a line still stand in columns.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    QFontMetrics metrics(fixed);
    // Room for 33 characters plus 12 pixels, one character more than the 32 a line may hold, so
    // that a full line is visible at once.
    const int width = metrics.horizontalAdvance(QString(33, 'W')) + 12;
    int row = 0;
    grid->addWidget(MakeLabel(page, "lblHeader", "Receipt header"), row++, 0, 1, 2);
    MakeLabel(page, "lblBoldFont", "Bold font")->setVisible(false);
    // Adds one labelled line at the current row and moves the counter on. It captures by
    // reference, so the counter, the font and the width are shared with the code around it. The
    // bold check box is created for its accessor, hidden, and given no place in the grid.
    auto line = [&](const char* label, const char* text, const std::string& edit, const std::string& bold) {
      grid->addWidget(MakeLabel(page, label, text), row, 0);
      QLineEdit* e = EditBox(page, edit, 32);
      e->setReadOnly(true);  // editable while no shift is open
      e->setFont(fixed);
      e->setFixedWidth(width);
      grid->addWidget(e, row, 1);
      Check(page, bold)->setVisible(false);
      return row++;
    };
    const char* headerLabels[] = {"lblHeaderLine1", "lblHeaderLine2", "lblHeaderLine3",
                                  "lblHeaderLine4", "lblHeaderLine5", "lblHeaderLine6"};
    for (int i = 1; i <= 6; ++i) {
      const std::string text = "Header Line " + std::to_string(i);
      line(headerLabels[i - 1], text.c_str(), Numbered("eHeaderLine", i), Numbered("cbHeaderLineBold", i));
    }
    // The sixth line is built like the others so that eHeaderLine(6) works, and then hidden
    // together with its label. Its grid row stays reserved but takes no height.
    frame_->findChild<QLineEdit*>("eHeaderLine6")->setVisible(false);
    frame_->findChild<QLabel*>("lblHeaderLine6")->setVisible(false);
    grid->addWidget(MakeLabel(page, "lblFooter", "Receipt footer"), row++, 0, 1, 2);
    const char* footerLabels[] = {"lblFooterLine1", "lblFooterLine2", "lblFooterLine3"};
    for (int i = 1; i <= 3; ++i) {
      const std::string text = "Header Line " + std::to_string(i);
      line(footerLabels[i - 1], text.c_str(), Numbered("eFooterLine", i), Numbered("cbFooterLineBold", i));
    }
    Check(page, "cbEnableFooter", "Enable footer")->setVisible(false);
    // The counter stands at 11 here, the first free row, which takes up the spare height below the
    // footer.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
  }

  // Places the list of templates on the left with its buttons beside it, and the description of a
  // template below. The two explanatory labels start empty, and SetCaption can fill them by name.
  void BuildTemplates() {
    QWidget* page = Tab(tabs_, "TemplatesTabSheet", "Templates");
    auto* grid = new QGridLayout(page);
    QLabel* refresh = MakeLabel(page, "lblTemplate_RefreshDescription", "");
    refresh->setWordWrap(true);
    grid->addWidget(refresh, 0, 0, 1, 2);
    grid->addWidget(MakeLabel(page, "lblTemplatesList", "Templates"), 1, 0);
    grid->addWidget(List(page, "lbTemplates"), 2, 0, 5, 1);
    const char* buttons[][2] = {{"btnTemplatesRefresh", "Refresh"}, {"btnTemplatesLoadFromFile", "Load"},
                                {"btnTemplatesUpdate", "Update"},   {"btnTemplatesSave", "Save"},
                                {"btnTemplatesDelete", "Delete"}};
    // The list spans grid rows 2 to 6, one row for each of the five buttons, so another button
    // needs a larger span. After the loop the counter is 7: the description title goes there, the
    // memo into row 8 and the update text into row 9.
    int row = 2;
    for (const auto& b : buttons) grid->addWidget(PushButton(page, b[0], b[1]), row++, 1);
    grid->addWidget(MakeLabel(page, "lblTemplateDescription", "Description"), row++, 0);
    auto* memo = Make<QPlainTextEdit>(page, "memoTemplateDescription2");
    // The description is for reading; nothing can be typed into it.
    memo->setReadOnly(true);
    memo->setMaximumHeight(60);
    memo_ = std::make_unique<QtMemo>(memo);
    grid->addWidget(memo, row++, 0, 1, 2);
    QLabel* update = MakeLabel(page, "lblTemplate_UpdateDescription", "");
    update->setWordWrap(true);
    grid->addWidget(update, row, 0, 1, 2);
  }

  // Shows the settings of the time check first, then the date and time of the device and those of
  // the system, with the Set buttons in the column beside them. Nothing is filled in here: the
  // pickers keep their initial values until code writes to them through the accessors.
  void BuildDateTime() {
    QWidget* page = Tab(tabs_, "DateTimeTabSheet", "Date/Time");
    auto* grid = new QGridLayout(page);
    grid->addWidget(Check(page, "cbCheckTimeMatch", "Check time match"), 0, 0, 1, 3);
    grid->addWidget(MakeLabel(page, "lblTimeMatchDelta", "Time match delta (min.)"), 1, 0);
    // Minutes from 0 to 10000, starting at 5.
    grid->addWidget(Spin(page, "seTimeMatchDelta", 0, 10000, 5), 1, 1);
    grid->addWidget(MakeLabel(page, "lblDateTimeOrvex", "Date/Time in orvex"), 2, 0, 1, 3);
    grid->addWidget(Picker(page, "dtOrvexDate", false), 3, 0);
    grid->addWidget(PushButton(page, "btnSetOrvexDate", "Set"), 3, 1);
    grid->addWidget(Picker(page, "dtOrvexTime", true), 4, 0);
    grid->addWidget(PushButton(page, "btnSetOrvexTime", "Set"), 4, 1);
    grid->addWidget(MakeLabel(page, "lblDateTimeSystem", "Date/Time in system"), 5, 0, 1, 3);
    grid->addWidget(Picker(page, "dtSystemDate", false), 6, 0);
    grid->addWidget(Picker(page, "dtSystemTime", true), 7, 0);
    // The system date and time share this one button, while the device has a separate button for
    // each.
    grid->addWidget(PushButton(page, "btnSetSystemTime", "Set"), 7, 1);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(2, 1);
  }

  void BuildOperations() {
    QWidget* page = Tab(tabs_, "OperationsTabSheet", "Operations");
    auto* layout = new QVBoxLayout(page);
    QCheckBox* cut = Check(page, "cbCutCheck", "Cut paper after end of receipt");
    // The check box is the one control of this tab, so the tab looks empty while it is hidden. It
    // is in the layout, so showing it needs no further change.
    cut->setVisible(false);
    layout->addWidget(cut);
  }

  // These maps own the adapters; the frame owns the widgets they wrap. References handed out by
  // the accessors stay valid for the life of the page, because an entry keeps its adapter after
  // construction.
  std::map<std::string, std::unique_ptr<QtTab>> tabSheets_;
  std::map<std::string, std::unique_ptr<QtEdit>> edits_;
  std::map<std::string, std::unique_ptr<QtCheckBox>> checks_;
  std::map<std::string, std::unique_ptr<QtSpinEdit>> spins_;
  std::map<std::string, std::unique_ptr<QtButton>> buttons_;
  std::map<std::string, std::unique_ptr<QtComboBox>> combos_;
  std::map<std::string, std::unique_ptr<QtListBox>> lists_;
  std::map<std::string, std::unique_ptr<QtTree>> trees_;
  std::map<std::string, std::unique_ptr<QtPicker>> pickers_;
  std::unique_ptr<QtMemo> memo_;
  std::unique_ptr<QtRichEdit> rich_;
  std::unique_ptr<QtTimer> timer_;
};

}  // namespace
}  // namespace qt

}  // namespace qel::ui

extern "C" {
// C linkage keeps the exported names unmangled, so a loader can find them by plain text. The
// caller owns the returned page and releases it with delete through the interface's virtual
// destructor, which also deletes the window.
QEL_QT_VIEWS_API qel::ui::PropertyPageView* QelQtCreatePropertyPage() { return new qel::ui::qt::PropertyPage(); }
QEL_QT_VIEWS_API qel::ui::GenericPageView* QelQtCreateGenericPage() { return new qel::ui::qt::GenericPage(); }
}
