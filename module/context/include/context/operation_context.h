#pragma once
// What an operation handler may use of its component: the printer's driver
// commands and what is known about the printer, the settings (to read), the
// host's tax list the component keeps, and the component's log, texts, boxes
// and requests to the host. The component implements it; the handlers' tests
// give a context of their own.
#include <memory>

#include "driver/device_state.h"
#include "driver/driver_commands.h"
#include "framework/component_services.h"
#include "qel/host_records.h"
#include "settings/reference_lists.h"
#include "settings/settings.h"

namespace qel {

class OperationContext {
 public:
  virtual ComponentServices& Services() = 0;
  virtual CDriverCommands& Driver() = 0;
  virtual DeviceState& Device() = 0;
  // Raises Exception "No configuration available" when there are none.
  virtual const CQELFPCfg& Settings() const = 0;
  virtual bool HasSettings() const = 0;
  // The host's taxes: read from the host on first use (a failure written into
  // block and raised), then kept; the settings see the same list.
  virtual CTaxes& HostTaxes(__QEL_ERROR_INFO& block) = 0;

 protected:
  ~OperationContext() = default;  // never deleted through this interface
};

// What the driver commands read of a component's settings, which come with
// its initialisation: without them the device is 1, the department 1 and the
// passwords empty.
class DriverSettingsOf final : public DriverSettingsSource {
 public:
  explicit DriverSettingsOf(const std::unique_ptr<CQELFPCfg>& settings) : settings_(settings) {}
  int32_t AtolDeviceNumber() const override { return settings_ ? settings_->AtolDeviceNumber : 1; }
  std::string Password() const override { return settings_ ? settings_->Password : std::string(); }
  std::string SAPassword() const override { return settings_ ? settings_->SAPassword : std::string(); }
  uint16_t Department() const override { return settings_ ? settings_->Department : 1; }

 private:
  const std::unique_ptr<CQELFPCfg>& settings_;
};

}  // namespace qel
