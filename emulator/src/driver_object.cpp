/*
 * Puts COM interfaces in front of the emulated printers. Property calls work on the object's own
 * props_, while method calls go through MethodWith, which hands the work to Emulator::Run for the
 * device bound at enabling. Printer methods get props_ by reference, so they take their inputs
 * from it and can leave their outputs there. A client therefore sets the device number, enables
 * the device, sets the inputs, calls a method and then reads the code and the output properties.
 * An S_OK says that the call was delivered; whether the printer accepted it is told by the result
 * code.
 */
#include "driver_object.h"

#include "emulator.h"
#include "qel/platform/com.h"

namespace qel::emulator {

// Atomic because objects may be made and released on different threads.
std::atomic<long> g_liveObjects{0};

namespace {
// Text is kept in props_ as Windows-1251 bytes; this converts on the way in and GetText on the way
// out.
std::string Text(BSTR value) { return platform::BstrToCp1251(value); }
}  // namespace

DriverObject::DriverObject() {
  ++g_liveObjects;
  SetResult(kOk);
}

DriverObject::~DriverObject() { --g_liveObjects; }

// ---- IUnknown, IDispatch

HRESULT QEL_CALL DriverObject::QueryInterface(REFIID riid, void** object) {
  // Without a place to put the answer there is nothing to clear, so this is checked before the
  // interface id is looked at.
  if (!object) return E_POINTER;
  // IUnknown and IDispatch are both answered through the IFprnM45 base. COM clients compare
  // IUnknown pointers to tell whether two interfaces belong to one object, so that pointer must be
  // the same on each request.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IFprnM45) {
    *object = static_cast<IFprnM45*>(this);
  } else if (riid == IID_IQelFprnExtension) {
    *object = static_cast<IQelFprnExtension*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The returned pointer carries a reference of its own, which the caller gives back with
  // Release(). The refused case above returns before this and adds none.
  AddRef();
  return S_OK;
}

ULONG QEL_CALL DriverObject::AddRef() { return ++refs_; }

ULONG QEL_CALL DriverObject::Release() {
  // The count is copied to a local because refs_ is gone once the object is deleted. The atomic
  // decrement lets just one thread see 0, so the object is deleted once.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT QEL_CALL DriverObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  // A count of 0 tells a client that there is no type information to ask for.
  return S_OK;
}

HRESULT QEL_CALL DriverObject::GetTypeInfo(UINT, LCID, DispTypeInfo** typeInfo) {
  if (typeInfo) *typeInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT QEL_CALL DriverObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT QEL_CALL DriverObject::Invoke(DISPID, REFIID, LCID, WORD, DispParams*, DispVariant*, DispException*, UINT*) {
  return E_NOTIMPL;
}

// ---- helpers

void DriverObject::SetResult(int code) {
  // Code and description are set together so that they match. The text is made in the language set
  // at this moment, and a later change of language does not translate one already stored.
  props_.resultCode = code;
  props_.resultDescription = ResultDescription(code, Emulator::Instance().settings().language);
}

// Runs one piece of work on the bound printer and stores its code, both in props_ and in *result.
// The result pointer may be null, as the extension methods pass it; the code is then found in
// ResultCode.
HRESULT DriverObject::MethodWith(const char* name, LONG* result, const std::function<int(Printer&)>& work) {
  // Held until the work is done and its code stored, so property calls from other threads wait for
  // a running method. The mutex is not recursive: work passed in here must use props_ directly and
  // never call Get, Put or a method of this object.
  std::lock_guard<std::mutex> lock(mutex_);
  // The device is the one bound at enabling, not the current device number. After enabling with
  // number 1 and then setting number 2, methods still go to printer 1 until the object is enabled
  // again. While disabled, the work is not run and the code is kNotEnabled.
  const int code = props_.deviceEnabled ? Emulator::Instance().Run(name, props_.boundDevice, work) : kNotEnabled;
  SetResult(code);
  if (result) *result = code;
  return S_OK;
}

// Adapts Printer methods that take just the properties; those needing more arguments pass their
// own lambda to MethodWith.
HRESULT DriverObject::Method(const char* name, LONG* result, int (Printer::*work)(DriverProperties&)) {
  return MethodWith(name, result, [this, work](Printer& printer) { return (printer.*work)(props_); });
}

template <typename T, typename V>
HRESULT DriverObject::Get(T* out, const V& value) {
  // Reading a property leaves the stored result code alone, so a client can read outputs and the
  // code in either order.
  if (!out) return E_POINTER;
  // The value comes in by reference, so a field of props_ is read only here, with the lock held.
  // Taking it by value would copy it before the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  *out = static_cast<T>(value);
  return S_OK;
}

// The string is a new allocation that the caller must free, as usual for a BSTR returned through
// COM. A null from the conversion is reported as out of memory.
HRESULT DriverObject::GetText(BSTR* out, const std::string& value) {
  if (!out) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *out = platform::BstrFromCp1251(value);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A property write is accepted and answers success, like the driver does.
template <typename F>
HRESULT DriverObject::Put(F&& assign) {
  std::lock_guard<std::mutex> lock(mutex_);
  assign();
  // This overwrites the code of the last method, so a client has to read ResultCode before it sets
  // the next property.
  SetResult(kOk);
  return S_OK;
}

// ---- properties

HRESULT QEL_CALL DriverObject::get_ResultCode(LONG* value) { return Get(value, props_.resultCode); }
HRESULT QEL_CALL DriverObject::get_ResultDescription(BSTR* value) { return GetText(value, props_.resultDescription); }
HRESULT QEL_CALL DriverObject::put_Slot14(LONG value) { return Put([&] { props_.slot14 = value; }); }
// Takes any number; the range is checked when the device is enabled, and an existing binding does
// not change.
HRESULT QEL_CALL DriverObject::put_DeviceNumber(LONG value) { return Put([&] { props_.deviceNumber = value; }); }
HRESULT QEL_CALL DriverObject::get_Mode(LONG* value) { return Get(value, props_.mode); }
// Changes the property alone. The printer sees the new value when a later method hands it props_.
HRESULT QEL_CALL DriverObject::put_Mode(LONG value) { return Put([&] { props_.mode = value; }); }
HRESULT QEL_CALL DriverObject::get_Caption(BSTR* value) { return GetText(value, props_.caption); }
HRESULT QEL_CALL DriverObject::put_Caption(BSTR value) { return Put([&] { props_.caption = Text(value); }); }
HRESULT QEL_CALL DriverObject::get_Day(LONG* value) { return Get(value, props_.day); }
HRESULT QEL_CALL DriverObject::get_Month(LONG* value) { return Get(value, props_.month); }
HRESULT QEL_CALL DriverObject::get_Year(LONG* value) { return Get(value, props_.year); }
HRESULT QEL_CALL DriverObject::get_Hour(LONG* value) { return Get(value, props_.hour); }
HRESULT QEL_CALL DriverObject::get_Minute(LONG* value) { return Get(value, props_.minute); }
HRESULT QEL_CALL DriverObject::get_Second(LONG* value) { return Get(value, props_.second); }
HRESULT QEL_CALL DriverObject::put_Password(BSTR value) { return Put([&] { props_.password = Text(value); }); }
HRESULT QEL_CALL DriverObject::get_Summ(double* value) { return Get(value, props_.summ); }
HRESULT QEL_CALL DriverObject::put_Summ(double value) { return Put([&] { props_.summ = value; }); }
HRESULT QEL_CALL DriverObject::put_Name(BSTR value) { return Put([&] { props_.name = Text(value); }); }
HRESULT QEL_CALL DriverObject::put_Price(double value) { return Put([&] { props_.price = value; }); }
HRESULT QEL_CALL DriverObject::put_Quantity(double value) { return Put([&] { props_.quantity = value; }); }
HRESULT QEL_CALL DriverObject::put_Department(LONG value) { return Put([&] { props_.department = value; }); }
HRESULT QEL_CALL DriverObject::put_Slot65(LONG value) { return Put([&] { props_.slot65 = value; }); }
HRESULT QEL_CALL DriverObject::get_SerialNumber(BSTR* value) { return GetText(value, props_.serialNumber); }
HRESULT QEL_CALL DriverObject::get_CheckState(LONG* value) { return Get(value, props_.checkState); }
HRESULT QEL_CALL DriverObject::get_PointPosition(LONG* value) { return Get(value, props_.pointPosition); }
HRESULT QEL_CALL DriverObject::put_ReportType(LONG value) { return Put([&] { props_.reportType = value; }); }
HRESULT QEL_CALL DriverObject::get_ECRError(LONG* value) { return Get(value, props_.ecrError); }
HRESULT QEL_CALL DriverObject::get_ECRErrorDescription(BSTR* value) {
  return GetText(value, props_.ecrErrorDescription);
}
HRESULT QEL_CALL DriverObject::put_Slot88(double value) { return Put([&] { props_.slot88 = value; }); }
HRESULT QEL_CALL DriverObject::put_CaptionPurpose(LONG value) { return Put([&] { props_.captionPurpose = value; }); }
HRESULT QEL_CALL DriverObject::put_Slot94(LONG value) { return Put([&] { props_.slot94 = value; }); }
HRESULT QEL_CALL DriverObject::get_MachineNumber(BSTR* value) { return GetText(value, props_.machineNumber); }
HRESULT QEL_CALL DriverObject::get_INN(BSTR* value) { return GetText(value, props_.inn); }
HRESULT QEL_CALL DriverObject::put_Slot155(LONG value) { return Put([&] { props_.slot155 = value; }); }
HRESULT QEL_CALL DriverObject::get_AdvancedMode(LONG* value) { return Get(value, props_.advancedMode); }
HRESULT QEL_CALL DriverObject::get_UDescription(BSTR* value) { return GetText(value, props_.uDescription); }
HRESULT QEL_CALL DriverObject::put_Slot178(LONG value) { return Put([&] { props_.slot178 = value; }); }
HRESULT QEL_CALL DriverObject::get_SessionOpened(VARIANT_BOOL* value) {
  // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than cast.
  return Get(value, props_.sessionOpened ? VARIANT_TRUE : VARIANT_FALSE);
}
HRESULT QEL_CALL DriverObject::get_Count(LONG* value) { return Get(value, props_.count); }
HRESULT QEL_CALL DriverObject::put_Slot289(LONG value) { return Put([&] { props_.slot289 = value; }); }
HRESULT QEL_CALL DriverObject::put_RegisterNumber(LONG value) { return Put([&] { props_.registerNumber = value; }); }
HRESULT QEL_CALL DriverObject::get_DocNumber(LONG* value) { return Get(value, props_.docNumber); }
HRESULT QEL_CALL DriverObject::put_Slot374(LONG value) { return Put([&] { props_.slot374 = value; }); }
HRESULT QEL_CALL DriverObject::get_MaxCaptionLength(LONG* value) {
  // Comes from the emulator's settings and not from props_, so it can be read before a device is
  // enabled.
  return Get(value, Emulator::Instance().settings().maxCaptionLength);
}
HRESULT QEL_CALL DriverObject::put_Slot377(LONG value) { return Put([&] { props_.slot377 = value; }); }
HRESULT QEL_CALL DriverObject::put_Slot407(LONG value) { return Put([&] { props_.slot407 = value; }); }

// Enabling opens the port to the device the number selects; it is a call on
// the printer like a method, so it can fail and can lose its answer.
HRESULT QEL_CALL DriverObject::put_DeviceEnabled(LONG value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stays kOk when a disabled object is disabled again: neither branch runs, and the printer is
  // not called.
  int code = kOk;
  if (value != 0) {
    // A bad number is refused before the printer is called, and an earlier binding stays in force.
    if (props_.deviceNumber < kMinDevice || props_.deviceNumber > kMaxDevice) {
      code = kBadParameter;
    } else {
      const int device = props_.deviceNumber;
      // The binding is changed inside the work, so the object stays as it was if Run fails without
      // running it. If the work runs but its answer is lost, the client sees an error although the
      // device is enabled.
      code = Emulator::Instance().Run("DeviceEnabled", device, [this, device](Printer&) {
        props_.deviceEnabled = true;
        props_.boundDevice = device;
        return static_cast<int>(kOk);
      });
    }
  } else if (props_.deviceEnabled) {
    // Goes to the bound device because the device number may have been changed since enabling.
    code = Emulator::Instance().Run("DeviceEnabled", props_.boundDevice, [this](Printer&) {
      props_.deviceEnabled = false;
      return static_cast<int>(kOk);
    });
  }
  // There is no result argument here, so ResultCode is the client's one way to learn that enabling
  // failed.
  SetResult(code);
  return S_OK;
}

// ---- methods

HRESULT QEL_CALL DriverObject::ShowProperties(LONG* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set without going through MethodWith, so the answer is the same whether or not a device is
  // enabled, and no printer is called.
  SetResult(kNotSupported);  // the emulator has no settings dialog
  if (result) *result = kNotSupported;
  return S_OK;
}

HRESULT QEL_CALL DriverObject::PrintString(LONG* r) { return Method("PrintString", r, &Printer::PrintString); }
HRESULT QEL_CALL DriverObject::SetMode(LONG* r) { return Method("SetMode", r, &Printer::SetMode); }
HRESULT QEL_CALL DriverObject::GetStatus(LONG* r) { return Method("GetStatus", r, &Printer::GetStatus); }
HRESULT QEL_CALL DriverObject::CashIncome(LONG* r) { return Method("CashIncome", r, &Printer::CashIncome); }
HRESULT QEL_CALL DriverObject::CashOutcome(LONG* r) { return Method("CashOutcome", r, &Printer::CashOutcome); }
HRESULT QEL_CALL DriverObject::Registration(LONG* r) {
  // Sales, returns and annulments share Printer::Register and differ in the kind passed as its
  // last argument.
  return MethodWith("Registration", r, [this](Printer& p) { return p.Register(props_, kSale); });
}
HRESULT QEL_CALL DriverObject::CloseCheck(LONG* r) { return Method("CloseCheck", r, &Printer::CloseCheck); }
HRESULT QEL_CALL DriverObject::Return(LONG* r) {
  return MethodWith("Return", r, [this](Printer& p) { return p.Register(props_, kReturn); });
}
HRESULT QEL_CALL DriverObject::Annulate(LONG* r) {
  return MethodWith("Annulate", r, [this](Printer& p) { return p.Register(props_, kAnnulment); });
}
HRESULT QEL_CALL DriverObject::CancelCheck(LONG* r) { return Method("CancelCheck", r, &Printer::CancelCheck); }
HRESULT QEL_CALL DriverObject::Report(LONG* r) { return Method("Report", r, &Printer::Report); }
HRESULT QEL_CALL DriverObject::SetValue(LONG* r) { return Method("SetValue", r, &Printer::SetValue); }
HRESULT QEL_CALL DriverObject::SetCaption(LONG* r) { return Method("SetCaption", r, &Printer::SetCaption); }
HRESULT QEL_CALL DriverObject::GetCaption(LONG* r) { return Method("GetCaption", r, &Printer::GetCaption); }
HRESULT QEL_CALL DriverObject::PrintHeader(LONG* r) { return Method("PrintHeader", r, &Printer::PrintHeader); }
HRESULT QEL_CALL DriverObject::PrintFooter(LONG* r) { return Method("PrintFooter", r, &Printer::PrintFooter); }
HRESULT QEL_CALL DriverObject::SummDiscount(LONG* r) {
  // The flag picks the direction: true for a discount, false for the charge below.
  return MethodWith("SummDiscount", r, [this](Printer& p) { return p.Adjust(props_, true); });
}
HRESULT QEL_CALL DriverObject::SummCharge(LONG* r) {
  return MethodWith("SummCharge", r, [this](Printer& p) { return p.Adjust(props_, false); });
}
HRESULT QEL_CALL DriverObject::GetDeviceMetrics(LONG* r) {
  return Method("GetDeviceMetrics", r, &Printer::GetDeviceMetrics);
}
HRESULT QEL_CALL DriverObject::OpenCheck(LONG* r) { return Method("OpenCheck", r, &Printer::OpenCheck); }
HRESULT QEL_CALL DriverObject::OpenSession(LONG* r) { return Method("OpenSession", r, &Printer::OpenSession); }
HRESULT QEL_CALL DriverObject::Payment(LONG* r) { return Method("Payment", r, &Printer::Payment); }
HRESULT QEL_CALL DriverObject::GetRegister(LONG* r) { return Method("GetRegister", r, &Printer::GetRegister); }

// ---- extension

HRESULT QEL_CALL DriverObject::ReadTable(LONG table, LONG row, LONG field, LONG* intValue, BSTR* textValue) {
  // Both outputs are required. They are cleared next, so that they hold a defined value even if
  // the printer is never reached.
  if (!intValue || !textValue) return E_POINTER;
  *intValue = 0;
  *textValue = nullptr;
  int64_t number = 0;
  std::string text;
  // The HRESULT is dropped because MethodWith gives S_OK whatever the printer answers. A client
  // must read ResultCode to tell a failed read from a field that holds 0 or no text.
  MethodWith("ReadTable", nullptr,
             [&](Printer& p) { return p.ReadTable(table, row, field, &number, &text); });
  *intValue = static_cast<LONG>(number);
  *textValue = platform::BstrFromCp1251(text);
  return S_OK;
}

HRESULT QEL_CALL DriverObject::WriteTable(LONG table, LONG row, LONG field, LONG intValue, BSTR textValue) {
  // Converted before the lock is taken, as it does not touch props_.
  const std::string text = Text(textValue);
  return MethodWith("WriteTable", nullptr,
                    [&](Printer& p) { return p.WriteTable(table, row, field, intValue, text); });
}

HRESULT QEL_CALL DriverObject::SetDateTime(double oleDateTime) {
  return MethodWith("SetDateTime", nullptr, [&](Printer& p) { return p.SetDateTime(oleDateTime); });
}

HRESULT QEL_CALL DriverObject::GetDateTime(double* oleDateTime) {
  // A null pointer is refused before any printer call, since the work writes straight through it.
  if (!oleDateTime) return E_POINTER;
  *oleDateTime = 0.0;
  // The time is the printer's own, from Now(). With no device enabled the work does not run and
  // the 0.0 set above remains.
  return MethodWith("GetDateTime", nullptr, [&](Printer& p) {
    *oleDateTime = p.Now();
    return static_cast<int>(kOk);
  });
}

}  // namespace qel::emulator
