#include "driver/driver_commands.h"

#include <atomic>
#include <chrono>
#include <source_location>
#include <thread>
#include <unordered_map>
#include <utility>

#include "framework/process_registry.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel {

using platform::Format;

namespace {

constexpr size_t kQuestionTextMax = 519;
constexpr size_t kDialogBodyMax = 1024;
constexpr const char* kQuestionSuffix = "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
constexpr DWORD kDriverClassContext = 23;  // in-process, handler, local and remote servers

// Any address inside the module: tells COM creation where to look for servers.
const char kModuleAnchor = 0;

// Yes in a status-test box.
struct CommandAbandoned {};
// No driver object, and the box was answered No or Cancel.
struct NoDriverObject {};

// The box names the file, never the build machine's path to it.
const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

void AskToGoOn(const char* caption, std::string text) {
  text += kQuestionSuffix;
  if (text.size() > kQuestionTextMax) text.resize(kQuestionTextMax);
  switch (platform::AskTaskModal(caption, text.c_str())) {
    case platform::QuestionAnswer::Yes:
      throw CommandAbandoned{};
    case platform::QuestionAnswer::Cancel:
      platform::DebugBreakIfAttached();
      break;
    case platform::QuestionAnswer::No:
      break;
  }
}

double EncodeDate(LONG day, LONG month, LONG year) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0.0;
  platform::DateTimeParts parts;
  parts.year = static_cast<int>(year);
  parts.month = static_cast<int>(month);
  parts.day = static_cast<int>(day);
  return platform::EncodeOleDateTime(parts);
}

double EncodeTime(LONG hour, LONG minute, LONG second) {
  platform::DateTimeParts parts;
  parts.hour = static_cast<int>(hour);
  parts.minute = static_cast<int>(minute);
  parts.second = static_cast<int>(second);
  return platform::EncodeOleDateTime(parts);
}

// The printer settings a command reads, as they were when it was sent.
struct CommandSettings {
  int32_t deviceNumber = 1;
  std::string password, saPassword;  // cp1251
  uint16_t department = 1;

  int32_t AtolDeviceNumber() const { return deviceNumber; }
  const std::string& Password() const { return password; }
  const std::string& SAPassword() const { return saPassword; }
  uint16_t Department() const { return department; }
};

// One command as the dispatcher runs it: its own copy of the values.
struct SentCommand : DriverCommandValues {
  int32_t number = kNoCommand;
  uint64_t serial = 0;
  uint32_t hostWindow = 0;
  CommandSettings settings_;  // named as the command bodies read it
};

}  // namespace

class DriverChannel {
 public:
  DriverChannel() : token_(NextToken()) {}
  DriverChannel(const DriverChannel&) = delete;
  DriverChannel& operator=(const DriverChannel&) = delete;

  // ---- dispatch records name a channel by its token ----
  static void Register(const std::shared_ptr<DriverChannel>& channel) {
    registry_.With([&](Registry& channels) { channels[channel->token_] = channel; });
  }
  void Unregister() {
    registry_.With([&](Registry& channels) { channels.erase(token_); });
  }
  static std::shared_ptr<DriverChannel> Find(void* target) {
    return registry_.With([&](Registry& channels) -> std::shared_ptr<DriverChannel> {
      const auto found = channels.find(reinterpret_cast<uintptr_t>(target));
      return found == channels.end() ? nullptr : found->second.lock();
    });
  }
  void* Target() const { return reinterpret_cast<void*>(token_); }

  void Trace(const std::string& line) {
    if (TraceOutput)
      TraceOutput(line);
    else
      platform::DebugOutput(line.c_str());
  }
  // Runs the pending command on this thread, if there is one.
  void Dispatch();

  platform::CriticalSection CommandLock;
  std::unique_ptr<platform::Event> CommandDone;
  platform::ComPtr<IFprnM45> DriverObject;  // used by the dispatches
  OperationLock RunLock;
  std::function<HRESULT(IUnknown** unknown)> CreateDriverObject;
  std::function<void(const std::string& line)> TraceOutput;

  // ---- under CommandLock ----
  // The command the operation waits for; a dispatch whose serial differs
  // (the operation gave up on it) hands nothing over.
  uint64_t serial = 0;
  std::shared_ptr<SentCommand> pending;   // sent, not yet taken by a dispatch
  std::shared_ptr<SentCommand> finished;  // run, waiting to be taken back

 private:
  static uintptr_t NextToken() {
    static std::atomic<uintptr_t> next{0};
    return ++next;
  }
  using Registry = std::unordered_map<uintptr_t, std::weak_ptr<DriverChannel>>;
  static constinit inline ProcessRegistry<Registry> registry_;

  const uintptr_t token_;
};

namespace {

// One command's calls on the driver: status tests, records and trace lines.
class Run {
 public:
  using Where = std::source_location;

  Run(DriverChannel& channel, SentCommand& command) : channel_(channel), c_(command) {}

  // The driver object, or the assertion box when there is none.
  IFprnM45* Driver(Where where = Where::current()) {
    IFprnM45* driver = channel_.DriverObject.Get();
    if (!driver) {
      Assert("intf != 0", where);
      throw NoDriverObject{};
    }
    return driver;
  }

  void Assert(const char* expression, Where where) {
    AskToGoOn("_ASSERTE: ", Format("%s @ %s/%d", expression, BaseName(where.file_name()),
                                   static_cast<int>(where.line())));
  }

  // COM status test of a read or a method.
  void Check(HRESULT status, const char* call, Where where = Where::current()) {
    if (SUCCEEDED(status)) return;
    const std::string system = platform::SystemErrorText(status);
    const char* file = BaseName(where.file_name());
    const int line = static_cast<int>(where.line());
    AskToGoOn("HRCHECK: ",
              system.empty()
                  ? Format("(%s) Error: %lX (%ld) @ %s/%d", call,
                           static_cast<unsigned long>(static_cast<uint32_t>(status)), static_cast<long>(status),
                           file, line)
                  : Format("'%s': %s @ %s/%d", call, system.c_str(), file, line));
  }

  // Reads the driver's result into ResultCode/ResultDescription and traces
  // it; returns the code read.
  LONG Record(const std::string& label, Where where = Where::current()) {
    IFprnM45* driver = Driver(where);
    LONG code = 0;
    const HRESULT status = driver->get_ResultCode(&code);
    Check(status, "get_ResultCode", where);
    // A result that could not be read is no success.
    if (FAILED(status)) code = status;
    platform::Bstr description;
    Check(driver->get_ResultDescription(description.Put()), "get_ResultDescription", where);
    c_.ResultCode = code;
    c_.ResultDescription = description.ToCp1251();
    channel_.Trace("=== FELIX === " + label + " " + std::to_string(code) + " " + c_.ResultDescription);
    return code;
  }

  std::string Text(IFprnM45* driver, HRESULT (QEL_CALL IFprnM45::*get)(BSTR*), const char* name,
                   Where where = Where::current()) {
    platform::Bstr value;
    Check((driver->*get)(value.Put()), name, where);
    return value.ToCp1251();
  }

  // day, month, year -> PrinterDate; second, minute, hour -> PrinterTime
  void ReadClock(IFprnM45* d) {
    LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    Check(d->get_Day(&day), "get_Day");
    Check(d->get_Month(&month), "get_Month");
    Check(d->get_Year(&year), "get_Year");
    c_.PrinterDate = EncodeDate(day, month, year);
    Check(d->get_Second(&second), "get_Second");
    Check(d->get_Minute(&minute), "get_Minute");
    Check(d->get_Hour(&hour), "get_Hour");
    c_.PrinterTime = EncodeTime(hour, minute, second);
  }

  void Execute(int32_t number);

 private:
  void CreateDriver();
  // Sale, return and annulment lines share their writes.
  void GoodsLine(IFprnM45* d, bool saleSlots) {
    const platform::Bstr name(c_.TextParam);
    d->put_Price(c_.AmountParam);
    d->put_Quantity(1.0);
    d->put_Department(c_.settings_.Department());
    if (saleSlots) {
      d->put_Slot374(1);
      d->put_Slot377(0);
    }
    d->put_Name(name.Get());
  }
  // The calls the driver leaves to our extension, when it has it.
  platform::ComPtr<IQelFprnExtension> Extension() {
    platform::ComPtr<IQelFprnExtension> extension;
    IFprnM45* driver = channel_.DriverObject.Get();
    if (!driver || FAILED(driver->QueryInterface(IID_IQelFprnExtension, extension.PutVoid()))) extension.Reset();
    return extension;
  }

  DriverChannel& channel_;
  SentCommand& c_;
};

void Run::CreateDriver() {
  platform::ComPtr<IFprnM45>& driverObject = channel_.DriverObject;
  driverObject.Reset();
  platform::ComPtr<IUnknown> unknown;
  const HRESULT status =
      channel_.CreateDriverObject
          ? channel_.CreateDriverObject(unknown.Put())
          : platform::CreateInstance(CLSID_FprnM45, nullptr, kDriverClassContext, IID_IUnknown, unknown.PutVoid(),
                                     &kModuleAnchor);
  if (SUCCEEDED(status) && unknown) {
    platform::RunObject(unknown.Get());
    if (FAILED(unknown->QueryInterface(IID_IFprnM45, driverObject.PutVoid()))) driverObject.Reset();
  }
  unknown.Reset();
  if (!driverObject) {
    Assert("intf != 0", Where::current());
    return;  // No or Cancel: nothing more to do without a driver
  }
  driverObject->put_Slot14(1);
}

void Run::Execute(int32_t number) {
  SentCommand& c = c_;
  LONG r = 0;  // method results; the driver's outcome is its ResultCode
  switch (number) {
    case ocActivate: {
      IFprnM45* d = Driver();
      d->put_DeviceNumber(c.settings_.AtolDeviceNumber());
      d->put_DeviceEnabled(1);
      Record("DeviceEnabled");
      Check(d->GetStatus(&r), "GetStatus");
      Record("GetStatus");
      LONG checkState = 0;
      Check(d->get_CheckState(&checkState), "get_CheckState");
      if (checkState != 0) Check(d->CancelCheck(&r), "CancelCheck");
      d->put_Slot94(39);
      d->put_Slot88(0.0);
      Check(d->SetValue(&r), "SetValue");
      break;
    }
    case ocGetShortECRStatus: {
      IFprnM45* d = Driver();
      Check(d->GetStatus(&r), "GetStatus");
      Record("GetStatus");
      LONG value = 0;
      Check(d->get_PointPosition(&value), "get_PointPosition");
      c.PointPosition = static_cast<int16_t>(value);
      Check(d->get_Mode(&value), "get_Mode");
      c.IntParam1 = value;
      Check(d->get_AdvancedMode(&value), "get_AdvancedMode");
      c.IntParam2 = value;
      Check(d->get_CheckState(&value), "get_CheckState");
      c.IntParam3 = value;
      ReadClock(d);
      VARIANT_BOOL opened = VARIANT_FALSE;
      Check(d->get_SessionOpened(&opened), "get_SessionOpened");
      c.IntParam4 = opened != VARIANT_FALSE ? 1 : 0;
      Check(d->get_ECRError(&value), "get_ECRError");
      c.ECRError = value;
      c.TextParam = Text(d, &IFprnM45::get_ECRErrorDescription, "get_ECRErrorDescription");
      break;
    }
    case ocCancelCheck: {
      IFprnM45* d = Driver();
      Check(d->CancelCheck(&r), "CancelCheck");
      Record("CancelCheck");
      break;
    }
    case ocReadTable: {
      const auto extension = Extension();
      if (!extension) break;
      LONG value = 0;
      platform::Bstr text;
      Check(extension->ReadTable(c.IntParam1, c.IntParam2, c.IntParam3, &value, text.Put()), "ReadTable");
      c.IntParam1 = value;
      c.TextParam = text.ToCp1251();
      Record("ReadTable");
      break;
    }
    case ocWriteTable: {
      const auto extension = Extension();
      if (!extension) break;
      const platform::Bstr text(c.TextParam);
      Check(extension->WriteTable(c.IntParam1, c.IntParam2, c.IntParam3, c.IntParam4, text.Get()), "WriteTable");
      Record("WriteTable");
      break;
    }
    case ocGetAttr: {
      IFprnM45* d = Driver();
      c.Attributes.clear();
      Check(d->GetStatus(&r), "GetStatus");
      Record("GetStatus");
      c.Attributes.push_back(Text(d, &IFprnM45::get_SerialNumber, "get_SerialNumber"));
      c.Attributes.push_back(Text(d, &IFprnM45::get_MachineNumber, "get_MachineNumber"));
      c.Attributes.push_back(Text(d, &IFprnM45::get_UDescription, "get_UDescription"));
      c.Attributes.push_back(Text(d, &IFprnM45::get_INN, "get_INN"));
      ReadClock(d);
      d->put_RegisterNumber(1);
      d->put_Slot289(1);
      d->put_Slot65(0);
      d->put_Slot407(0);
      Check(d->GetRegister(&r), "GetRegister");
      Record("GetRegister");
      // The register read and the device metrics refresh the machine number
      // and the description: the later reads are the ones kept.
      c.Attributes[1] = Text(d, &IFprnM45::get_MachineNumber, "get_MachineNumber");
      Check(d->GetDeviceMetrics(&r), "GetDeviceMetrics");
      Record("GetDeviceMetrics");
      c.Attributes[2] = Text(d, &IFprnM45::get_UDescription, "get_UDescription");
      break;
    }
    case ocDeactivate: {
      IFprnM45* d = Driver();
      d->put_DeviceEnabled(0);
      Record("DeviceEnabled = FALSE");
      break;
    }
    case ocCloseSession: {
      IFprnM45* d = Driver();
      const platform::Bstr password(c.settings_.SAPassword());
      d->put_Password(password.Get());
      d->put_Mode(3);
      Check(d->SetMode(&r), "SetMode");
      Record("SetMode ( 3 )");
      d->put_ReportType(1);
      Check(d->Report(&r), "Report");
      Record("Report ( 1 )");
      break;
    }
    case ocOpenSession: {
      IFprnM45* d = Driver();
      const platform::Bstr adminPassword(c.settings_.SAPassword());
      const platform::Bstr caption(platform::Utf8ToCp1251("Открытие смены"));
      d->put_Password(adminPassword.Get());
      d->put_Slot178(0);
      d->put_Caption(caption.Get());
      Check(d->OpenSession(&r), "OpenSession");
      // A failed opening stays the command's result: the mode set after it
      // would otherwise answer for it.
      if (Record("OpenSession") != 0) break;
      const platform::Bstr password(c.settings_.Password());
      d->put_Password(password.Get());
      d->put_Mode(1);
      Check(d->SetMode(&r), "SetMode");
      Record("SetMode ( 1 )");
      break;
    }
    case ocCloseReceipt: {
      IFprnM45* d = Driver();
      Check(d->CloseCheck(&r), "CloseCheck");
      Record("CloseCheck");
      break;
    }
    case ocSale: {
      IFprnM45* d = Driver();
      GoodsLine(d, true);
      Check(d->Registration(&r), "Registration");
      Record("Registration");
      break;
    }
    case ocCreateDriver:
      CreateDriver();
      break;
    case ocGetSessionTotals: {
      IFprnM45* d = Driver();
      d->put_RegisterNumber(12);
      d->put_Slot407(0);
      Check(d->GetRegister(&r), "GetRegister");
      Record("GetRegister(12)");
      double sum = 0.0;
      Check(d->get_Summ(&sum), "get_Summ");
      c.AmountParam = sum;
      break;
    }
    case ocCashOutcome:
    case ocCashIncome: {
      IFprnM45* d = Driver();
      d->put_Slot178(0);
      d->put_Summ(c.AmountParam);
      if (number == ocCashOutcome) {
        Check(d->CashOutcome(&r), "CashOutcome");
        Record("CashOutcome");
      } else {
        Check(d->CashIncome(&r), "CashIncome");
        Record("CashIncome");
      }
      break;
    }
    case ocPrintString: {
      IFprnM45* d = Driver();
      const platform::Bstr caption(c.TextParam);
      d->put_Slot374(1);
      d->put_Caption(caption.Get());
      Check(d->PrintString(&r), "PrintString");
      Record("PrintString");
      break;
    }
    case ocGetOperationRegister: {
      IFprnM45* d = Driver();
      d->put_RegisterNumber(c.IntParam1);
      d->put_Slot289(c.IntParam2);
      d->put_Slot65(c.IntParam3);
      d->put_Slot407(c.IntParam4);
      Check(d->GetRegister(&r), "GetRegister");
      Record("GetRegister");
      LONG value = 0;
      Check(d->get_Count(&value), "get_Count");
      c.IntParam1 = value;
      Check(d->get_DocNumber(&value), "get_DocNumber");
      c.IntParam2 = value;
      break;
    }
    case ocDiscount:
    case ocCharge: {
      IFprnM45* d = Driver();
      d->put_Summ(c.AmountParam);
      d->put_Slot155(c.IntParam1);
      d->put_Slot178(0);
      if (number == ocDiscount) {
        Check(d->SummDiscount(&r), "SummDiscount");
        Record("SummDiscount");
      } else {
        Check(d->SummCharge(&r), "SummCharge");
        Record("SummCharge");
      }
      break;
    }
    case ocPrintXReport: {
      IFprnM45* d = Driver();
      d->put_ReportType(2);
      Check(d->Report(&r), "Report");
      Record("Report ( 2 )");
      break;
    }
    case ocReturnSale: {
      IFprnM45* d = Driver();
      GoodsLine(d, false);
      Check(d->Return(&r), "Return");
      Record("Return");
      break;
    }
    case ocSetDateTime: {
      const auto extension = Extension();
      if (!extension) break;
      Check(extension->SetDateTime(c.PrinterDate), "SetDateTime");
      Record("SetDateTime");
      break;
    }
    case ocGetCaption: {
      IFprnM45* d = Driver();
      d->put_CaptionPurpose(c.IntParam1);
      Check(d->GetCaption(&r), "GetCaption");
      Record("GetCaption");
      LONG length = 0;
      Check(d->get_MaxCaptionLength(&length), "get_MaxCaptionLength");
      c.IntParam1 = length;
      Record("MaxCaptionLength");
      c.TextParam = Text(d, &IFprnM45::get_Caption, "get_Caption");
      Record("Caption");
      break;
    }
    case ocSetCaption: {
      IFprnM45* d = Driver();
      const platform::Bstr caption(c.TextParam);
      d->put_CaptionPurpose(c.IntParam1);
      Record("CaptionPurpose");
      d->put_Caption(caption.Get());
      Record("Caption");
      Check(d->SetCaption(&r), "SetCaption");
      Record("SetCaption");
      LONG length = 0;
      Check(d->get_MaxCaptionLength(&length), "get_MaxCaptionLength");
      c.IntParam1 = length;
      Record("get_MaxCaptionLength");
      break;
    }
    case ocPayment: {
      IFprnM45* d = Driver();
      d->put_Summ(c.AmountParam);
      d->put_Slot65(c.IntParam2);
      Check(d->Payment(&r), "Payment");
      Record("Payment");
      break;
    }
    case ocSetMode: {
      IFprnM45* d = Driver();
      const platform::Bstr password(c.TextParam);
      d->put_Password(password.Get());
      d->put_Mode(c.IntParam1);
      Check(d->SetMode(&r), "SetMode");
      Record("SetMode");
      break;
    }
    case ocOpenCheck: {
      IFprnM45* d = Driver();
      d->put_Slot178(0);
      d->put_Slot289(c.IntParam1);
      Check(d->OpenCheck(&r), "OpenCheck");
      Record("OpenCheck");
      break;
    }
    case ocAnnulate: {
      IFprnM45* d = Driver();
      GoodsLine(d, false);
      Check(d->Annulate(&r), "Annulate");
      Record("Annulate");
      break;
    }
    case ocPrintHeader: {
      IFprnM45* d = Driver();
      Check(d->PrintHeader(&r), "PrintHeader");
      Record("PrintHeader");
      break;
    }
    case ocPrintFooter: {
      IFprnM45* d = Driver();
      Check(d->PrintFooter(&r), "PrintFooter");
      Record("PrintFooter");
      break;
    }
    default:  // 0, 9, 24: nothing
      break;
  }
}

}  // namespace

// ---- CDriverCommands ----

CDriverCommands::CDriverCommands(CQELComponent& component, DriverSettingsSource& settings)
    : channel_(std::make_shared<DriverChannel>()),
      DriverObject(channel_->DriverObject),
      CommandDone(channel_->CommandDone),
      RunLock(channel_->RunLock),
      CreateDriverObject(channel_->CreateDriverObject),
      TraceOutput(channel_->TraceOutput),
      component_(component),
      settings_(settings) {
  DriverChannel::Register(channel_);
}

// Dispatches still in flight keep the channel (and the driver object) until
// they return; later ones find nothing.
CDriverCommands::~CDriverCommands() { channel_->Unregister(); }

void CDriverCommands::CreateDoneEvent() {
  if (!CommandDone) CommandDone = std::make_unique<platform::Event>();
}

void* CDriverCommands::DispatchTarget() const { return channel_->Target(); }

int32_t CDriverCommands::PendingCommandOf(void* target) {
  const std::shared_ptr<DriverChannel> channel = DriverChannel::Find(target);
  if (!channel) return kNoCommand;
  platform::CriticalSectionGuard guard(channel->CommandLock);
  return channel->pending ? channel->pending->number : kNoCommand;
}

void CDriverCommands::GiveUp(uint64_t serial) {
  DriverChannel& channel = *channel_;
  platform::CriticalSectionGuard guard(channel.CommandLock);
  if (serial != channel.serial) return;
  ++channel.serial;
  channel.pending.reset();
}

void CDriverCommands::RunCommand(int32_t number) {
  CreateDoneEvent();
  DriverChannel& channel = *channel_;
  auto command = std::make_shared<SentCommand>();
  static_cast<DriverCommandValues&>(*command) = *this;
  command->number = number;
  command->hostWindow = component_.HostWindow;
  command->settings_.deviceNumber = settings_.AtolDeviceNumber();
  command->settings_.password = settings_.Password();
  command->settings_.saPassword = settings_.SAPassword();
  command->settings_.department = settings_.Department();
  uint64_t serial = 0;
  {
    platform::CriticalSectionGuard guard(channel.CommandLock);
    CommandDone->Reset();
    serial = ++channel.serial;
    command->serial = serial;
    channel.pending = std::move(command);
    channel.finished.reset();
  }
  QEL_DRIVER_DISPATCH record{&CDriverCommands::DispatchEntry, DispatchTarget()};
  PerformRequest request;
  try {
    component_.SendPerformRequest(DriverOperationID, &record, sizeof record, request, err::kFailed);
  } catch (...) {
    GiveUp(serial);
    throw;
  }
  // A command usually comes back within microseconds: look for a while
  // before sleeping, which saves the wake-up of this thread.
  const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(kCommandSpinUs);
  while (!CommandDone->IsSet() && std::chrono::steady_clock::now() < spinUntil) std::this_thread::yield();
  CommandDone->Wait(kCommandWaitMs, platform::SystemClock());
  // Finished in time (or just now): its values become the component's.
  // Otherwise a late dispatch neither runs the command nor hands anything over.
  platform::CriticalSectionGuard guard(channel.CommandLock);
  if (channel.finished && channel.finished->serial == serial) {
    static_cast<DriverCommandValues&>(*this) = std::move(*channel.finished);
    channel.finished.reset();
    return;
  }
  ++channel.serial;
  if (channel.pending && channel.pending->serial == serial) channel.pending.reset();
  ResultCode = kResultTimedOut;
  ResultDescription = kTimedOutText;
}

CDriverCommands::Inputs CDriverCommands::SaveInputs() const {
  return Inputs{{IntParam1, IntParam2, IntParam3, IntParam4}, AmountParam, TextParam, PrinterDate};
}

void CDriverCommands::RestoreInputs(const Inputs& inputs) {
  IntParam1 = inputs.intParams[0];
  IntParam2 = inputs.intParams[1];
  IntParam3 = inputs.intParams[2];
  IntParam4 = inputs.intParams[3];
  AmountParam = inputs.amount;
  TextParam = inputs.text;
  PrinterDate = inputs.printerDate;
}

bool CDriverCommands::TookEffectAfterAll(__QEL_ERROR_INFO& block, const std::string& operationName,
                                         const ResendRule& rule, const Inputs& inputs) {
  if (rule.kind != ResendRule::Kind::kVerifyFirst || !rule.probe) return false;
  const int32_t code = ResultCode;
  const std::string description = ResultDescription;
  const CommandEffect effect = rule.probe();
  RestoreInputs(inputs);
  ResultCode = code;
  ResultDescription = description;
  if (effect == CommandEffect::kUnknown) OutcomeUnknown(block, operationName);
  if (effect == CommandEffect::kNoEffect) return false;
  component_.WriteLog(Format("%s took effect although it answered %d.", operationName.c_str(),
                             static_cast<int>(code)));
  ResultCode = 0;
  ResultDescription.clear();
  return true;
}

bool CDriverCommands::CheckedCall(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                                  const ResendRule& rule) {
  const Inputs inputs = SaveInputs();
  RunCommand(number);
  if (ResultCode == 0) return true;
  if (TookEffectAfterAll(block, operationName, rule, inputs)) return false;
  FinalFailure(block, operationName, fiscal_err::kCommandFailed.code);
}

bool CDriverCommands::CheckedCallWithRetry(__QEL_ERROR_INFO& block, int32_t number, const std::string& operationName,
                                           const FiscalError& failure, const ResendRule& rule) {
  const Inputs inputs = SaveInputs();
  const bool restartsReceipt = rule.kind == ResendRule::Kind::kRestartReceipt;
  auto restart = [&] {
    component_.WriteLog(Format("%s answered %d: the receipt is printed again from its first line.",
                               operationName.c_str(), static_cast<int>(ResultCode)));
    if (ResultCode == kResultResync) RunCommand(ocNone);
    throw ReceiptRestart{};
  };
  for (;;) {
    if (ResultCode == kResultResync) RunCommand(ocNone);
    RestoreInputs(inputs);
    RunCommand(number);
    if (ResultCode == 0) return true;
    if (TookEffectAfterAll(block, operationName, rule, inputs)) return false;
    if (ResultCode == kResultBusy || ResultCode == kResultResync) {
      if (restartsReceipt) restart();
      continue;
    }
    // The user asked to terminate in the status-test box: no second question.
    if (ResultCode == kResultAbandoned) FinalFailure(block, operationName, failure.code);

    const uint16_t language = component_.WorkstationLanguage(0);
    const std::string caption = component_.LoadMessage(msg::kConfirmation.number, msg::kConfirmation.text, 0);
    std::string body = ResultCode == kResultOutOfPaper
                           ? component_.LoadMessage(msg::kOutOfPaper.number, msg::kOutOfPaper.text, 0)
                           : component_.LoadMessage(failure.message,
                                                    ("/L/BError: " + std::string(failure.text) + " Retry?").c_str(), 0);
    body += "/n/n/S/GError description: " + ResultDescription + "/nResult code: " + std::to_string(ResultCode) +
            "/nOperation Code: " + operationName;
    if (body.size() > kDialogBodyMax) body.resize(kDialogBodyMax);
    const int32_t answer =
        component_.DialogBox(&block, caption, language, body, language, 0, kButtonsYesNo, 0, 0);
    if (answer != kAnswerYes) FinalFailure(block, operationName, failure.code);
    if (restartsReceipt) restart();
  }
}

void CDriverCommands::FinalFailure(__QEL_ERROR_INFO& block, const std::string& operationName, uint32_t errorCode) {
  const std::string message = Format("\nMethod name: %s ResultCode: %d", operationName.c_str(),
                                     static_cast<int>(ResultCode)) +
                              "\nError string: " + ResultDescription + "\nResult code: " +
                              std::to_string(ResultCode);
  component_.WriteLog(message);
  SetFailure(block, fiscal_err::kCommandFailed.code, kClassModule, message);
  throw ErrorCode{errorCode};
}

void CDriverCommands::OutcomeUnknown(__QEL_ERROR_INFO& block, const std::string& operationName) {
  const FiscalError& failure = fiscal_err::kOutcomeUnknown;
  const std::string message = FillPlaceholders(component_.LoadMessage(failure.message, failure.text),
                                               {operationName, std::to_string(ResultCode), ResultDescription});
  component_.WriteLog(message);
  SetFailure(block, failure.code, kClassModule, message);
  throw ErrorCode{failure.code};
}

void QEL_CALL CDriverCommands::DispatchEntry(void* target) {
  if (!target) return;
  try {
    if (const std::shared_ptr<DriverChannel> channel = DriverChannel::Find(target)) channel->Dispatch();
  } catch (...) {
    // Nothing reaches the host.
  }
}

void DriverChannel::Dispatch() {
  std::shared_ptr<SentCommand> command;
  {
    platform::CriticalSectionGuard guard(CommandLock);
    if (!pending || pending->number < 0 || pending->number >= kNoCommand) return;
    command = std::move(pending);
  }
  // The host's window is the main window while the command runs; restored
  // and the dispatch mark cleared on every way out.
  struct Scope {
    DriverChannel& channel;
    uintptr_t previousWindow;
    Scope(DriverChannel& c, uint32_t window) : channel(c), previousWindow(platform::ApplicationMainWindow()) {
      platform::SetApplicationMainWindow(window);
      channel.RunLock.DispatchBegin();
    }
    ~Scope() {
      channel.RunLock.DispatchEnd();
      platform::SetApplicationMainWindow(previousWindow);
    }
  };
  auto fail = [&](int32_t code, const std::string& text) {
    command->ResultCode = code;
    command->ResultDescription = text;
  };
  try {
    Scope scope(*this, command->hostWindow);
    try {
      Run(*this, *command).Execute(command->number);
    } catch (const CommandAbandoned&) {
      fail(kResultAbandoned, kAbandonedText);
    } catch (const NoDriverObject&) {
      fail(kResultNoDriver, kNoDriverText);
    } catch (const std::exception& e) {
      fail(kResultDispatchFailed, std::string("driver command failed: ") + e.what());
    } catch (...) {
      fail(kResultDispatchFailed, "driver command failed");
    }
  } catch (...) {
    fail(kResultDispatchFailed, "driver command failed");
  }
  platform::CriticalSectionGuard guard(CommandLock);
  if (command->serial != serial) return;  // given up: the values go nowhere
  finished = std::move(command);
  CommandDone->Set();
}

}  // namespace qel
