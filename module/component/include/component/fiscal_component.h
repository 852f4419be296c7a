#pragma once
// CQELFP: the fiscal printer component. It owns the state of one printer at
// a cash desk (driver commands, device state, settings, the host's tax list)
// and gives its operation handlers a context over it; the operation table
// binds the host's operations to those handlers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context/operation_context.h"
#include "driver/device_state.h"
#include "driver/driver_commands.h"
#include "framework/component.h"
#include "settings/reference_lists.h"
#include "settings/settings.h"
#include "templates/template_storage.h"

namespace qel {

class CQELFP : public CQELComponent {
 public:
  CQELFP();
  ~CQELFP() override;

  void Initialize(InitRequest* request, void* data, uint32_t dataSize) override;
  void Activate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Deactivate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Suspend(InitRequest* request, void* data, uint32_t dataSize) override;
  // The operation table (operation_table.cpp).
  void RegisterOperations() override;
  void DefaultHandler(PerformRequest* request, void* data, uint32_t dataSize) override;
  // The property page (property_page.cpp); it stores the settings itself.
  bool ShowProperties(InitRequest* request, std::string& configuration) override;

  // The settings; created by Initialize. Raises when there are none.
  CQELFPCfg& Settings();
  bool HasSettings() const { return Config != nullptr; }
  // What the operation handlers see of the component.
  OperationContext& Context() { return context_; }

 private:
  class HandlerContext final : public OperationContext {
   public:
    explicit HandlerContext(CQELFP& fp) : fp_(fp) {}
    ComponentServices& Services() override { return fp_; }
    CDriverCommands& Driver() override { return fp_.Driver; }
    DeviceState& Device() override { return fp_.Device; }
    const CQELFPCfg& Settings() const override { return fp_.Settings(); }
    bool HasSettings() const override { return fp_.HasSettings(); }
    CTaxes& HostTaxes(__QEL_ERROR_INFO& block) override;

   private:
    CQELFP& fp_;
  };
  HandlerContext context_{*this};
  DriverSettingsOf driverSettings_{Config};

 public:
  // Declared before the other state so that it is destroyed last: it holds
  // the driver object, and the host operation that runs driver commands
  // (Driver.DriverOperationID).
  CDriverCommands Driver;
  DeviceState Device;
  std::unique_ptr<CQELFPCfg> Config;
  // Read by the first tax programming, then kept; the property page reads
  // both lists afresh in the workstation's language.
  std::unique_ptr<CTaxes> TaxList;
  std::unique_ptr<CTenders> TenderList;
  // Tender IDs the host passed to the last tender check.
  std::vector<int32_t> CheckedTenders;
  // The component's document templates: empty until the settings dialog
  // refreshes them or a document names one; shared by the dialog's thread and
  // the printing thread.
  CTemplateStorage DocTemplates{*this};
  TemplateStore& Templates() { return DocTemplates; }
};

}  // namespace qel
