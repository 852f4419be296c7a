// The calls each driver command makes on the driver, with their status
// tests, result records and trace lines: one small body per command.
#include <array>
#include <source_location>

#include "driver_channel.h"
#include "qel/platform/com.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel {

using platform::Format;

namespace {

// Longest box text in characters, with the suffix included.
constexpr size_t kQuestionTextMax = 519;
constexpr const char* kQuestionSuffix = "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
constexpr DWORD kDriverClassContext = 23;  // in-process, handler, local and remote servers

// Any address inside the module: tells COM creation where to look for servers.
const char kModuleAnchor = 0;

// The box names the file, never the build machine's path to it.
const char* BaseName(const char* path) {
  // Returns a pointer into path, not a copy. Both kinds of slash count as separators, and a path
  // without one comes back whole.
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

void AskToGoOn(const char* caption, std::string text) {
  // The suffix is added before the cut, so the limit holds for the whole box text.
  text += kQuestionSuffix;
  if (text.size() > kQuestionTextMax) text.resize(kQuestionTextMax);
  // Yes leaves the command by exception. After No or Cancel this returns, and the caller goes on
  // behind the failed call with whatever values it has.
  switch (platform::AskTaskModal(caption, text.c_str())) {
    case platform::QuestionAnswer::Yes: throw CommandAbandoned{};
    case platform::QuestionAnswer::Cancel: platform::DebugBreakIfAttached(); break;
    case platform::QuestionAnswer::No: break;
  }
}

double EncodeDate(LONG day, LONG month, LONG year) {
  // A date with a day or month out of range, such as the zeros of a clock that was not read,
  // becomes 0.0 instead of going to the encoder.
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0.0;
  platform::DateTimeParts parts;
  parts.year = static_cast<int>(year);
  parts.month = static_cast<int>(month);
  parts.day = static_cast<int>(day);
  return platform::EncodeOleDateTime(parts);
}

double EncodeTime(LONG hour, LONG minute, LONG second) {
  // Only the time fields are set; the date fields keep the defaults of DateTimeParts.
  platform::DateTimeParts parts;
  parts.hour = static_cast<int>(hour);
  parts.minute = static_cast<int>(minute);
  parts.second = static_cast<int>(second);
  return platform::EncodeOleDateTime(parts);
}

// One command's calls on the driver: status tests, records and trace lines.
class Run {
 public:
  using Where = std::source_location;

  // A Run serves one command. Tracing is asked once here, so all the records of a command are
  // either traced or not, even if the setting changes meanwhile.
  Run(DriverChannel& channel, SentCommand& command) : channel_(channel), c_(command), traced_(channel.Tracing()) {}

  // The driver object, or the assertion box when there is none.
  IFprnM45* Driver(Where where = Where::current()) {
    IFprnM45* driver = channel_.DriverObject.Get();
    if (!driver) {
      // Whatever the answer, the command ends: Yes throws CommandAbandoned from the box, and No or
      // Cancel reach the throw below. Callers therefore never get a null pointer.
      Assert("intf != 0", where);
      throw NoDriverObject{};
    }
    return driver;
  }

  void Assert(const char* expression, Where where) {
    AskToGoOn("_ASSERTE: ",
              Format("%s @ %s/%d", expression, BaseName(where.file_name()), static_cast<int>(where.line())));
  }

  // COM status test of a read or a method.
  void Check(HRESULT status, const char* call, Where where = Where::current()) {
    // Success codes other than S_OK pass too. The default argument for where is evaluated at the
    // call, so the box names the calling body's line, not this one.
    if (SUCCEEDED(status)) return;
    const std::string system = platform::SystemErrorText(status);
    const char* file = BaseName(where.file_name());
    const int line = static_cast<int>(where.line());
    // Without a system text, 0x80004005 from GetStatus reads (GetStatus) Error: 80004005
    // (-2147467259). The cast through uint32_t keeps the hexadecimal form at eight digits where
    // long is wider.
    AskToGoOn("HRCHECK: ", system.empty() ? Format("(%s) Error: %lX (%ld) @ %s/%d", call,
                                                   static_cast<unsigned long>(static_cast<uint32_t>(status)),
                                                   static_cast<long>(status), file, line)
                                          : Format("'%s': %s @ %s/%d", call, system.c_str(), file, line));
  }

  // Reads the driver's result into ResultCode/ResultDescription and traces
  // it; returns the code read. Only a failure's description is ever shown,
  // so a success reads it only for a trace line that someone sees.
  LONG Record(const char* label, Where where = Where::current()) {
    // The COM status of a method tells only whether the call was made; whether the device did the
    // work is in ResultCode, so a body calls this right after the method, before another call can
    // replace the result. With several records in one command, the last one stands.
    IFprnM45* driver = Driver(where);
    LONG code = 0;
    const HRESULT status = driver->get_ResultCode(&code);
    Check(status, "get_ResultCode", where);
    // A result that could not be read is no success.
    if (FAILED(status)) code = status;
    // Written only when they change: the operation's thread reads them next.
    AssignIfDifferent(c_.ResultCode, code);
    if (code != 0 || traced_) {
      platform::Bstr description;
      Check(driver->get_ResultDescription(description.Put()), "get_ResultDescription", where);
      c_.ResultDescription = description.ToCp1251();
    } else if (!c_.ResultDescription.empty()) {
      // Clears the text of an earlier failure, so a success never carries it along.
      c_.ResultDescription.clear();
    }
    if (traced_) {
      // With label CloseCheck and code 0 the line starts === FELIX === CloseCheck 0, followed by
      // the description.
      std::string line = "=== FELIX === ";
      line += label;
      line += ' ';
      line += std::to_string(code);
      line += ' ';
      line += c_.ResultDescription;
      channel_.Trace(line);
    }
    return code;
  }

  std::string Text(IFprnM45* driver, HRESULT (QEL_CALL IFprnM45::*get)(BSTR*), const char* name,
                   Where where = Where::current()) {
    // Takes the getter as a member pointer, so one body serves all text properties; name is only
    // for the error box.
    platform::Bstr value;
    Check((driver->*get)(value.Put()), name, where);
    return value.ToCp1251();
  }

  // day, month, year -> PrinterDate; second, minute, hour -> PrinterTime
  void ReadClock(IFprnM45* d) {
    // Both callers run GetStatus before this. The fields start at 0, so if the user chooses to go
    // on after a failed read of day or month, the date becomes 0.0.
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

  // Runs the command's body; a number without one does nothing.
  void Execute(int32_t number);

  // ---- one body per command ----
  void Activate();
  void ShortStatus();
  void CancelCheck();
  void ReadTable();
  void WriteTable();
  void Attributes();
  void Deactivate();
  void CloseSession();
  void OpenSession();
  void CloseReceipt();
  void Sale();
  void CreateDriver();
  void SessionTotals();
  void CashOutcome();
  void CashIncome();
  void PrintString();
  void OperationRegister();
  void Discount();
  void Charge();
  void XReport();
  void ReturnSale();
  void SetDateTime();
  void GetCaption();
  void SetCaption();
  void Payment();
  void SetMode();
  void OpenCheck();
  void Annulate();
  void PrintHeader();
  void PrintFooter();
  // The driver's own settings dialog (not a command).
  void DriverProperties();

 private:
  // Sale, return and annulment lines share their writes.
  void GoodsLine(IFprnM45* d, bool saleSlots) {
    const platform::Bstr name(c_.TextParam);
    // AmountParam is the amount of the whole line, and with a quantity of 1 the driver registers
    // just that: three pieces at 50.00 go as one of 150.00, in the printer's money scale. The
    // statuses of these writes are not looked at; the outcome is judged from the Record after the
    // registering method.
    d->put_Price(c_.AmountParam);
    d->put_Quantity(1.0);
    d->put_Department(c_.settings_.Department());
    if (saleSlots) {
      d->put_Slot374(1);
      d->put_Slot377(0);
    }
    d->put_Name(name.Get());
  }
  // Cash records share their writes, discounts and surcharges theirs.
  IFprnM45* CashRecord() {
    IFprnM45* d = Driver();
    // Only fills in the record and returns the driver; the caller picks the direction by the
    // method it calls, so the sum is positive for cash in and cash out alike.
    d->put_Slot178(0);
    d->put_Summ(c_.AmountParam);
    return d;
  }
  IFprnM45* ReceiptAmount() {
    IFprnM45* d = Driver();
    d->put_Summ(c_.AmountParam);
    // The sale receipt sends 1 here for the position just registered and 0 for the whole receipt.
    d->put_Slot155(c_.IntParam1);
    d->put_Slot178(0);
    return d;
  }
  // The calls the driver leaves to our extension, when it has it.
  platform::ComPtr<IQelFprnExtension> Extension() {
    platform::ComPtr<IQelFprnExtension> extension;
    // Reads the driver pointer directly instead of through Driver(), so a missing driver or
    // extension gives an empty pointer without a box. The table and clock commands then return
    // before their Record and leave the result fields as they came.
    IFprnM45* driver = channel_.DriverObject.Get();
    if (!driver || FAILED(driver->QueryInterface(IID_IQelFprnExtension, extension.PutVoid()))) extension.Reset();
    return extension;
  }

  DriverChannel& channel_;
  SentCommand& c_;
  const bool traced_;  // asked once per command
  LONG r_ = 0;  // method results; the driver's outcome is its ResultCode
};

using CommandBody = void (*)(Run& run);

// The body of each command number; 0, 9 and 24 have none.
constexpr std::array<CommandBody, kNoCommand> kCommandBodies = [] {
  // Entries start as null, and a number not assigned below stays so. Lambdas without captures
  // convert to plain function pointers, which lets the table be built at compile time. A new
  // command needs its line here, or Execute does nothing for it.
  std::array<CommandBody, kNoCommand> bodies{};
  bodies[ocActivate] = [](Run& run) { run.Activate(); };
  bodies[ocGetShortECRStatus] = [](Run& run) { run.ShortStatus(); };
  bodies[ocCancelCheck] = [](Run& run) { run.CancelCheck(); };
  bodies[ocReadTable] = [](Run& run) { run.ReadTable(); };
  bodies[ocWriteTable] = [](Run& run) { run.WriteTable(); };
  bodies[ocGetAttr] = [](Run& run) { run.Attributes(); };
  bodies[ocDeactivate] = [](Run& run) { run.Deactivate(); };
  bodies[ocCloseSession] = [](Run& run) { run.CloseSession(); };
  bodies[ocOpenSession] = [](Run& run) { run.OpenSession(); };
  bodies[ocCloseReceipt] = [](Run& run) { run.CloseReceipt(); };
  bodies[ocSale] = [](Run& run) { run.Sale(); };
  bodies[ocCreateDriver] = [](Run& run) { run.CreateDriver(); };
  bodies[ocGetSessionTotals] = [](Run& run) { run.SessionTotals(); };
  bodies[ocCashOutcome] = [](Run& run) { run.CashOutcome(); };
  bodies[ocCashIncome] = [](Run& run) { run.CashIncome(); };
  bodies[ocPrintString] = [](Run& run) { run.PrintString(); };
  bodies[ocGetOperationRegister] = [](Run& run) { run.OperationRegister(); };
  bodies[ocDiscount] = [](Run& run) { run.Discount(); };
  bodies[ocCharge] = [](Run& run) { run.Charge(); };
  bodies[ocPrintXReport] = [](Run& run) { run.XReport(); };
  bodies[ocReturnSale] = [](Run& run) { run.ReturnSale(); };
  bodies[ocSetDateTime] = [](Run& run) { run.SetDateTime(); };
  bodies[ocGetCaption] = [](Run& run) { run.GetCaption(); };
  bodies[ocSetCaption] = [](Run& run) { run.SetCaption(); };
  bodies[ocPayment] = [](Run& run) { run.Payment(); };
  bodies[ocSetMode] = [](Run& run) { run.SetMode(); };
  bodies[ocOpenCheck] = [](Run& run) { run.OpenCheck(); };
  bodies[ocAnnulate] = [](Run& run) { run.Annulate(); };
  bodies[ocPrintHeader] = [](Run& run) { run.PrintHeader(); };
  bodies[ocPrintFooter] = [](Run& run) { run.PrintFooter(); };
  return bodies;
}();

void Run::Execute(int32_t number) {
  // Tested while the number is still signed: a negative one would turn into a huge index after the
  // cast below.
  if (number < 0 || number >= kNoCommand) return;
  if (const CommandBody body = kCommandBodies[static_cast<size_t>(number)]) body(*this);
}

void Run::Activate() {
  IFprnM45* d = Driver();
  // The device is chosen before it is enabled, so that the enabling applies to the configured one.
  d->put_DeviceNumber(c_.settings_.AtolDeviceNumber());
  d->put_DeviceEnabled(1);
  Record("DeviceEnabled");
  Check(d->GetStatus(&r_), "GetStatus");
  Record("GetStatus");
  LONG checkState = 0;
  Check(d->get_CheckState(&checkState), "get_CheckState");
  // A receipt still open from earlier is cancelled, so work starts with none open. Neither this
  // call nor SetValue is recorded: the command's result remains that of GetStatus.
  if (checkState != 0) Check(d->CancelCheck(&r_), "CancelCheck");
  d->put_Slot94(39);
  d->put_Slot88(0.0);
  Check(d->SetValue(&r_), "SetValue");
}

void Run::ShortStatus() {
  IFprnM45* d = Driver();
  // Comes before the property reads below, which pick up the state it fetched.
  Check(d->GetStatus(&r_), "GetStatus");
  Record("GetStatus");
  LONG value = 0;
  Check(d->get_PointPosition(&value), "get_PointPosition");
  // The decimal point position from which ReadMoneyScale gets the factor for amounts.
  c_.PointPosition = static_cast<int16_t>(value);
  Check(d->get_Mode(&value), "get_Mode");
  // The integer parameters are outputs here: mode, advanced mode, receipt state and session flag,
  // in that order. Values a caller left in them are overwritten.
  c_.IntParam1 = value;
  Check(d->get_AdvancedMode(&value), "get_AdvancedMode");
  c_.IntParam2 = value;
  Check(d->get_CheckState(&value), "get_CheckState");
  c_.IntParam3 = value;
  ReadClock(d);
  VARIANT_BOOL opened = VARIANT_FALSE;
  Check(d->get_SessionOpened(&opened), "get_SessionOpened");
  // COM's true is -1; it is turned into 1, so callers can compare with 1 or 0.
  c_.IntParam4 = opened != VARIANT_FALSE ? 1 : 0;
  Check(d->get_ECRError(&value), "get_ECRError");
  c_.ECRError = value;
  c_.TextParam = Text(d, &IFprnM45::get_ECRErrorDescription, "get_ECRErrorDescription");
}

void Run::CancelCheck() {
  IFprnM45* d = Driver();
  // Does not ask first whether a receipt is open; the driver's answer goes into the result as it
  // is.
  Check(d->CancelCheck(&r_), "CancelCheck");
  Record("CancelCheck");
}

void Run::ReadTable() {
  const auto extension = Extension();
  if (!extension) return;
  LONG value = 0;
  platform::Bstr text;
  // IntParam1 goes in as the first argument and comes out as the value read, so the same
  // SentCommand can't be used for a second read without setting it again.
  Check(extension->ReadTable(c_.IntParam1, c_.IntParam2, c_.IntParam3, &value, text.Put()), "ReadTable");
  c_.IntParam1 = value;
  c_.TextParam = text.ToCp1251();
  Record("ReadTable");
}

void Run::WriteTable() {
  const auto extension = Extension();
  if (!extension) return;
  const platform::Bstr text(c_.TextParam);
  // The number in IntParam4 and the text in TextParam are both passed; this code does not choose
  // between them.
  Check(extension->WriteTable(c_.IntParam1, c_.IntParam2, c_.IntParam3, c_.IntParam4, text.Get()), "WriteTable");
  Record("WriteTable");
}

void Run::Attributes() {
  IFprnM45* d = Driver();
  // Cleared first, so that a repeated command doesn't append to the earlier list. The entries are
  // found by position: serial number, machine number, description, INN. The replacements of
  // entries 1 and 2 below rely on the order of these push_back calls.
  c_.Attributes.clear();
  Check(d->GetStatus(&r_), "GetStatus");
  Record("GetStatus");
  c_.Attributes.push_back(Text(d, &IFprnM45::get_SerialNumber, "get_SerialNumber"));
  c_.Attributes.push_back(Text(d, &IFprnM45::get_MachineNumber, "get_MachineNumber"));
  c_.Attributes.push_back(Text(d, &IFprnM45::get_UDescription, "get_UDescription"));
  c_.Attributes.push_back(Text(d, &IFprnM45::get_INN, "get_INN"));
  ReadClock(d);
  d->put_RegisterNumber(1);
  d->put_Slot289(1);
  d->put_Slot65(0);
  d->put_Slot407(0);
  Check(d->GetRegister(&r_), "GetRegister");
  Record("GetRegister");
  // The register read and the device metrics refresh the machine number
  // and the description: the later reads are the ones kept.
  c_.Attributes[1] = Text(d, &IFprnM45::get_MachineNumber, "get_MachineNumber");
  Check(d->GetDeviceMetrics(&r_), "GetDeviceMetrics");
  Record("GetDeviceMetrics");
  c_.Attributes[2] = Text(d, &IFprnM45::get_UDescription, "get_UDescription");
}

void Run::DriverProperties() {
  IFprnM45* d = Driver();
  Check(d->ShowProperties(&r_), "ShowProperties");
  Record("ShowProperties");
}

void Run::Deactivate() {
  IFprnM45* d = Driver();
  // Enabling and disabling are property writes, not methods, so there is no method status to check
  // and the outcome is taken from Record alone.
  d->put_DeviceEnabled(0);
  Record("DeviceEnabled = FALSE");
}

void Run::CloseSession() {
  IFprnM45* d = Driver();
  const platform::Bstr password(c_.settings_.SAPassword());
  // The password is set before SetMode uses it, and the mode before the report is asked for.
  // Record runs twice, so the result the command ends with is that of Report.
  d->put_Password(password.Get());
  d->put_Mode(3);
  Check(d->SetMode(&r_), "SetMode");
  Record("SetMode ( 3 )");
  d->put_ReportType(1);
  Check(d->Report(&r_), "Report");
  Record("Report ( 1 )");
}

void Run::OpenSession() {
  IFprnM45* d = Driver();
  const platform::Bstr adminPassword(c_.settings_.SAPassword());
  // Bstr is built from code page 1251 text throughout these bodies, so the UTF-8 literal is
  // converted first.
  const platform::Bstr caption(platform::Utf8ToCp1251("Открытие смены"));
  d->put_Password(adminPassword.Get());
  d->put_Slot178(0);
  d->put_Caption(caption.Get());
  Check(d->OpenSession(&r_), "OpenSession");
  // A failed opening stays the command's result: the mode set after it
  // would otherwise answer for it.
  if (Record("OpenSession") != 0) return;
  // The opening ran under SAPassword; this changes to Password and leaves the printer in mode 1.
  const platform::Bstr password(c_.settings_.Password());
  d->put_Password(password.Get());
  d->put_Mode(1);
  Check(d->SetMode(&r_), "SetMode");
  Record("SetMode ( 1 )");
}

void Run::CloseReceipt() {
  IFprnM45* d = Driver();
  Check(d->CloseCheck(&r_), "CloseCheck");
  Record("CloseCheck");
}

void Run::Sale() {
  IFprnM45* d = Driver();
  // The true argument sets the two extra slots, which returns and annulments leave alone.
  GoodsLine(d, true);
  Check(d->Registration(&r_), "Registration");
  Record("Registration");
}

void Run::CreateDriver() {
  platform::ComPtr<IFprnM45>& driverObject = channel_.DriverObject;
  // The old object is released before a new one is asked for, so a failed creation leaves no
  // driver at all instead of a stale one.
  driverObject.Reset();
  platform::ComPtr<IUnknown> unknown;
  // A factory set on the channel takes precedence over COM creation. Either way only IUnknown is
  // asked for at first; the driver's own interface is queried after RunObject.
  const HRESULT status = channel_.CreateDriverObject
                             ? channel_.CreateDriverObject(unknown.Put())
                             : platform::CreateInstance(CLSID_FprnM45, nullptr, kDriverClassContext, IID_IUnknown,
                                                        unknown.PutVoid(), &kModuleAnchor);
  // A success status with a null pointer counts as a failure as well, and ends in the assertion
  // below.
  if (SUCCEEDED(status) && unknown) {
    platform::RunObject(unknown.Get());
    if (FAILED(unknown->QueryInterface(IID_IFprnM45, driverObject.PutVoid()))) driverObject.Reset();
  }
  unknown.Reset();
  if (!driverObject) {
    // Assert is called directly, not through Driver(), which would throw NoDriverObject after No
    // or Cancel.
    Assert("intf != 0", Where::current());
    return;  // No or Cancel: nothing more to do without a driver
  }
  driverObject->put_Slot14(1);
}

void Run::SessionTotals() {
  IFprnM45* d = Driver();
  d->put_RegisterNumber(12);
  d->put_Slot407(0);
  Check(d->GetRegister(&r_), "GetRegister");
  Record("GetRegister(12)");
  double sum = 0.0;
  Check(d->get_Summ(&sum), "get_Summ");
  // Replaces the caller's amount. The cash records read it as the drawer's content and set
  // AmountParam to their own sum only afterwards.
  c_.AmountParam = sum;
}

void Run::CashOutcome() {
  IFprnM45* d = CashRecord();
  Check(d->CashOutcome(&r_), "CashOutcome");
  Record("CashOutcome");
}

void Run::CashIncome() {
  IFprnM45* d = CashRecord();
  Check(d->CashIncome(&r_), "CashIncome");
  Record("CashIncome");
}

void Run::PrintString() {
  IFprnM45* d = Driver();
  // TextParam goes out as one caption; this body neither splits nor pads it.
  const platform::Bstr caption(c_.TextParam);
  d->put_Slot374(1);
  d->put_Caption(caption.Get());
  Check(d->PrintString(&r_), "PrintString");
  Record("PrintString");
}

void Run::OperationRegister() {
  IFprnM45* d = Driver();
  // The four integer parameters are inputs up to GetRegister. Afterwards the first two are
  // outputs, the count and the document number, so a caller that wants another register sets them
  // again.
  d->put_RegisterNumber(c_.IntParam1);
  d->put_Slot289(c_.IntParam2);
  d->put_Slot65(c_.IntParam3);
  d->put_Slot407(c_.IntParam4);
  Check(d->GetRegister(&r_), "GetRegister");
  Record("GetRegister");
  LONG value = 0;
  Check(d->get_Count(&value), "get_Count");
  c_.IntParam1 = value;
  Check(d->get_DocNumber(&value), "get_DocNumber");
  c_.IntParam2 = value;
}

void Run::Discount() {
  IFprnM45* d = ReceiptAmount();
  // The amount arrives without a sign: this method, or SummCharge in the next command, decides
  // whether it lowers or raises the total.
  Check(d->SummDiscount(&r_), "SummDiscount");
  Record("SummDiscount");
}

void Run::Charge() {
  IFprnM45* d = ReceiptAmount();
  Check(d->SummCharge(&r_), "SummCharge");
  Record("SummCharge");
}

void Run::XReport() {
  IFprnM45* d = Driver();
  // Sets neither mode nor password, unlike CloseSession, so the report runs in the mode the
  // printer is already in.
  d->put_ReportType(2);
  Check(d->Report(&r_), "Report");
  Record("Report ( 2 )");
}

void Run::ReturnSale() {
  IFprnM45* d = Driver();
  // The same writes as a sale but without its two slots; the method called next makes the line a
  // return.
  GoodsLine(d, false);
  Check(d->Return(&r_), "Return");
  Record("Return");
}

void Run::SetDateTime() {
  const auto extension = Extension();
  if (!extension) return;
  // PrinterTime takes no part: a time of day counts only as the fraction of PrinterDate.
  Check(extension->SetDateTime(c_.PrinterDate), "SetDateTime");
  Record("SetDateTime");
}

void Run::GetCaption() {
  IFprnM45* d = Driver();
  // IntParam1 is the caption's purpose on the way in and its greatest length on the way out. The
  // reads are recorded as well, so the result kept at the end belongs to the caption read.
  d->put_CaptionPurpose(c_.IntParam1);
  Check(d->GetCaption(&r_), "GetCaption");
  Record("GetCaption");
  LONG length = 0;
  Check(d->get_MaxCaptionLength(&length), "get_MaxCaptionLength");
  c_.IntParam1 = length;
  Record("MaxCaptionLength");
  c_.TextParam = Text(d, &IFprnM45::get_Caption, "get_Caption");
  Record("Caption");
}

void Run::SetCaption() {
  IFprnM45* d = Driver();
  const platform::Bstr caption(c_.TextParam);
  d->put_CaptionPurpose(c_.IntParam1);
  // Each property write is recorded separately, which shows in the trace where a caption was
  // turned down. A later Record replaces the code of an earlier one.
  Record("CaptionPurpose");
  d->put_Caption(caption.Get());
  Record("Caption");
  Check(d->SetCaption(&r_), "SetCaption");
  Record("SetCaption");
  LONG length = 0;
  Check(d->get_MaxCaptionLength(&length), "get_MaxCaptionLength");
  c_.IntParam1 = length;
  Record("get_MaxCaptionLength");
}

void Run::Payment() {
  IFprnM45* d = Driver();
  // Sends a single payment; a receipt with several tenders runs the command once for each, after
  // its goods lines and before CloseReceipt.
  d->put_Summ(c_.AmountParam);
  d->put_Slot65(c_.IntParam2);
  Check(d->Payment(&r_), "Payment");
  Record("Payment");
}

void Run::SetMode() {
  IFprnM45* d = Driver();
  // For this command TextParam carries the password and IntParam1 the mode.
  const platform::Bstr password(c_.TextParam);
  d->put_Password(password.Get());
  d->put_Mode(c_.IntParam1);
  Check(d->SetMode(&r_), "SetMode");
  Record("SetMode");
}

void Run::OpenCheck() {
  IFprnM45* d = Driver();
  d->put_Slot178(0);
  d->put_Slot289(c_.IntParam1);
  Check(d->OpenCheck(&r_), "OpenCheck");
  Record("OpenCheck");
}

void Run::Annulate() {
  IFprnM45* d = Driver();
  GoodsLine(d, false);
  // Annulment goes line by line, each with its own amount and name, just like a return.
  Check(d->Annulate(&r_), "Annulate");
  Record("Annulate");
}

void Run::PrintHeader() {
  IFprnM45* d = Driver();
  Check(d->PrintHeader(&r_), "PrintHeader");
  Record("PrintHeader");
}

void Run::PrintFooter() {
  IFprnM45* d = Driver();
  Check(d->PrintFooter(&r_), "PrintFooter");
  Record("PrintFooter");
}

}  // namespace

// The Run lasts until Execute has ended. CommandAbandoned and NoDriverObject are not caught here
// and pass to the caller, with command holding what was recorded up to then.
void MakeCommandCalls(DriverChannel& channel, SentCommand& command) { Run(channel, command).Execute(command.number); }

void MakeDirectCall(DriverChannel& channel, SentCommand& command, DirectCall call) {
  // Direct calls bypass the table of command numbers but write their results into the same kind of
  // SentCommand. Disabling the device shares its body with ocDeactivate, so a change there affects
  // both ways in.
  Run run(channel, command);
  switch (call) {
    case DirectCall::kCreateDriver: run.CreateDriver(); break;
    case DirectCall::kDisableDevice: run.Deactivate(); break;
    case DirectCall::kShowProperties: run.DriverProperties(); break;
  }
}

}  // namespace qel
