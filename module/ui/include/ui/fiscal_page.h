#pragma once
// The fiscal printer's property page (TQELFPPPForm): opening it on the
// component, every rule of its controls, and what OK and Cancel keep. The
// page works on a PropertyPageView; the component gives it what it owns.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context/operation_context.h"
#include "qel/host_records.h"
#include "settings/settings.h"
#include "ui/property_view.h"
#include "ui/template_actions.h"

namespace qel::ui {

// What the page needs of its component besides the operation context.
class FiscalPageHost {
 public:
  virtual OperationContext& Context() = 0;
  // The settings the page edits in place.
  virtual CQELFPCfg& EditableSettings() = 0;
  virtual bool IsActive() const = 0;
  // Loads the host's configuration block into the settings.
  virtual void LoadConfiguration(const std::string& block) = 0;
  // Fresh host tender and tax lists in the language, referred to by the
  // settings; a failure is written into block and raised.
  virtual void RefreshReferenceLists(__QEL_ERROR_INFO& block, uint16_t language) = 0;
  // Stores the settings in the host; 0 on success, 1 on failure.
  virtual int StoreSettings() = 0;
  // The printer was let go after its settings changed: not active, not open.
  virtual void MarkPrinterClosed() = 0;
  virtual TemplateActions& Templates() = 0;
  // The view of the system's toolkit; none when the build has none.
  virtual std::unique_ptr<PropertyPageView> CreateView() = 0;
  // The workstation's local clock; setting it raises Exception with the
  // system's reason (no right to set the clock, say).
  virtual double WorkstationNow() = 0;
  virtual void SetWorkstationClock(double dateTime) = 0;

 protected:
  ~FiscalPageHost() = default;
};

// Shows the page modally (ShowProperties). configuration: the block the host
// passed, maybe empty. Failures before the page shows are written into the
// request's block and raised; after it closes the request's result is 1.
void ShowFiscalPropertyPage(FiscalPageHost& host, InitRequest& request, const std::string& configuration);

// One minute later on a pair of date and time pickers' values: the time
// past 23:59 goes to 0:00 and the date one day on.
struct PickerPair {
  double date = 0;
  double time = 0;
};
PickerPair AddOneMinute(PickerPair value);

// The host's tender list as the page shows it.
struct HostTender {
  int32_t id = 0;
  std::string name;  // cp1251
};

// The page's rules over an open view. Built by ShowFiscalPropertyPage;
// public so that tests drive it with a view of their own.
class FiscalPagePresenter {
 public:
  FiscalPagePresenter(PropertyPageView& view, FiscalPageHost& host, InitRequest& request, bool shiftOpen,
                      std::vector<HostTender> tenders);
  FiscalPagePresenter(const FiscalPagePresenter&) = delete;
  FiscalPagePresenter& operator=(const FiscalPagePresenter&) = delete;

  void LoadCaptions(const std::vector<std::string>& portNames);
  void ShowTabs();
  void LoadControls();
  void SaveControls();
  // Shows the page; true when it was closed with OK.
  bool Run();

 private:
  void Bind();
  void EnableOk() { view_.OkButton().SetEnabled(true); }
  void OnShow();
  void FillTemplates();
  void RefreshTemplates();
  void MoveTenderToMean();
  void MoveTenderBack();
  void SetPrinterClock(double dateTime);
  void SetSystemClock();
  void DriverProperties();
  void TemplateDescription();
  void LoadTemplate();
  void UpdateTemplate();
  void SaveTemplate();
  void DeleteTemplate();
  void Apply();
  void OnMinute();
  std::string TenderName(int32_t id) const;
  void ReportFailure(const std::string& text);
  bool MeansTabShown() const { return view_.PaymentMeansTabSheet().OnPageControl(); }

  PropertyPageView& view_;
  FiscalPageHost& host_;
  InitRequest& request_;
  CQELFPCfg& settings_;
  bool shiftOpen_;
  std::vector<HostTender> tenders_;
  std::vector<TemplateEntry> templates_;
};

}  // namespace qel::ui
