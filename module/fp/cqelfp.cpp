/*
 * Binds the component to the host: it builds the configuration, registers one handler per
 * operation GUID and forwards each request to the routine that does the work. Initialize has to
 * run first, because it creates the done event and Config, which the handlers and the driver
 * settings read. Requests for locked operations pass through a wrapper that takes Driver.RunLock
 * and then checks the lifecycle flags. Activation takes the same lock, so it cannot overlap with
 * such an operation.
 */
#include "fp/cqelfp.h"

#include "documents/print_dispatch.h"
#include "framework/host_libs.h"
#include "operations/activation.h"
#include "operations/device_registry.h"
#include "operations/shift_operations.h"
#include "qel/platform/credentials.h"
#include "settings/reference_checks.h"

namespace qel {

namespace {

using Handler = void (CQELFP::*)(PerformRequest*, void*, uint32_t);
// One row per host operation. A row that leaves out the last field is locked, so a new operation
// is serialised unless it opts out explicitly.
struct Registration {
  const char* guid;
  Handler handler;
  // Runs under the operation lock; the accept-only operations never touch the
  // printer or the component's state and answer at once.
  bool locked = true;
};

// The host maps these GUIDs to operation numbers; the order is the host's view.
const Registration kRegistrations[] = {
    {"{FC85170C-AB69-434F-BBC8-361635975366}", &CQELFP::PrinterAttributes},
    {"{3F6538B9-87AF-4AF2-A465-B28543AA44D0}", &CQELFP::TenderCheck},
    {"{94D599F3-4531-4FEF-97D6-A6CFFD7A9F2A}", &CQELFP::TaxProgramming},
    {"{22F65BA6-A745-49E9-AFA6-B065A7991DB1}", &CQELFP::TaxFilter},
    {"{102E7781-7ADF-4B48-8D68-82A5BBF6588A}", &CQELFP::OpenShift},
    {"{9A5F8369-EE8F-420B-B3C4-724DF3CDF4BC}", &CQELFP::CloseShift},
    {"{84156EF3-6DB3-4313-9B4E-B8701B983243}", &CQELFP::ShiftTotals},
    {"{8961C2F8-5251-4F06-9465-556DFE277A0D}", &CQELFP::PrintDocument},
    {"{9BE3E6A0-93DF-415C-9981-D70CD92F520F}", &CQELFP::XReport},
    {"{D8EA7DDD-0D26-4AB1-A2C0-A52B81CAB0AF}", &CQELFP::Annulment},
    {"{630BAA29-78B7-4EA8-BBCC-A92372CF2F49}", &CQELFP::AcceptWithoutAction, false},
    {"{820A4737-349A-4A66-9A69-FE05AAAC63C5}", &CQELFP::AcceptWithoutAction, false},
    {"{D3AA216D-EA25-4A2D-AC56-F85F1D8A4262}", &CQELFP::AcceptWithoutAction, false},
};

// The host's information directory, where the key of the stored passwords lives.
std::string InformationDirectory() {
  // When the host cannot name the directory, an empty path is returned and initialisation goes on
  // with it.
  char buffer[1025] = {};
  if (!HostLibs().GetQELInfDir(buffer, sizeof buffer)) return std::string();
  return buffer;
}

}  // namespace

// Nothing here keeps the pointer. The new object has no Config until Initialize has run.
CQELComponent* CreateComponent() { return new CQELFP(); }

CQELFP::CQELFP() : Driver(*this, driverSettings_) {}

// Members go in reverse order: lists, settings, then the driver with its
// event, lock and driver object. The printer it had open is free for others.
CQELFP::~CQELFP() { DeviceRegistry::Release(this); }

// For callers that cannot work without a configuration: it throws while Config is null, whereas
// the DriverSettings getters below fall back to fixed values.
CQELFPCfg& CQELFP::Settings() {
  if (!Config) throw Exception("No configuration available");
  return *Config;
}

// Config is looked up on every call, so the driver, which is constructed before any configuration
// exists, sees the current one after Initialize replaces it. Until then it gets device 1,
// department 1 and empty passwords.
int32_t CQELFP::DriverSettings::AtolDeviceNumber() const { return fp.Config ? fp.Config->AtolDeviceNumber : 1; }
std::string CQELFP::DriverSettings::Password() const { return fp.Config ? fp.Config->Password : std::string(); }
std::string CQELFP::DriverSettings::SAPassword() const { return fp.Config ? fp.Config->SAPassword : std::string(); }
uint16_t CQELFP::DriverSettings::Department() const { return fp.Config ? fp.Config->Department : 1; }

void CQELFP::Initialize(InitRequest* request, void*, uint32_t) {
  try {
    // A repeated initialisation keeps the existing event, since a dispatch still in flight may be
    // using it.
    if (!Driver.CommandDone) Driver.CreateDoneEvent();
    InstallationDefaults defaults = LoadInstallationDefaultsOfModule();
    // Incomplete defaults are logged but do not stop the initialisation. This has to come before
    // the move into Config below, which gives up the contents of defaults.
    if (!defaults.Complete) WriteLog("Installation settings: " + defaults.Problem);
    std::shared_ptr<platform::CredentialProtector> protector =
        platform::CreateCredentialProtector(InformationDirectory());
    Config = std::make_unique<CQELFPCfg>(std::move(defaults), std::move(protector));
    // Config must exist by now, because the stored text is loaded into it. Empty text selects the
    // defaults instead.
    const std::string stored = FetchConfigurationAtInitialisation();
    if (stored.empty())
      Config->ResetToDefaults();
    else
      Config->LoadFromText(stored);
    // Unreadable passwords are only logged; the initialisation still counts as successful.
    if (Config->CredentialsUnreadable()) WriteLog("Stored printer passwords could not be read on this machine.");
  } catch (const ErrorCode&) {
    // The host is told kLifecycle whichever code was raised.
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
  } catch (const Exception& e) {
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
    // The exception's text is used only when SetFailure left the text empty, so a message already
    // there is kept.
    if (request->Error.Text[0] == 0) SetLongText(request->Error.Text, e.what());
  }
}

// The guard spans the whole activation: it waits for a running operation to finish, and locked
// operations that arrive meanwhile check the flags only after it has ended.
void CQELFP::Activate(InitRequest* request, void*, uint32_t) {
  OperationLock::Guard guard(Driver.RunLock);
  ActivatePrinter(*this, request);
}

void CQELFP::Deactivate(InitRequest* request, void*, uint32_t) { DeactivatePrinter(*this, request); }

void CQELFP::Suspend(InitRequest* request, void*, uint32_t) { SuspendPrinter(*this, request); }

void CQELFP::RegisterOperations() {
  // Starts from an empty list, so registering again does not add the operations twice.
  Operations.Clear();
  for (const Registration& r : kRegistrations) {
    const Handler handler = r.handler;
    if (!r.locked) {
      // This wrapper has neither guard nor flag check, so the operation answers even while another
      // one holds the lock or the component is inactive.
      AddOperation(r.guid, [this, handler](PerformRequest* request, void* data, uint32_t dataSize) {
        (this->*handler)(request, data, dataSize);
      });
      continue;
    }
    // The guard must come before the flag check: flags read before the wait could be out of date
    // once the lock is obtained.
    AddOperation(r.guid, [this, handler](PerformRequest* request, void* data, uint32_t dataSize) {
      // Operations of one component share the driver command members.
      OperationLock::Guard guard(Driver.RunLock);
      // Waited while the component was deactivated, suspended or destroyed:
      // nothing is done, as for a request that came after.
      if (!Initialised || !Active || Suspended) return;
      (this->*handler)(request, data, dataSize);
    });
  }
  // Only the number is looked up here, without adding a handler; it replaces the -1 that
  // DriverOperationID starts with.
  Driver.DriverOperationID = ResolveOperationId(kDriverOperationGuidText);
}

void CQELFP::DefaultHandler(PerformRequest* request, void*, uint32_t) { SetSuccess(request->Error, ObjectID); }

void CQELFP::PrinterAttributes(PerformRequest* request, void* data, uint32_t dataSize) {
  ReadPrinterAttributes(*this, request, data, dataSize);
}
// Gets the settings and CheckedTenders instead of the component. Settings() throws if there is no
// configuration, before the check starts.
void CQELFP::TenderCheck(PerformRequest* request, void* data, uint32_t dataSize) {
  RunTenderCheck(Settings(), CheckedTenders, request->Error, ObjectID, data, dataSize);
}
void CQELFP::TaxProgramming(PerformRequest* request, void* data, uint32_t dataSize) {
  ProgramTaxes(*this, request, data, dataSize);
}
void CQELFP::TaxFilter(PerformRequest* request, void* data, uint32_t dataSize) {
  RunTaxFilter(Settings(), request->Error, ObjectID, data, dataSize);
}
// The qel:: prefix is required here and in CloseShift: inside the class the plain name finds the
// member itself, which hides the free function.
void CQELFP::OpenShift(PerformRequest* request, void* data, uint32_t dataSize) {
  qel::OpenShift(*this, request, data, dataSize);
}
void CQELFP::CloseShift(PerformRequest* request, void* data, uint32_t dataSize) {
  qel::CloseShift(*this, request, data, dataSize);
}
void CQELFP::ShiftTotals(PerformRequest* request, void* data, uint32_t dataSize) {
  ReadShiftTotals(*this, request, data, dataSize);
}
void CQELFP::PrintDocument(PerformRequest* request, void* data, uint32_t dataSize) {
  PrintDocumentOperation(*this, request, data, dataSize);
}
void CQELFP::XReport(PerformRequest* request, void* data, uint32_t dataSize) {
  PrintXReport(*this, request, data, dataSize);
}
void CQELFP::Annulment(PerformRequest* request, void* data, uint32_t dataSize) {
  AnnulmentOperation(*this, request, data, dataSize);
}
// Registered for three GUIDs without the lock, so it must stay free of Driver and of any state
// that operations change.
void CQELFP::AcceptWithoutAction(PerformRequest* request, void*, uint32_t) { SetSuccess(request->Error, ObjectID); }

}  // namespace qel
