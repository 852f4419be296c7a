#pragma once
// CQELFP: the fiscal printer component. It composes the subsystems: the
// driver commands, the settings and reference lists, the device state, and
// the operation handlers of operations/ and documents/.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver_commands.h"
#include "framework/component.h"
#include "operations/device_state.h"
#include "settings/reference_lists.h"
#include "settings/settings.h"

namespace qel {

class CQELFP : public CQELComponent {
 public:
  CQELFP();
  ~CQELFP() override;

  void Initialize(InitRequest* request, void* data, uint32_t dataSize) override;
  void Activate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Deactivate(InitRequest* request, void* data, uint32_t dataSize) override;
  void Suspend(InitRequest* request, void* data, uint32_t dataSize) override;
  void RegisterOperations() override;
  void DefaultHandler(PerformRequest* request, void* data, uint32_t dataSize) override;

  // ---- operation handlers (phase 2), in registration order ----
  void PrinterAttributes(PerformRequest* request, void* data, uint32_t dataSize);  // 1
  void TenderCheck(PerformRequest* request, void* data, uint32_t dataSize);        // 2
  void TaxProgramming(PerformRequest* request, void* data, uint32_t dataSize);     // 3
  void TaxFilter(PerformRequest* request, void* data, uint32_t dataSize);          // 4
  void OpenShift(PerformRequest* request, void* data, uint32_t dataSize);          // 5
  void CloseShift(PerformRequest* request, void* data, uint32_t dataSize);         // 6
  void ShiftTotals(PerformRequest* request, void* data, uint32_t dataSize);        // 7
  void PrintDocument(PerformRequest* request, void* data, uint32_t dataSize);      // 8
  void XReport(PerformRequest* request, void* data, uint32_t dataSize);            // 9
  void Annulment(PerformRequest* request, void* data, uint32_t dataSize);          // 10
  void AcceptWithoutAction(PerformRequest* request, void* data, uint32_t dataSize);  // 11, 12, 13

  // The settings; created by Initialize. Raises when there are none.
  CQELFPCfg& Settings();
  bool HasSettings() const { return Config != nullptr; }

 private:
  // What the driver commands read from the settings.
  struct DriverSettings final : DriverSettingsSource {
    explicit DriverSettings(const CQELFP& owner) : fp(owner) {}
    int32_t AtolDeviceNumber() const override;
    std::string Password() const override;
    std::string SAPassword() const override;
    uint16_t Department() const override;
    const CQELFP& fp;
  };
  DriverSettings driverSettings_{*this};

 public:
  // Declared before the other state so that it is destroyed last: it holds
  // the driver object, and the host operation that runs driver commands
  // (Driver.DriverOperationID).
  CDriverCommands Driver;
  DeviceState Device;
  std::unique_ptr<CQELFPCfg> Config;
  // Reference lists of the component; the tax list lives from the first tax
  // programming on.
  std::unique_ptr<CTaxes> TaxList;
  // Tender IDs the host passed to the last tender check.
  std::vector<int32_t> CheckedTenders;
};

}  // namespace qel
