/*
 * Declares the COM object a client holds, with one set of properties per object and the printers
 * shared behind it. Calls named put_ and get_ exchange values with props_, and the others mostly
 * run on a printer through Method or MethodWith, which leave their code in props_ for the client
 * to read. One mutex covers the properties and is held through a whole printer call, so calls on
 * one object run one after another. The object's life is governed by its reference count.
 */
#pragma once
// The driver object: one FprnM45 instance with its own properties, talking to
// the printer its device number selected when it was enabled.
#include <atomic>
#include <functional>
#include <mutex>

#include "printer.h"
#include "qel/fprn.h"

namespace qel::emulator {

// Live objects, for DllCanUnloadNow.
extern std::atomic<long> g_liveObjects;

// Implements two interfaces over one reference count and one set of properties, so a call through
// the extension leaves its code where get_ResultCode on the main interface finds it.
class DriverObject final : public IFprnM45, public IQelFprnExtension {
 public:
  // Starts with the result kOk, no matter whether a device will ever be enabled.
  DriverObject();
  // Reached through Release(), which deletes the object, so instances have to be made with new.
  // The class being final, the destructor need not be virtual for that delete.
  ~DriverObject();
  // Holders share an object by AddRef(); a copy would have a count and a lock unrelated to the
  // pointers already handed out.
  DriverObject(const DriverObject&) = delete;
  DriverObject& operator=(const DriverObject&) = delete;

  // IUnknown
  HRESULT QEL_CALL QueryInterface(REFIID riid, void** object) override;
  ULONG QEL_CALL AddRef() override;
  // Returns the references left; at 0 the object is already gone and must not be used.
  ULONG QEL_CALL Release() override;
  // IDispatch: nothing in this system calls through it.
  HRESULT QEL_CALL GetTypeInfoCount(UINT* count) override;
  // Answers E_NOTIMPL, and sets the output to null when there is one.
  HRESULT QEL_CALL GetTypeInfo(UINT index, LCID lcid, DispTypeInfo** typeInfo) override;
  HRESULT QEL_CALL GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT QEL_CALL Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DispParams* params, DispVariant* result,
                          DispException* exception, UINT* argError) override;

  // IFprnM45
  HRESULT QEL_CALL get_ResultCode(LONG* value) override;
  // The vtable order that clients depend on is fixed by IFprnM45 itself, so the order of these
  // overrides has no effect on them.
  HRESULT QEL_CALL get_ResultDescription(BSTR* value) override;
  HRESULT QEL_CALL put_Slot14(LONG value) override;
  // Takes effect at the next enabling, not at once.
  HRESULT QEL_CALL put_DeviceNumber(LONG value) override;
  // Answers kNotSupported through the result code, with S_OK as the HRESULT.
  HRESULT QEL_CALL ShowProperties(LONG* result) override;
  HRESULT QEL_CALL get_Mode(LONG* value) override;
  HRESULT QEL_CALL put_Mode(LONG value) override;
  HRESULT QEL_CALL get_Caption(BSTR* value) override;
  HRESULT QEL_CALL put_Caption(BSTR value) override;
  HRESULT QEL_CALL get_Day(LONG* value) override;
  HRESULT QEL_CALL get_Month(LONG* value) override;
  HRESULT QEL_CALL get_Year(LONG* value) override;
  HRESULT QEL_CALL get_Hour(LONG* value) override;
  HRESULT QEL_CALL get_Minute(LONG* value) override;
  HRESULT QEL_CALL get_Second(LONG* value) override;
  HRESULT QEL_CALL put_Password(BSTR value) override;
  HRESULT QEL_CALL get_Summ(double* value) override;
  HRESULT QEL_CALL put_Summ(double value) override;
  HRESULT QEL_CALL put_Name(BSTR value) override;
  HRESULT QEL_CALL put_Price(double value) override;
  HRESULT QEL_CALL put_Quantity(double value) override;
  HRESULT QEL_CALL put_Department(LONG value) override;
  HRESULT QEL_CALL put_Slot65(LONG value) override;
  HRESULT QEL_CALL get_SerialNumber(BSTR* value) override;
  HRESULT QEL_CALL get_CheckState(LONG* value) override;
  HRESULT QEL_CALL get_PointPosition(LONG* value) override;
  // Unlike the other put_ calls this one runs on a printer, so it can take as long as a method and
  // can leave an error in ResultCode. Any nonzero value enables.
  HRESULT QEL_CALL put_DeviceEnabled(LONG value) override;
  HRESULT QEL_CALL put_ReportType(LONG value) override;
  HRESULT QEL_CALL get_ECRError(LONG* value) override;
  HRESULT QEL_CALL get_ECRErrorDescription(BSTR* value) override;
  HRESULT QEL_CALL put_Slot88(double value) override;
  HRESULT QEL_CALL put_CaptionPurpose(LONG value) override;
  HRESULT QEL_CALL put_Slot94(LONG value) override;
  // From here on, methods take their inputs from the properties set before the call. The result
  // pointer receives the same code as ResultCode and may be null.
  HRESULT QEL_CALL PrintString(LONG* result) override;
  HRESULT QEL_CALL SetMode(LONG* result) override;
  HRESULT QEL_CALL GetStatus(LONG* result) override;
  HRESULT QEL_CALL CashIncome(LONG* result) override;
  HRESULT QEL_CALL CashOutcome(LONG* result) override;
  HRESULT QEL_CALL Registration(LONG* result) override;
  HRESULT QEL_CALL CloseCheck(LONG* result) override;
  // Shares its work with Registration and Annulate; the same input properties apply to all three.
  HRESULT QEL_CALL Return(LONG* result) override;
  HRESULT QEL_CALL Annulate(LONG* result) override;
  HRESULT QEL_CALL CancelCheck(LONG* result) override;
  HRESULT QEL_CALL Report(LONG* result) override;
  HRESULT QEL_CALL SetValue(LONG* result) override;
  HRESULT QEL_CALL SetCaption(LONG* result) override;
  HRESULT QEL_CALL GetCaption(LONG* result) override;
  HRESULT QEL_CALL get_MachineNumber(BSTR* value) override;
  HRESULT QEL_CALL get_INN(BSTR* value) override;
  HRESULT QEL_CALL PrintHeader(LONG* result) override;
  HRESULT QEL_CALL PrintFooter(LONG* result) override;
  HRESULT QEL_CALL SummDiscount(LONG* result) override;
  HRESULT QEL_CALL SummCharge(LONG* result) override;
  HRESULT QEL_CALL put_Slot155(LONG value) override;
  HRESULT QEL_CALL get_AdvancedMode(LONG* value) override;
  HRESULT QEL_CALL get_UDescription(BSTR* value) override;
  HRESULT QEL_CALL GetDeviceMetrics(LONG* result) override;
  HRESULT QEL_CALL put_Slot178(LONG value) override;
  HRESULT QEL_CALL get_SessionOpened(VARIANT_BOOL* value) override;
  HRESULT QEL_CALL get_Count(LONG* value) override;
  HRESULT QEL_CALL put_Slot289(LONG value) override;
  HRESULT QEL_CALL OpenCheck(LONG* result) override;
  HRESULT QEL_CALL OpenSession(LONG* result) override;
  HRESULT QEL_CALL Payment(LONG* result) override;
  HRESULT QEL_CALL put_RegisterNumber(LONG value) override;
  HRESULT QEL_CALL GetRegister(LONG* result) override;
  HRESULT QEL_CALL get_DocNumber(LONG* value) override;
  HRESULT QEL_CALL put_Slot374(LONG value) override;
  HRESULT QEL_CALL get_MaxCaptionLength(LONG* value) override;
  HRESULT QEL_CALL put_Slot377(LONG value) override;
  HRESULT QEL_CALL put_Slot407(LONG value) override;

  // IQelFprnExtension
  HRESULT QEL_CALL ReadTable(LONG table, LONG row, LONG field, LONG* intValue, BSTR* textValue) override;
  // The extension calls have no result argument, so ResultCode has to be read after each of them.
  HRESULT QEL_CALL WriteTable(LONG table, LONG row, LONG field, LONG intValue, BSTR textValue) override;
  // An OLE date counts days from 30 December 1899 with the time of day as the fraction, so 1.5 is
  // noon on 31 December 1899.
  HRESULT QEL_CALL SetDateTime(double oleDateTime) override;
  HRESULT QEL_CALL GetDateTime(double* oleDateTime) override;

 private:
  // A method on the enabled printer: faults, work, result code.
  HRESULT Method(const char* name, LONG* result, int (Printer::*work)(DriverProperties&));
  // The general form, for work that needs arguments besides the properties. It locks mutex_
  // itself, so the caller must not hold it.
  HRESULT MethodWith(const char* name, LONG* result, const std::function<int(Printer&)>& work);
  // Does not lock: the caller holds mutex_, except in the constructor, where no one else can have
  // the object yet.
  void SetResult(int code);
  // Get, GetText and Put each lock mutex_ on their own and so must not be nested. The templates
  // are defined in the .cpp file, which is enough while they are used there alone.
  template <typename T, typename V>
  HRESULT Get(T* out, const V& value);
  HRESULT GetText(BSTR* out, const std::string& value);
  template <typename F>
  HRESULT Put(F&& assign);

  // Starts at 1: the creator owns the first reference and releases it without a matching AddRef().
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;  // the properties; taken before the emulator's lock
  // Handed by reference to the printer's methods while mutex_ is held; any other use needs the
  // lock as well.
  DriverProperties props_;
};

}  // namespace qel::emulator
