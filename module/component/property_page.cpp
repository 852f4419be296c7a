// Request mode 9: the fiscal printer's property page over this component, or
// the generic page for a component that has no settings to show.
#include "component/fiscal_component.h"
#include "driver/device_registry.h"
#include "framework/errors.h"
#include "qel/platform/time.h"
#include "ui/fiscal_page.h"
#include "ui/generic_page.h"
#include "ui/view_factory.h"

namespace qel {

namespace {

// The templates tab over the component's template store.
class StoredTemplates final : public ui::TemplateActions {
 public:
  explicit StoredTemplates(TemplateStore& store) : store_(store) {}
  std::vector<ui::TemplateEntry> List() override {
    std::vector<ui::TemplateEntry> entries;
    for (const TemplateListEntry& t : store_.List())
      entries.push_back({t.TemplateId, t.TypeSet, t.Name, t.Description});
    return entries;
  }
  void Refresh() override {
    if (!store_.Refresh()) throw Exception("the templates could not be refreshed");
  }
  ui::TemplateEntry ReadFile(const std::string& path) override {
    // The file is parsed into a temporary that never enters the store, so the returned entry
    // carries -1 as its ID. The parsed Description fills the entry's name and Description2 its
    // description.
    CDocTemplate parsed(-1, -1);
    parsed.LoadFromFile(path);
    return {-1, parsed.TypeSet, parsed.Description, parsed.Description2};
  }
  void LoadFromFile(const std::string& path) override { store_.AddFromFile(path); }
  void UpdateFromFile(int32_t templateId, const std::string& path) override {
    store_.UpdateFromFile(templateId, path);
  }
  void SaveToFile(int32_t templateId, const std::string& path) override { store_.ExportToFile(templateId, path); }
  void Remove(int32_t templateId) override { store_.Remove(templateId); }

 private:
  TemplateStore& store_;
};

// Lets the page work on the live component: edits reach the component's own settings and template
// store at once, not a copy. It holds references, so the component must outlive it.
class PageHost final : public ui::FiscalPageHost {
 public:
  PageHost(CQELFP& fp, const std::string& stored) : fp_(fp), stored_(stored), templates_(fp.Templates()) {}

  OperationContext& Context() override { return fp_.Context(); }
  CQELFPCfg& EditableSettings() override { return fp_.Settings(); }
  bool IsActive() const override { return fp_.Active; }
  void LoadConfiguration(const std::string& block) override { fp_.Settings().LoadFromText(block); }
  void RefreshReferenceLists(__QEL_ERROR_INFO& block, uint16_t language) override {
    // Both lists are filled as locals first: if either Fill throws, the component keeps its old
    // lists and the settings still point at them.
    auto tenders = std::make_unique<CTenders>();
    tenders->Fill(block, language);
    auto taxes = std::make_unique<CTaxes>();
    taxes->Fill(block, language);
    fp_.TenderList = std::move(tenders);
    fp_.TaxList = std::move(taxes);
    // The settings hold plain pointers into the component's lists. The moves above destroyed the
    // previous lists, so both pointers must be set again before anything reads them.
    fp_.Settings().Tenders = fp_.TenderList.get();
    fp_.Settings().Taxes = fp_.TaxList.get();
  }
  int StoreSettings() override {
    try {
      std::string text = fp_.Settings().SaveToText(stored_);
      InitRequest request{};
      // Empty text goes out as a null pointer with size 0.
      fp_.SendServiceRequest(kServiceConfigWrite, text.empty() ? nullptr : text.data(),
                             static_cast<uint32_t>(text.size()), request);
      // Replaced only after the request returned without throwing, so after a failed write the
      // next save still starts from the last text that was sent.
      stored_ = std::move(text);
      return 0;
    } catch (...) {
      return 1;
    }
  }
  void MarkPrinterClosed() override {
    fp_.Device.DeviceOpen = false;
    // Operations registered as locked test this flag once they hold the lock, so those that find
    // it cleared return without reaching their handler.
    fp_.Active = false;
    DeviceRegistry::Release(&fp_.Device);
  }
  ui::TemplateActions& Templates() override { return templates_; }
  std::unique_ptr<ui::PropertyPageView> CreateView() override {
    return ui::CreatePropertyPageView({reinterpret_cast<void*>(static_cast<uintptr_t>(fp_.HostWindow))});
  }
  double WorkstationNow() override { return platform::SystemClock().Now(); }
  void SetWorkstationClock(double dateTime) override {
    if (!platform::SetLocalDateTime(dateTime))
      throw Exception("the system refused it; setting the clock needs the right to change the system time");
  }

 private:
  CQELFP& fp_;
  std::string stored_;
  StoredTemplates templates_;
};

}  // namespace

bool CQELFP::ShowProperties(InitRequest* request, std::string& configuration) {
  // Must come before PageHost is used, because Settings() raises when there are none.
  if (!HasSettings()) {
    std::unique_ptr<ui::GenericPageView> view =
        ui::CreateGenericPageView({reinterpret_cast<void*>(static_cast<uintptr_t>(HostWindow))});
    if (!view) {
      const FiscalError& failure = fiscal_err::kNoDialog;
      // The block is reset before the failure is written into it; the exception itself carries
      // only the code, so the message text travels in request->Error.
      ResetBlock(request->Error, ObjectID, -2);
      SetFailure(request->Error, failure.code, kClassModule, LoadMessage(failure.message, failure.text));
      throw ErrorCode{failure.code};
    }
    ui::ShowGenericPropertyPage(*this, *request, *view);
    return false;
  }
  // The host copies the configuration as its last stored text, while the page gets the caller's
  // string itself.
  PageHost host(*this, configuration);
  ui::ShowFiscalPropertyPage(host, *request, configuration);
  return false;
}

}  // namespace qel
