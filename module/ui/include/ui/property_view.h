#pragma once
// The passive views of the module's dialogs. The dialog logic (presenters in
// module/ui) drives them through these interfaces only; a toolkit view
// (module/ui/qt, module/ui/win32) implements them and names its controls as
// the accessors are named, so that tests and scripts find them by name.
//
// A view owns its controls for its whole life. Accessors with a row take
// 1-based rows as the layout numbers them.
#include <optional>
#include <string>

#include "ui/controls.h"
#include "ui/look_types.h"

namespace qel::ui {

// Modal results of a form.
inline constexpr int kResultNone = 0;
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;

// The host-styled frame every dialog shares: title bar, button row, look.
class FormView {
 public:
  virtual ~FormView() = default;

  virtual void ApplyLook(const Look& look) = 0;
  virtual Label& TitleLabel() = 0;
  virtual Button& OkButton() = 0;
  virtual Button& CancelButton() = 0;

  // Caption of a control or tab of the layout, by its name ("lblPassword",
  // "PaymentMeansTabSheet", "btnSetOrvexTime"); a name the view does not
  // have is ignored. Caption() of such a name is empty.
  virtual void SetCaption(const std::string& controlName, const std::string& text) = 0;
  virtual std::string Caption(const std::string& controlName) const = 0;

  // Runs the form modally on the calling thread; returns its modal result
  // (kResultOk, kResultCancel). OK and Cancel close it with their result.
  virtual int ShowModal() = 0;
  // Closes a form shown modally with the result.
  virtual void Close(int modalResult) = 0;
  // When the form shows and hides (FormShow, FormHide). Each call adds a
  // handler; they run in the order they were added.
  virtual void OnShow(Handler handler) = 0;
  virtual void OnHide(Handler handler) = 0;
  // Hourglass while a slow host call runs.
  virtual void SetBusyCursor(bool busy) = 0;
  // A handle that names the form to the host's OnShowModal/OnHideModal.
  virtual void* Handle() = 0;
};

// The generic property page (TQELPPForm).
class GenericPageView : public FormView {
 public:
  virtual TabSheet& GeneralTabSheet() = 0;
  virtual RichEdit& GeneralInfoRichEdit() = 0;
  virtual RichEdit& TroublesRichEdit() = 0;
  virtual Button& ApplyButton() = 0;
  virtual void FocusCancelButton() = 0;
};

// The fiscal printer property page (TQELFPPPForm).
class PropertyPageView : public GenericPageView {
 public:
  // General
  virtual Edit& eVersion() = 0;
  virtual Edit& eINN() = 0;
  virtual Edit& eSerialNumber() = 0;
  virtual Edit& eRegNumber() = 0;
  virtual CheckBox& cbSynchMode() = 0;

  // ATOL driver
  virtual TabSheet& OPOSDriverTabSheet() = 0;
  virtual Edit& ePassword() = 0;  // masked
  virtual Edit& eSAPassword() = 0;  // masked
  virtual SpinEdit& seDepartment() = 0;
  virtual SpinEdit& seAtolDeviceNumber() = 0;
  virtual Button& btnAtolDriverProperties() = 0;
  virtual ComboBox& cbPortNumber() = 0;
  virtual CheckBox& cbEnableLog() = 0;
  virtual Edit& eHLLogFile() = 0;
  virtual Edit& eLLLogFile() = 0;
  virtual Button& btnBrowseHLLogFile() = 0;
  virtual Button& btnBrowseLLLogFile() = 0;
  virtual ComboBox& cbBaudRate() = 0;
  virtual SpinEdit& seTimeout() = 0;

  // Payment means: rows 1..8 of the Orvex tab, then the correspondence.
  virtual TabSheet& PaymentMeansTabSheet() = 0;
  virtual TabSheet& OrvexTabSheet() = 0;
  virtual TabSheet& CorrespondenceTabSheet() = 0;
  virtual Edit& eName(int row) = 0;  // at most 14 characters
  virtual CheckBox& cbCard(int row) = 0;
  virtual CheckBox& cbOpenDrawer(int row) = 0;
  virtual CheckBox& cbCheckTotal(int row) = 0;
  virtual CheckBox& cbEnableChange(int row) = 0;
  virtual CheckBox& cbEnableRename(int row) = 0;
  virtual TreeView& tvQELToOrvex() = 0;
  virtual ListBox& lbQELTenders() = 0;
  virtual Button& btnToOrvex() = 0;
  virtual Button& btnFromOrvex() = 0;

  // Taxes
  virtual TabSheet& TaxesTabSheet() = 0;
  virtual TreeView& tvQELTaxesToOrvex() = 0;
  virtual ListBox& lbQELTaxes() = 0;
  virtual Button& btnTaxToOrvex() = 0;
  virtual Button& btnTaxFromOrvex() = 0;
  virtual Edit& eTax(int group) = 0;  // 1..4

  // Header lines: 1..6 header, 1..3 footer, 32 characters in a fixed pitch.
  virtual TabSheet& HeaderLinesTabSheet() = 0;
  virtual Edit& eHeaderLine(int line) = 0;
  virtual CheckBox& cbHeaderLineBold(int line) = 0;
  virtual Edit& eFooterLine(int line) = 0;
  virtual CheckBox& cbFooterLineBold(int line) = 0;
  virtual CheckBox& cbEnableFooter() = 0;

  // Templates
  virtual TabSheet& TemplatesTabSheet() = 0;
  virtual ListBox& lbTemplates() = 0;
  virtual Memo& memoTemplateDescription2() = 0;
  virtual Button& btnTemplatesRefresh() = 0;
  virtual Button& btnTemplatesLoadFromFile() = 0;
  virtual Button& btnTemplatesUpdate() = 0;
  virtual Button& btnTemplatesSave() = 0;
  virtual Button& btnTemplatesDelete() = 0;

  // Date/Time
  virtual TabSheet& DateTimeTabSheet() = 0;
  virtual CheckBox& cbCheckTimeMatch() = 0;
  virtual SpinEdit& seTimeMatchDelta() = 0;
  virtual DateTimePicker& dtOrvexDate() = 0;
  virtual DateTimePicker& dtOrvexTime() = 0;
  virtual Button& btnSetOrvexTime() = 0;
  virtual Button& btnSetOrvexDate() = 0;
  virtual DateTimePicker& dtSystemDate() = 0;
  virtual DateTimePicker& dtSystemTime() = 0;
  virtual Button& btnSetSystemTime() = 0;

  // Operations
  virtual TabSheet& OperationsTabSheet() = 0;
  virtual CheckBox& cbCutCheck() = 0;

  virtual Timer& OneMinuteTimer() = 0;

  // File choices (odTemplate, sdTemplate, odLog); none when the person
  // cancels. Paths are cp1251.
  virtual std::optional<std::string> ChooseTemplateToOpen() = 0;
  virtual std::optional<std::string> ChooseTemplateToSave() = 0;
  virtual std::optional<std::string> ChooseLogFile() = 0;
};

}  // namespace qel::ui
