#pragma once
// The operation handlers' context without the component: the driver commands
// run through the host of driver/fake_host.h, and the log lines, texts and
// boxes go to that host through a component that does nothing else. The
// settings, the device state and the tax list are the test's.
#include <memory>
#include <string>

#include "context/operation_context.h"
#include "driver/device_registry.h"
#include "driver/fake_host.h"

namespace qel::test {

class TestContext final : public OperationContext {
 public:
  TestContext() : commands(*component, driverSettings_) {
    commands.DriverOperationID = kDriverOperation;
    commands.CreateDoneEvent();
    commands.TraceOutput = [](const std::string&) {};
  }
  // The printer an activation held is free for the next test, as after a destroy.
  ~TestContext() { DeviceRegistry::Release(&device); }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  ComponentServices& Services() override { return *component; }
  CDriverCommands& Driver() override { return commands; }
  DeviceState& Device() override { return device; }
  const CQELFPCfg& Settings() const override {
    if (!settings) throw Exception("No configuration available");
    return *settings;
  }
  bool HasSettings() const override { return settings != nullptr; }
  // Read from the host's data library on first use.
  CTaxes& HostTaxes(__QEL_ERROR_INFO& block) override {
    if (!taxes) {
      auto list = std::make_unique<CTaxes>();
      list->Fill(block, component->WorkstationLanguage(0));
      taxes = std::move(list);
    }
    return *taxes;
  }

  // Held by pointer: a component's destructor may throw, this one's may not.
  std::unique_ptr<TestComponent> component = std::make_unique<TestComponent>();
  std::unique_ptr<CQELFPCfg> settings = std::make_unique<CQELFPCfg>(InstallationDefaults{}, nullptr);
  DeviceState device;
  std::unique_ptr<CTaxes> taxes;

 private:
  DriverSettingsOf driverSettings_{settings};

 public:
  CDriverCommands commands;
};

}  // namespace qel::test
