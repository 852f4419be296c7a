// The fiscal printer's property page in plain Win32, laid out in code. The
// controls hidden in the layout are made all the same (hidden), so that what
// the page loads and saves through them stays.
#include <windows.h>

#include <commdlg.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "generic_page_view.h"
#include "page_views.h"

namespace qel::ui::win32 {
namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 400;
// The width that tab contents are laid out for: 600 less a margin of 6 on each side and 8 more,
// which is 580. The 6 repeats kMargin of the base class, so the two have to change together.
constexpr int kPageWidth = kClientWidth - 2 * 6 - 8;
// The final false hides both rich edits on this page; the base still creates them at these boxes.
constexpr GenericPageLayout kLayout{kClientWidth, kClientHeight, {8, 300, 300, 30}, {8, 334, 300, 20}, false};
constexpr UINT_PTR kOneMinuteTimerId = 1;
// In milliseconds, the unit of Win32 timers.
constexpr unsigned kOneMinute = 60000;
// Vertical pitch of the table-like tabs. The General and driver tabs add 4 to it and so step by
// 30.
constexpr int kRowHeight = 26;
constexpr int kEditHeight = 21;
// Labels start at kLabelX and their fields at kFieldX, which leaves 188 pixels for a label and the
// gap after it.
constexpr int kLabelX = 12;
constexpr int kFieldX = 200;

using Box = ControlSet::Box;

// Makes the names of repeated controls, for example "eName" and 3 give "eName3". The numbers start
// at 1, like those the accessors take.
std::string Numbered(const char* stem, int n) { return stem + std::to_string(n); }

// A path chosen in a file dialog, cp1251; none when cancelled.
std::optional<std::string> ChooseFile(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension) {
  // The dialog reads this buffer as the suggested name before it writes the result, so it has to
  // start as an empty string. A path must fit in MAX_PATH characters with its terminator.
  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  // Added when the user types a name with no extension, so "receipt" becomes "receipt.tpl" with
  // the template dialogs.
  dialog.lpstrDefExt = extension;
  // Saving asks before replacing an existing file, while opening accepts only a file that exists.
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  // The dialog returns zero for an error as well as for a cancel, so callers see both as no
  // choice.
  if (!chosen) return std::nullopt;
  return Narrow(path);
}

// Pairs of shown text and pattern, each ended by a null. The list itself must end with two nulls:
// the last one written here and the one the compiler adds to every literal. Passing it as a
// pointer keeps the embedded nulls, which a conversion to a string would cut at the first.
constexpr const wchar_t kTemplateFilter[] = L"Template files (*.tpl)\0*.tpl\0All Files (*.*)\0*.*\0";
constexpr const wchar_t kLogFilter[] = L"Log files (*.log)\0*.log\0All Files (*.*)\0*.*\0";

// The whole page as one object behind the ui interface. The constructor makes every control, so
// the accessors dereference their pointers without a test; a new control must be created in a
// Build method before its accessor can be used. Controls are held by unique_ptr, tabs by plain
// pointers to what AddTab returned. Rows, lines and groups count from 1 in the accessors and from
// 0 in the arrays.
class PropertyPageView final : public GenericPageBase<ui::PropertyPageView> {
 public:
  explicit PropertyPageView(HWND owner)
      : GenericPageBase(owner, kLayout), timer_(form_, kOneMinuteTimerId, kOneMinute, router_) {
    // BuildGeneral fills the tab that the base constructor has already made; each of the other
    // steps adds its own tab first and then its contents.
    BuildGeneral();
    BuildDriver();
    BuildPaymentMeans();
    BuildTaxes();
    BuildHeaderLines();
    BuildTemplates();
    BuildDateTime();
    BuildOperations();
    // Apply is in the layout but not shown on this page.
    ApplyButton().SetVisible(false);
    // Comes after all the tabs have been added, so that the page opens on General whatever the
    // building did to the selection.
    Pages().Select(general());
  }
  ~PropertyPageView() override {
    // Edits do not take ownership of a font given by WM_SETFONT, so the view has to delete it. It
    // stays null if no look was ever applied.
    if (fixedFont_) DeleteObject(fixedFont_);
  }

  ui::Edit& eVersion() override { return *eVersion_; }
  ui::Edit& eINN() override { return *eINN_; }
  ui::Edit& eSerialNumber() override { return *eSerialNumber_; }
  ui::Edit& eRegNumber() override { return *eRegNumber_; }
  ui::CheckBox& cbSynchMode() override { return *cbSynchMode_; }

  ui::TabSheet& OPOSDriverTabSheet() override { return *driverTab_; }
  ui::Edit& ePassword() override { return *ePassword_; }
  ui::Edit& eSAPassword() override { return *eSAPassword_; }
  ui::SpinEdit& seDepartment() override { return *seDepartment_; }
  ui::SpinEdit& seAtolDeviceNumber() override { return *seAtolDeviceNumber_; }
  ui::Button& btnAtolDriverProperties() override { return *btnAtolDriverProperties_; }
  ui::ComboBox& cbPortNumber() override { return *cbPortNumber_; }
  ui::CheckBox& cbEnableLog() override { return *cbEnableLog_; }
  ui::Edit& eHLLogFile() override { return *eHLLogFile_; }
  ui::Edit& eLLLogFile() override { return *eLLLogFile_; }
  ui::Button& btnBrowseHLLogFile() override { return *btnBrowseHLLogFile_; }
  ui::Button& btnBrowseLLLogFile() override { return *btnBrowseLLLogFile_; }
  ui::ComboBox& cbBaudRate() override { return *cbBaudRate_; }
  ui::SpinEdit& seTimeout() override { return *seTimeout_; }

  ui::TabSheet& PaymentMeansTabSheet() override { return *paymentMeansTab_; }
  ui::TabSheet& OrvexTabSheet() override { return *orvexTab_; }
  ui::TabSheet& CorrespondenceTabSheet() override { return *correspondenceTab_; }
  // Rows run from 1 to 8, hidden ones included. Row 0 or 9 makes at() throw std::out_of_range
  // instead of reaching outside the array; the same holds for the check box accessors below.
  ui::Edit& eName(int row) override { return *eName_.at(Row(row)); }
  ui::CheckBox& cbCard(int row) override { return *cbCard_.at(Row(row)); }
  ui::CheckBox& cbOpenDrawer(int row) override { return *cbOpenDrawer_.at(Row(row)); }
  ui::CheckBox& cbCheckTotal(int row) override { return *cbCheckTotal_.at(Row(row)); }
  ui::CheckBox& cbEnableChange(int row) override { return *cbEnableChange_.at(Row(row)); }
  ui::CheckBox& cbEnableRename(int row) override { return *cbEnableRename_.at(Row(row)); }
  ui::TreeView& tvQELToOrvex() override { return *tvQELToOrvex_; }
  ui::ListBox& lbQELTenders() override { return *lbQELTenders_; }
  ui::Button& btnToOrvex() override { return *btnToOrvex_; }
  ui::Button& btnFromOrvex() override { return *btnFromOrvex_; }

  ui::TabSheet& TaxesTabSheet() override { return *taxesTab_; }
  ui::TreeView& tvQELTaxesToOrvex() override { return *tvQELTaxesToOrvex_; }
  ui::ListBox& lbQELTaxes() override { return *lbQELTaxes_; }
  ui::Button& btnTaxToOrvex() override { return *btnTaxToOrvex_; }
  ui::Button& btnTaxFromOrvex() override { return *btnTaxFromOrvex_; }
  // Groups 1 to 4; another number throws from at().
  ui::Edit& eTax(int group) override { return *eTax_.at(static_cast<size_t>(group - 1)); }

  ui::TabSheet& HeaderLinesTabSheet() override { return *headerTab_; }
  ui::Edit& eHeaderLine(int line) override { return *eHeaderLine_.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbHeaderLineBold(int line) override { return *cbHeaderLineBold_.at(static_cast<size_t>(line - 1)); }
  ui::Edit& eFooterLine(int line) override { return *eFooterLine_.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbFooterLineBold(int line) override { return *cbFooterLineBold_.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbEnableFooter() override { return *cbEnableFooter_; }

  ui::TabSheet& TemplatesTabSheet() override { return *templatesTab_; }
  ui::ListBox& lbTemplates() override { return *lbTemplates_; }
  ui::Memo& memoTemplateDescription2() override { return *memoTemplateDescription2_; }
  ui::Button& btnTemplatesRefresh() override { return *btnTemplatesRefresh_; }
  ui::Button& btnTemplatesLoadFromFile() override { return *btnTemplatesLoadFromFile_; }
  ui::Button& btnTemplatesUpdate() override { return *btnTemplatesUpdate_; }
  ui::Button& btnTemplatesSave() override { return *btnTemplatesSave_; }
  ui::Button& btnTemplatesDelete() override { return *btnTemplatesDelete_; }

  ui::TabSheet& DateTimeTabSheet() override { return *dateTimeTab_; }
  ui::CheckBox& cbCheckTimeMatch() override { return *cbCheckTimeMatch_; }
  ui::SpinEdit& seTimeMatchDelta() override { return *seTimeMatchDelta_; }
  ui::DateTimePicker& dtOrvexDate() override { return *dtOrvexDate_; }
  ui::DateTimePicker& dtOrvexTime() override { return *dtOrvexTime_; }
  ui::Button& btnSetOrvexTime() override { return *btnSetOrvexTime_; }
  ui::Button& btnSetOrvexDate() override { return *btnSetOrvexDate_; }
  ui::DateTimePicker& dtSystemDate() override { return *dtSystemDate_; }
  ui::DateTimePicker& dtSystemTime() override { return *dtSystemTime_; }
  ui::Button& btnSetSystemTime() override { return *btnSetSystemTime_; }

  ui::TabSheet& OperationsTabSheet() override { return *operationsTab_; }
  ui::CheckBox& cbCutCheck() override { return *cbCutCheck_; }

  ui::Timer& OneMinuteTimer() override { return timer_; }

  std::optional<std::string> ChooseTemplateToOpen() override {
    // The form is the dialog's owner and stays disabled while the dialog is open, so the call
    // returns only when the user has chosen or cancelled.
    return ChooseFile(form_.Handle(), false, kTemplateFilter, L"tpl");
  }
  std::optional<std::string> ChooseTemplateToSave() override {
    return ChooseFile(form_.Handle(), true, kTemplateFilter, L"tpl");
  }
  // Uses the open dialog, so only a log file that already exists can be chosen.
  std::optional<std::string> ChooseLogFile() override { return ChooseFile(form_.Handle(), false, kLogFilter, L"log"); }

 protected:
  // The header and footer edits are fixed-pitch: 32 printer characters line up.
  void LookApplied(const ui::Look& look) override {
    // The base sets the fonts of the rich edits; only the header and footer edits are handled
    // here.
    GenericPageBase::LookApplied(look);
    // Starting from a copy keeps the size and the other attributes of the normal font. Only the
    // face and the weight are replaced, since bold header text is expressed by the check boxes and
    // not by the edit's font.
    ui::FontSpec fixed = look.fontNormal;
    fixed.face = "Courier New";
    fixed.bold = false;
    HFONT font = CreateFontFrom(fixed);
    auto give = [font](const std::unique_ptr<WinEdit>& edit) {
      // Empty slots are skipped, so the arrays need not be filled for a look to be applied. The
      // TRUE makes the edit redraw at once.
      if (edit) SendMessageW(edit->Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    for (const auto& edit : eHeaderLine_) give(edit);
    for (const auto& edit : eFooterLine_) give(edit);
    // The old font goes only after every edit has been given the new one. Deleted earlier, it
    // would still be selected by edits that may have to paint.
    if (fixedFont_) DeleteObject(fixedFont_);
    fixedFont_ = font;
  }

 private:
  // Turns a row number into an array index: 1 gives 0 and 8 gives 7. Row 0 becomes the largest
  // size_t, which at() rejects; the Build loops use plain [] and rely on their own bounds.
  static size_t Row(int row) { return static_cast<size_t>(row - 1); }
  // The cast holds because the base stores the General tab as a WinTabSheet and this class does
  // not override the accessor.
  HWND general() { return static_cast<WinTabSheet&>(GeneralTabSheet()).Page(); }

  HWND Label(const std::string& name, HWND page, Box box, const std::string& text, bool visible = true) {
    // Labels get no wrapper object: the text is set once here, and the handle is returned for
    // callers that need it.
    HWND label = Controls().Label(name, page, box, Widen(text));
    if (!visible) ShowWindow(label, SW_HIDE);
    return label;
  }
  std::unique_ptr<WinEdit> Edit(const std::string& name, HWND page, Box box, int maxLength, bool readOnly = false) {
    // The wrapper is given the router so that a handler set later through OnChange can be found by
    // the control's handle. The other helpers below do the same for their controls.
    return std::make_unique<WinEdit>(Controls().Edit(name, page, box, maxLength, readOnly), router_);
  }
  std::unique_ptr<WinEdit> Password(const char* name, HWND page, Box box) {
    return std::make_unique<WinEdit>(Controls().PasswordEdit(name, page, box, 0), router_);
  }
  std::unique_ptr<WinSpinEdit> Spin(const char* name, HWND page, Box box, int minimum, int maximum) {
    // A spin edit is two windows, the edit and its up-down arrows. The wrapper needs both handles
    // so that it can show, hide and enable them together.
    HWND edit = Controls().SpinEdit(name, page, box, minimum, maximum);
    auto spin = std::make_unique<WinSpinEdit>(edit, Controls().SpinOf(edit), router_);
    // Gives the range to the wrapper itself, which clamps with its own copy in SetValue and Value.
    // It has to come before any SetValue.
    spin->SetRange(minimum, maximum);
    return spin;
  }
  std::unique_ptr<WinCheckBox> Check(const std::string& name, HWND page, Box box, const std::string& text,
                                     bool visible = true) {
    auto check = std::make_unique<WinCheckBox>(Controls().CheckBox(name, page, box, Widen(text)), router_);
    // Visibility goes through the wrapper after creation, so a hidden box still holds a checked
    // state that can be set and read.
    check->SetVisible(visible);
    return check;
  }
  std::unique_ptr<WinButton> Push(const char* name, HWND page, Box box, const std::string& text) {
    return std::make_unique<WinButton>(Controls().Button(name, page, box, Widen(text)), router_);
  }

  void BuildGeneral() {
    HWND page = general();
    int y = 16;
    // Makes one label and read-only edit and moves y on by 30. The rows land at 16, 46, 76 and
    // 106, which leaves the check box at 136. The label sits 3 pixels lower so that its text lines
    // up with the text in the edit.
    auto row = [&](const char* label, const char* text, std::unique_ptr<WinEdit>& edit, const char* name) {
      Label(label, page, {kLabelX, y + 3, kFieldX - kLabelX - 8, 16}, text);
      edit = Edit(name, page, {kFieldX, y, 300, kEditHeight}, 0, true);
      y += kRowHeight + 4;
    };
    row("lblVersion", "Version", eVersion_, "eVersion");
    row("lblINN", "INN", eINN_, "eINN");
    row("lblSerialNumber", "Serial number", eSerialNumber_, "eSerialNumber");
    row("lblRegNumber", "Registration number", eRegNumber_, "eRegNumber");
    cbSynchMode_ = Check("cbSynchMode", page, {kLabelX, y, 300, 20}, "Synch mode", false);
  }

  void BuildDriver() {
    driverTab_ = &AddTab(Pages(), "OPOSDriverTabSheet", "FP Felix driver");
    HWND page = driverTab_->Page();
    int y = 16;
    // Returns the top of the next row and moves y past it: 16, then 46, then 76. It is also called
    // for the hidden rows, so those have places of their own and do not overlap if they are shown.
    auto next = [&] {
      const int at = y;
      y += kRowHeight + 4;
      return at;
    };
    int at = next();
    Label("lblPassword", page, {kLabelX, at + 3, 180, 16}, "Password");
    ePassword_ = Password("ePassword", page, {kFieldX, at, 160, kEditHeight});
    at = next();
    Label("lblSAPassword", page, {kLabelX, at + 3, 180, 16}, "SA Password");
    eSAPassword_ = Password("eSAPassword", page, {kFieldX, at, 160, kEditHeight});
    at = next();
    Label("lblDepartment", page, {kLabelX, at + 3, 180, 16}, "Department");
    seDepartment_ = Spin("seDepartment", page, {kFieldX, at, 80, kEditHeight}, 1, 16);
    // The range of 1 to 16 is already set by Spin, so the value passes the clamp unchanged.
    // Without this the field would depend on what the new control happens to hold.
    seDepartment_->SetValue(1);
    at = next();
    Label("lblAtolDeviceNumber", page, {kLabelX, at + 3, 180, 16}, "Device number");
    seAtolDeviceNumber_ = Spin("seAtolDeviceNumber", page, {kFieldX, at, 80, kEditHeight}, 1, 16);
    seAtolDeviceNumber_->SetValue(1);
    at = next();
    btnAtolDriverProperties_ =
        Push("btnAtolDriverProperties", page, {kLabelX, at, 260, 25}, "ATOL FP Driver properties...");

    // Hidden in the layout; loaded and saved all the same.
    at = next();
    Label("lblPortNumber", page, {kLabelX, at + 3, 180, 16}, "Port number", false);
    // No ports are added in this method, unlike the baud rates further down; whoever uses the view
    // fills the list through cbPortNumber().
    cbPortNumber_ =
        std::make_unique<WinComboBox>(Controls().ComboList("cbPortNumber", page, {kFieldX, at, 120, 200}), router_);
    // The false given to Label hides only the label, so each field of this group has to be hidden
    // by its own call.
    cbPortNumber_->SetVisible(false);
    at = next();
    cbEnableLog_ = Check("cbEnableLog", page, {kLabelX, at, 180, 20}, "Enable log", false);
    at = next();
    Label("lblHLLogFile", page, {kLabelX, at + 3, 180, 16}, "High level log file", false);
    eHLLogFile_ = Edit("eHLLogFile", page, {kFieldX, at, 260, kEditHeight}, 0);
    eHLLogFile_->SetVisible(false);
    btnBrowseHLLogFile_ = Push("btnBrowseHLLogFile", page, {kFieldX + 266, at, 30, kEditHeight}, "...");
    // The browse buttons are separate controls beside their edits and must be hidden with them.
    btnBrowseHLLogFile_->SetVisible(false);
    at = next();
    Label("lblLLLogFile", page, {kLabelX, at + 3, 180, 16}, "Low level log file", false);
    eLLLogFile_ = Edit("eLLLogFile", page, {kFieldX, at, 260, kEditHeight}, 0);
    eLLLogFile_->SetVisible(false);
    btnBrowseLLLogFile_ = Push("btnBrowseLLLogFile", page, {kFieldX + 266, at, 30, kEditHeight}, "...");
    btnBrowseLLLogFile_->SetVisible(false);
    at = next();
    Label("lblBaudRate", page, {kLabelX, at + 3, 180, 16}, "Baud rate", false);
    cbBaudRate_ =
        std::make_unique<WinComboBox>(Controls().ComboList("cbBaudRate", page, {kFieldX, at, 120, 200}), router_);
    // Items go in one by one, so in an unsorted list 2400 has index 0 and 115200 has index 6. A
    // rate inserted in the middle would shift the indexes after it.
    for (const char* rate : {"2400", "4800", "9600", "19200", "38400", "57600", "115200"}) cbBaudRate_->AddItem(rate);
    cbBaudRate_->SetVisible(false);
    at = next();
    Label("lblTimeout", page, {kLabelX, at + 3, 180, 16}, "Timeout", false);
    seTimeout_ = Spin("seTimeout", page, {kFieldX, at, 80, kEditHeight}, 0, 255);
    // Hides the edit together with its arrows, since the wrapper holds both windows.
    seTimeout_->SetVisible(false);
  }

  void BuildPaymentMeans() {
    paymentMeansTab_ = &AddTab(Pages(), "PaymentMeansTabSheet", "Payment means");
    HWND outer = paymentMeansTab_->Page();
    // A second page control inside the tab, 572 by 330, with two tabs of its own. It is not the
    // control that Pages() returns, so selecting an outer tab does not touch the inner selection.
    TabPages& inner = AddPageControl("PaymentMeansPageControl", outer, {4, 4, kPageWidth - 8, kClientHeight - 70});
    orvexTab_ = &AddTab(inner, "OrvexTabSheet", "Orvex payment means");
    correspondenceTab_ = &AddTab(inner, "CorrespondenceTabSheet", "Correspondence");

    HWND page = orvexTab_->Page();
    // Left edges shared by the headings and the cells under them, so a column is moved in one
    // place.
    const int columns[] = {12, 44, 200, 260, 330, 400, 470};
    Label("lblNum", page, {columns[0], 10, 30, 16}, "Num");
    Label("lblName", page, {columns[1], 10, 140, 16}, "Name");
    Label("lblCard", page, {columns[2], 10, 56, 16}, "Card", false);
    Label("lblOpenDrawer", page, {columns[3], 10, 66, 16}, "Open drawer", false);
    Label("lblCheckTotal", page, {columns[4], 10, 66, 16}, "Check total", false);
    Label("lblEnableChange", page, {columns[5], 10, 66, 16}, "Enable change", false);
    Label("lblEnableRename", page, {columns[6], 10, 66, 16}, "Enable rename", false);
    // All eight rows are made, but only the number and name of rows 1 to 4 are shown. The check
    // boxes are hidden in every row, as are their headings.
    for (int row = 1; row <= 8; ++row) {
      // Row 1 is at 30, row 4 at 108 and row 8 at 212.
      const int y = 30 + (row - 1) * kRowHeight;
      const bool shown = row <= 4;
      Label(Numbered("lblRow", row), page, {columns[0], y + 3, 28, 16}, std::to_string(row), shown);
      // The 14 is the limit on the length of a name, passed on when the edit is created.
      eName_[Row(row)] = Edit(Numbered("eName", row), page, {columns[1], y, 140, kEditHeight}, 14);
      eName_[Row(row)]->SetVisible(shown);
      cbCard_[Row(row)] = Check(Numbered("cbCard", row), page, {columns[2], y, 20, 20}, "", false);
      cbOpenDrawer_[Row(row)] = Check(Numbered("cbOpenDrawer", row), page, {columns[3], y, 20, 20}, "", false);
      cbCheckTotal_[Row(row)] = Check(Numbered("cbCheckTotal", row), page, {columns[4], y, 20, 20}, "", false);
      cbEnableChange_[Row(row)] = Check(Numbered("cbEnableChange", row), page, {columns[5], y, 20, 20}, "", false);
      cbEnableRename_[Row(row)] = Check(Numbered("cbEnableRename", row), page, {columns[6], y, 20, 20}, "", false);
    }

    // From here the controls go on the second inner tab; the variable is reused, so anything added
    // for the first tab belongs above this line.
    page = correspondenceTab_->Page();
    // 400 less 150 gives 250, used for both lists so that they end level at 278.
    const int listHeight = kClientHeight - 150;
    Label("lblOrvexPaymentMeans", page, {12, 8, 240, 16}, "Orvex payment means");
    tvQELToOrvex_ = std::make_unique<WinTreeView>(Controls().TreeView("tvQELToOrvex", page, {12, 28, 240, listHeight}));
    // The arrows follow the layout: the tree is on the left and the list on the right, so "<"
    // moves into the tree and ">" out of it.
    btnToOrvex_ = Push("btnToOrvex", page, {262, 90, 32, 25}, "<");
    btnFromOrvex_ = Push("btnFromOrvex", page, {262, 124, 32, 25}, ">");
    Label("lblTenderTypes", page, {304, 8, 240, 16}, "Tender Types");
    lbQELTenders_ =
        std::make_unique<WinListBox>(Controls().ListBox("lbQELTenders", page, {304, 28, 240, listHeight}), router_);
  }

  void BuildTaxes() {
    taxesTab_ = &AddTab(Pages(), "TaxesTabSheet", "Taxes");
    HWND page = taxesTab_->Page();
    // 280 here, taller than the lists for payment means, because this tab has no inner page
    // control around it.
    const int listHeight = kClientHeight - 120;
    Label("lblOrvexTaxes", page, {12, 8, 240, 16}, "Orvex taxes");
    tvQELTaxesToOrvex_ =
        std::make_unique<WinTreeView>(Controls().TreeView("tvQELTaxesToOrvex", page, {12, 28, 240, listHeight}));
    btnTaxToOrvex_ = Push("btnTaxToOrvex", page, {262, 90, 32, 25}, "<");
    btnTaxFromOrvex_ = Push("btnTaxFromOrvex", page, {262, 124, 32, 25}, ">");
    Label("lblQELTaxes", page, {304, 8, 240, 16}, "Taxes");
    lbQELTaxes_ =
        std::make_unique<WinListBox>(Controls().ListBox("lbQELTaxes", page, {304, 28, 240, listHeight}), router_);
    for (int group = 1; group <= 4; ++group) {
      // The four edits stand 130 apart at 12, 142, 272 and 402. Their top is 316, which is 8 below
      // the end of the lists at 308.
      eTax_[static_cast<size_t>(group - 1)] =
          Edit(Numbered("eTax", group), page, {12 + (group - 1) * 130, listHeight + 36, 120, kEditHeight}, 0);
      // Hidden like the unused payment rows, but still reachable through eTax().
      eTax_[static_cast<size_t>(group - 1)]->SetVisible(false);
    }
  }

  void BuildHeaderLines() {
    headerTab_ = &AddTab(Pages(), "HeaderLinesTabSheet", "Header lines");
    HWND page = headerTab_->Page();
    constexpr int kLineX = 130;
    constexpr int kLineWidth = 290;  // 32 characters of the fixed-pitch font
    Label("lblHeader", page, {12, 8, 200, 16}, "Receipt header");
    Label("lblBoldFont", page, {kLineX + kLineWidth + 10, 8, 80, 16}, "Bold font", false);
    // Six lines are made and five shown. The bold boxes are hidden for all six, in step with their
    // heading above.
    for (int line = 1; line <= 6; ++line) {
      const int y = 28 + (line - 1) * kRowHeight;
      const bool shown = line <= 5;
      Label(Numbered("lblHeaderLine", line), page, {12, y + 3, 110, 16}, "Header Line " + std::to_string(line), shown);
      auto& edit = eHeaderLine_[static_cast<size_t>(line - 1)];
      // The limit of 32 characters matches the width chosen for the fixed-pitch font; changing one
      // calls for a look at the other.
      edit = Edit(Numbered("eHeaderLine", line), page, {kLineX, y, kLineWidth, kEditHeight}, 32);
      edit->SetVisible(shown);
      cbHeaderLineBold_[static_cast<size_t>(line - 1)] =
          Check(Numbered("cbHeaderLineBold", line), page, {kLineX + kLineWidth + 30, y, 20, 20}, "", false);
    }
    // Room is kept for all six header lines, the hidden one too: 28 + 6 * 26 + 8 = 192. The footer
    // edits then start at 212, 238 and 264.
    const int footerTop = 28 + 6 * kRowHeight + 8;
    Label("lblFooter", page, {12, footerTop, 200, 16}, "Receipt footer");
    // Starts hidden, while the footer edits below stay visible; nothing in this method ties the
    // two together.
    cbEnableFooter_ =
        Check("cbEnableFooter", page, {kLineX + kLineWidth + 10, footerTop, 140, 20}, "Enable footer", false);
    for (int line = 1; line <= 3; ++line) {
      const int y = footerTop + 20 + (line - 1) * kRowHeight;
      Label(Numbered("lblFooterLine", line), page, {12, y + 3, 110, 16}, "Header Line " + std::to_string(line));
      eFooterLine_[static_cast<size_t>(line - 1)] =
          Edit(Numbered("eFooterLine", line), page, {kLineX, y, kLineWidth, kEditHeight}, 32);
      cbFooterLineBold_[static_cast<size_t>(line - 1)] =
          Check(Numbered("cbFooterLineBold", line), page, {kLineX + kLineWidth + 30, y, 20, 20}, "", false);
    }
  }

  void BuildTemplates() {
    templatesTab_ = &AddTab(Pages(), "TemplatesTabSheet", "Templates");
    HWND page = templatesTab_->Page();
    // 580 less 12 on each side leaves 556.
    const int width = kPageWidth - 24;
    Label("lblTemplate_RefreshDescription", page, {12, 6, width, 44},
          "Since getting information about templates may take significant time, by default only information about "
          "templates currently loaded is shown in this dialog. Press << Refresh >> button to get most up-to-date "
          "information.");
    Label("lblTemplatesList", page, {12, 54, 240, 16}, "Templates");
    lbTemplates_ = std::make_unique<WinListBox>(Controls().ListBox("lbTemplates", page, {12, 72, 260, 170}), router_);
    Label("lblTemplateDescription", page, {284, 54, 240, 16}, "Description");
    // Created directly because it needs styles of its own: several lines, read-only and a vertical
    // scroll bar. Its width is 556 - 272 = 284, so it ends at 568, flush with the description
    // above.
    HWND memo = Controls().Create("memoTemplateDescription2", L"EDIT", L"",
                                  WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                                  WS_EX_CLIENTEDGE, page, {284, 72, width - 272, 170});
    memoTemplateDescription2_ = std::make_unique<WinMemo>(memo);
    int x = 12;
    // Places the buttons from left to right, 100 wide with gaps of 8, at 12, 120, 228, 336 and
    // 444. Since x moves with each call, the order of the calls below is the order on screen.
    auto button = [&](const char* name, const char* text) {
      auto made = Push(name, page, {x, 250, 100, 25}, text);
      x += 108;
      return made;
    };
    btnTemplatesRefresh_ = button("btnTemplatesRefresh", "Refresh");
    btnTemplatesLoadFromFile_ = button("btnTemplatesLoadFromFile", "Load");
    btnTemplatesUpdate_ = button("btnTemplatesUpdate", "Update");
    btnTemplatesSave_ = button("btnTemplatesSave", "Save");
    btnTemplatesDelete_ = button("btnTemplatesDelete", "Delete");
    Label("lblTemplate_UpdateDescription", page, {12, 282, width, 32},
          "Select template in templates list and use << Update >> button to load template in different language.");
  }

  void BuildDateTime() {
    dateTimeTab_ = &AddTab(Pages(), "DateTimeTabSheet", "Date/Time");
    HWND page = dateTimeTab_->Page();
    cbCheckTimeMatch_ = Check("cbCheckTimeMatch", page, {12, 14, 300, 20}, "Check time match");
    Label("lblTimeMatchDelta", page, {12, 47, 200, 16}, "Time match delta (min.)");
    // Whole minutes from 0 to 10000, and the wrapper clamps anything typed beyond that.
    seTimeMatchDelta_ = Spin("seTimeMatchDelta", page, {220, 44, 80, kEditHeight}, 0, 10000);
    auto clock = [&](int y, const char* label, const char* text) { Label(label, page, {12, y, 300, 16}, text); };
    // The flag decides two things that must agree: which kind of window is created, and which half
    // of the value the wrapper reads from it. A time picker keeps the date it was given, and a
    // date picker keeps the time.
    auto picker = [&](const char* name, Box box, bool time) {
      // The time is shown in 24-hour form without seconds.
      HWND hwnd = time ? Controls().TimePicker(name, page, box, L"HH:mm") : Controls().DatePicker(name, page, box);
      return std::make_unique<WinDateTimePicker>(hwnd, time, router_);
    };
    clock(86, "lblDateTimeOrvex", "Date/Time in orvex");
    dtOrvexDate_ = picker("dtOrvexDate", {12, 106, 120, 22}, false);
    // Date and time in orvex have a button each, while the system pair further down shares a
    // single one.
    btnSetOrvexDate_ = Push("btnSetOrvexDate", page, {138, 106, 60, 22}, "Set");
    dtOrvexTime_ = picker("dtOrvexTime", {214, 106, 80, 22}, true);
    btnSetOrvexTime_ = Push("btnSetOrvexTime", page, {300, 106, 60, 22}, "Set");
    clock(146, "lblDateTimeSystem", "Date/Time in system");
    dtSystemDate_ = picker("dtSystemDate", {12, 166, 120, 22}, false);
    dtSystemTime_ = picker("dtSystemTime", {214, 166, 80, 22}, true);
    btnSetSystemTime_ = Push("btnSetSystemTime", page, {300, 166, 60, 22}, "Set");
  }

  void BuildOperations() {
    operationsTab_ = &AddTab(Pages(), "OperationsTabSheet", "Operations");
    // The only control on this tab, made hidden; its state is still available through
    // cbCutCheck().
    cbCutCheck_ =
        Check("cbCutCheck", operationsTab_->Page(), {12, 14, 300, 20}, "Cut paper after end of receipt", false);
  }

  // The wrappers are filled once, in the Build methods, and are not replaced afterwards, so
  // references handed out by the accessors stay valid for the life of the view.
  std::unique_ptr<WinEdit> eVersion_, eINN_, eSerialNumber_, eRegNumber_;
  std::unique_ptr<WinCheckBox> cbSynchMode_;

  // Null until the matching Build method runs; the object it points to is not deleted by this
  // class.
  WinTabSheet* driverTab_ = nullptr;
  std::unique_ptr<WinEdit> ePassword_, eSAPassword_, eHLLogFile_, eLLLogFile_;
  std::unique_ptr<WinSpinEdit> seDepartment_, seAtolDeviceNumber_, seTimeout_;
  std::unique_ptr<WinButton> btnAtolDriverProperties_, btnBrowseHLLogFile_, btnBrowseLLLogFile_;
  std::unique_ptr<WinComboBox> cbPortNumber_, cbBaudRate_;
  std::unique_ptr<WinCheckBox> cbEnableLog_;

  WinTabSheet *paymentMeansTab_ = nullptr, *orvexTab_ = nullptr, *correspondenceTab_ = nullptr;
  // Index 0 holds row 1. The size has to match the loop in BuildPaymentMeans, which fills the
  // array without a bounds check.
  std::array<std::unique_ptr<WinEdit>, 8> eName_;
  std::array<std::unique_ptr<WinCheckBox>, 8> cbCard_, cbOpenDrawer_, cbCheckTotal_, cbEnableChange_, cbEnableRename_;
  std::unique_ptr<WinTreeView> tvQELToOrvex_;
  std::unique_ptr<WinListBox> lbQELTenders_;
  std::unique_ptr<WinButton> btnToOrvex_, btnFromOrvex_;

  WinTabSheet* taxesTab_ = nullptr;
  std::unique_ptr<WinTreeView> tvQELTaxesToOrvex_;
  std::unique_ptr<WinListBox> lbQELTaxes_;
  std::unique_ptr<WinButton> btnTaxToOrvex_, btnTaxFromOrvex_;
  std::array<std::unique_ptr<WinEdit>, 4> eTax_;

  WinTabSheet* headerTab_ = nullptr;
  // Six slots, one more than the lines shown.
  std::array<std::unique_ptr<WinEdit>, 6> eHeaderLine_;
  std::array<std::unique_ptr<WinCheckBox>, 6> cbHeaderLineBold_;
  std::array<std::unique_ptr<WinEdit>, 3> eFooterLine_;
  std::array<std::unique_ptr<WinCheckBox>, 3> cbFooterLineBold_;
  std::unique_ptr<WinCheckBox> cbEnableFooter_;
  // Owned by the view, replaced at each new look and deleted in the destructor.
  HFONT fixedFont_ = nullptr;

  WinTabSheet* templatesTab_ = nullptr;
  std::unique_ptr<WinListBox> lbTemplates_;
  std::unique_ptr<WinMemo> memoTemplateDescription2_;
  std::unique_ptr<WinButton> btnTemplatesRefresh_, btnTemplatesLoadFromFile_, btnTemplatesUpdate_, btnTemplatesSave_,
      btnTemplatesDelete_;

  WinTabSheet* dateTimeTab_ = nullptr;
  std::unique_ptr<WinCheckBox> cbCheckTimeMatch_;
  std::unique_ptr<WinSpinEdit> seTimeMatchDelta_;
  std::unique_ptr<WinDateTimePicker> dtOrvexDate_, dtOrvexTime_, dtSystemDate_, dtSystemTime_;
  std::unique_ptr<WinButton> btnSetOrvexTime_, btnSetOrvexDate_, btnSetSystemTime_;

  WinTabSheet* operationsTab_ = nullptr;
  std::unique_ptr<WinCheckBox> cbCutCheck_;

  // Uses form_ and router_ of the base class, which are built before it and destroyed after it. As
  // the last member it goes before the controls do.
  WinTimer timer_;
};

}  // namespace

// The caller owns the view and sees only the interface, which keeps the class private to this
// file.
std::unique_ptr<ui::PropertyPageView> MakePropertyPageView(HWND owner) {
  return std::make_unique<PropertyPageView>(owner);
}

}  // namespace qel::ui::win32
