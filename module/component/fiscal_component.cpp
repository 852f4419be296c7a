/*
 * Carries one printer's state through the host's lifecycle calls. Initialize builds the settings
 * from the installation defaults, then applies the stored configuration text; until it has run,
 * Settings raises. Activation, deactivation and suspension go to shared routines that work through
 * the component's context. The tax list is fetched on first demand, owned here and lent to the
 * settings as a plain pointer.
 */
#include "component/fiscal_component.h"

#include "driver/device_registry.h"
#include "framework/host_libs.h"
#include "operations/activation.h"
#include "qel/platform/credentials.h"

namespace qel {

namespace {

// The host's information directory, where the key of the stored passwords lives.
std::string InformationDirectory() {
  char buffer[1025] = {};
  if (!HostLibs().GetQELInfDir(buffer, sizeof buffer)) return std::string();
  return buffer;
}

}  // namespace

CQELComponent* CreateComponent() { return new CQELFP(); }

// driverSettings_ holds a reference to Config, which is constructed after Driver, so the driver's
// constructor must not ask it for settings.
CQELFP::CQELFP() : Driver(*this, driverSettings_) {}

// Members go in reverse order: lists, settings, then the driver with its
// event, lock and driver object. The printer it had open is free for others.
CQELFP::~CQELFP() { DeviceRegistry::Release(&Device); }

CQELFPCfg& CQELFP::Settings() {
  if (!Config) throw Exception("No configuration available");
  return *Config;
}

CTaxes& CQELFP::HandlerContext::HostTaxes(__QEL_ERROR_INFO& block) {
  if (!fp_.TaxList) {
    // Filled in a local first: if Fill raises, TaxList stays empty and the next call reads the
    // host again.
    auto list = std::make_unique<CTaxes>();
    list->Fill(block, fp_.WorkstationLanguage(0));
    fp_.TaxList = std::move(list);
  }
  // Set on every call, because a repeated Initialize creates new settings while the kept list
  // survives.
  fp_.Settings().Taxes = fp_.TaxList.get();
  return *fp_.TaxList;
}

void CQELFP::Initialize(InitRequest* request, void*, uint32_t) {
  try {
    if (!Driver.CommandDone) Driver.CreateDoneEvent();
    InstallationDefaults defaults = LoadInstallationDefaultsOfModule();
    if (!defaults.Complete) WriteLog("Installation settings: " + defaults.Problem);
    std::shared_ptr<platform::CredentialProtector> protector =
        platform::CreateCredentialProtector(InformationDirectory());
    Config = std::make_unique<CQELFPCfg>(std::move(defaults), std::move(protector));
    const std::string stored = FetchConfigurationAtInitialisation();
    if (stored.empty())
      Config->ResetToDefaults();
    else
      Config->LoadFromText(stored);
    if (Config->CredentialsUnreadable()) WriteLog("Stored printer passwords could not be read on this machine.");
  } catch (const ErrorCode&) {
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
  } catch (const Exception& e) {
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
    if (request->Error.Text[0] == 0) SetLongText(request->Error.Text, e.what());
  }
}

void CQELFP::Activate(InitRequest* request, void*, uint32_t) {
  // Operation handlers take the same lock and test Active after it, so one that waited sees the
  // outcome of the activation.
  OperationLock::Guard guard(Driver.RunLock);
  ActivatePrinter(context_, request->Error, Active);
}

void CQELFP::Deactivate(InitRequest* request, void*, uint32_t) { DeactivatePrinter(context_, request->Error, Active); }

void CQELFP::Suspend(InitRequest* request, void*, uint32_t) { SuspendPrinter(context_, request->Error); }

void CQELFP::DefaultHandler(PerformRequest* request, void*, uint32_t) { SetSuccess(request->Error, ObjectID); }

}  // namespace qel
