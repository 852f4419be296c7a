#pragma once
// A driver that records every call (member name and value) and answers from a
// script: result codes in order, values per member, failing COM statuses.
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qel/fprn.h"
#include "qel/platform/com.h"
#include "qel/platform/sync.h"
#include "qel/platform/text.h"

namespace qel::test {

class ScriptedDriver final : public IFprnM45, public IQelFprnExtension {
 public:
  // ---- script ----
  // Answers of get_ResultCode in order; afterwards DefaultResult.
  void QueueResults(std::initializer_list<LONG> codes) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.insert(results_.end(), codes.begin(), codes.end());
  }
  void SetDefaultResult(LONG code) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultResult_ = code;
  }
  // get_ResultDescription: "no errors" for 0, "error <code>" otherwise, unless set.
  void SetDescription(const std::string& utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    description_ = utf8;
  }
  void SetLong(const std::string& member, LONG value) {
    std::lock_guard<std::mutex> lock(mutex_);
    longs_[member] = value;
  }
  void SetDouble(const std::string& member, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    doubles_[member] = value;
  }
  void SetText(const std::string& member, const std::string& utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_[member] = utf8;
  }
  // Every call of the member answers this COM status.
  void FailCall(const std::string& member, HRESULT status) {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_[member] = status;
  }
  void SetExtension(bool answers) { extension_ = answers; }
  // Calls() stays empty when off: a benchmark keeps no log that its other
  // thread would have to clear.
  void RecordCalls(bool on) { recordCalls_ = on; }
  // Runs on the calling thread at each recorded call, before it answers.
  std::function<void(const std::string& call)> OnCall;

  // ---- what happened ----
  std::vector<std::string> Calls() const {
    // Hands out a copy, so the test can walk through it while other threads add calls.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Forgets only the record; queued results, values and failing statuses stay in force.
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  // Stays 0 until the first recorded call.
  uint64_t LastCallThread() const { return lastThread_.load(); }
  // The count starts at 1 for the test's own hold, so after balanced use by the code under test it
  // is back at 1.
  ULONG References() const { return refs_.load(); }

  // ---- IUnknown ----
  HRESULT QEL_CALL QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown and IDispatch are answered with the IFprnM45 base. COM compares objects by their
    // IUnknown pointer, so it has to be the same one whichever interface is asked.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IFprnM45) {
      *object = static_cast<IFprnM45*>(this);
    } else if (riid == IID_IQelFprnExtension && extension_) {
      *object = static_cast<IQelFprnExtension*>(this);
    } else {
      // The out pointer is already null here, and no reference has been counted.
      return E_NOINTERFACE;
    }
    // Reached only on success: each pointer handed out carries one reference that the caller
    // releases.
    AddRef();
    return S_OK;
  }
  ULONG QEL_CALL AddRef() override { return ++refs_; }
  // Owned by the test: the count only tells whether references leak.
  ULONG QEL_CALL Release() override { return --refs_; }

  // ---- IDispatch (never called) ----
  HRESULT QEL_CALL GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT QEL_CALL GetTypeInfo(UINT, LCID, DispTypeInfo**) override { return E_NOTIMPL; }
  HRESULT QEL_CALL GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT QEL_CALL Invoke(DISPID, REFIID, LCID, WORD, DispParams*, DispVariant*, DispException*, UINT*) override {
    return E_NOTIMPL;
  }

  // ---- IFprnM45 ----
  HRESULT QEL_CALL get_ResultCode(LONG* value) override {
    // Log comes before the lock because it takes the same non-recursive mutex itself. It also
    // means codes that OnCall queues during this read can be answered by this very read.
    const HRESULT status = Log("get_ResultCode");
    std::lock_guard<std::mutex> lock(mutex_);
    // With {5, 0} queued and a default of 7, successive reads give 5, 0, 7, 7. A code is used up
    // even if the read answers a failing status.
    if (!results_.empty()) {
      lastResult_ = results_.front();
      results_.pop_front();
    } else {
      lastResult_ = defaultResult_;
    }
    *value = lastResult_;
    return status;
  }
  // Describes the code that get_ResultCode gave last and does not advance the queue, so the two
  // must be read in that order to match.
  HRESULT QEL_CALL get_ResultDescription(BSTR* value) override {
    const HRESULT status = Log("get_ResultDescription");
    std::string text;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A set description wins over the code; otherwise 0, also the state before the first read,
      // gives "no errors" and 5 gives "error 5".
      text = !description_.empty() ? description_
             : lastResult_ == 0    ? std::string("no errors")
                                   : "error " + std::to_string(lastResult_);
    }
    *value = platform::BstrFromCp1251(platform::Utf8ToCp1251(text));
    return status;
  }
  HRESULT QEL_CALL put_Slot14(LONG value) override { return Write("put_Slot14", std::to_string(value)); }
  HRESULT QEL_CALL put_DeviceNumber(LONG value) override { return Write("put_DeviceNumber", std::to_string(value)); }
  HRESULT QEL_CALL ShowProperties(LONG* result) override { return Method("ShowProperties", result); }
  HRESULT QEL_CALL get_Mode(LONG* value) override { return ReadLong("get_Mode", value); }
  // Does not change what get_Mode answers; that comes from SetLong("get_Mode", ...).
  HRESULT QEL_CALL put_Mode(LONG value) override { return Write("put_Mode", std::to_string(value)); }
  HRESULT QEL_CALL get_Caption(BSTR* value) override { return ReadText("get_Caption", value); }
  // Recorded in UTF-8, so a test compares with plain literals: the caption a-1 appears as
  // "put_Caption(a-1)".
  HRESULT QEL_CALL put_Caption(BSTR value) override { return Write("put_Caption", Utf8(value)); }
  HRESULT QEL_CALL get_Day(LONG* value) override { return ReadLong("get_Day", value); }
  HRESULT QEL_CALL get_Month(LONG* value) override { return ReadLong("get_Month", value); }
  HRESULT QEL_CALL get_Year(LONG* value) override { return ReadLong("get_Year", value); }
  HRESULT QEL_CALL get_Hour(LONG* value) override { return ReadLong("get_Hour", value); }
  HRESULT QEL_CALL get_Minute(LONG* value) override { return ReadLong("get_Minute", value); }
  HRESULT QEL_CALL get_Second(LONG* value) override { return ReadLong("get_Second", value); }
  HRESULT QEL_CALL put_Password(BSTR value) override { return Write("put_Password", Utf8(value)); }
  HRESULT QEL_CALL get_Summ(double* value) override { return ReadDouble("get_Summ", value); }
  HRESULT QEL_CALL put_Summ(double value) override { return Write("put_Summ", Number(value)); }
  HRESULT QEL_CALL put_Name(BSTR value) override { return Write("put_Name", Utf8(value)); }
  HRESULT QEL_CALL put_Price(double value) override { return Write("put_Price", Number(value)); }
  HRESULT QEL_CALL put_Quantity(double value) override { return Write("put_Quantity", Number(value)); }
  HRESULT QEL_CALL put_Department(LONG value) override { return Write("put_Department", std::to_string(value)); }
  HRESULT QEL_CALL put_Slot65(LONG value) override { return Write("put_Slot65", std::to_string(value)); }
  HRESULT QEL_CALL get_SerialNumber(BSTR* value) override { return ReadText("get_SerialNumber", value); }
  HRESULT QEL_CALL get_CheckState(LONG* value) override { return ReadLong("get_CheckState", value); }
  HRESULT QEL_CALL get_PointPosition(LONG* value) override { return ReadLong("get_PointPosition", value); }
  HRESULT QEL_CALL put_DeviceEnabled(LONG value) override { return Write("put_DeviceEnabled", std::to_string(value)); }
  HRESULT QEL_CALL put_ReportType(LONG value) override { return Write("put_ReportType", std::to_string(value)); }
  HRESULT QEL_CALL get_ECRError(LONG* value) override { return ReadLong("get_ECRError", value); }
  HRESULT QEL_CALL get_ECRErrorDescription(BSTR* value) override { return ReadText("get_ECRErrorDescription", value); }
  HRESULT QEL_CALL put_Slot88(double value) override { return Write("put_Slot88", Number(value)); }
  HRESULT QEL_CALL put_CaptionPurpose(LONG value) override { return Write("put_CaptionPurpose", std::to_string(value)); }
  HRESULT QEL_CALL put_Slot94(LONG value) override { return Write("put_Slot94", std::to_string(value)); }
  HRESULT QEL_CALL PrintString(LONG* result) override { return Method("PrintString", result); }
  HRESULT QEL_CALL SetMode(LONG* result) override { return Method("SetMode", result); }
  HRESULT QEL_CALL GetStatus(LONG* result) override { return Method("GetStatus", result); }
  HRESULT QEL_CALL CashIncome(LONG* result) override { return Method("CashIncome", result); }
  HRESULT QEL_CALL CashOutcome(LONG* result) override { return Method("CashOutcome", result); }
  HRESULT QEL_CALL Registration(LONG* result) override { return Method("Registration", result); }
  HRESULT QEL_CALL CloseCheck(LONG* result) override { return Method("CloseCheck", result); }
  HRESULT QEL_CALL Return(LONG* result) override { return Method("Return", result); }
  HRESULT QEL_CALL Annulate(LONG* result) override { return Method("Annulate", result); }
  HRESULT QEL_CALL CancelCheck(LONG* result) override { return Method("CancelCheck", result); }
  HRESULT QEL_CALL Report(LONG* result) override { return Method("Report", result); }
  HRESULT QEL_CALL SetValue(LONG* result) override { return Method("SetValue", result); }
  HRESULT QEL_CALL SetCaption(LONG* result) override { return Method("SetCaption", result); }
  HRESULT QEL_CALL GetCaption(LONG* result) override { return Method("GetCaption", result); }
  HRESULT QEL_CALL get_MachineNumber(BSTR* value) override { return ReadText("get_MachineNumber", value); }
  HRESULT QEL_CALL get_INN(BSTR* value) override { return ReadText("get_INN", value); }
  HRESULT QEL_CALL PrintHeader(LONG* result) override { return Method("PrintHeader", result); }
  HRESULT QEL_CALL PrintFooter(LONG* result) override { return Method("PrintFooter", result); }
  HRESULT QEL_CALL SummDiscount(LONG* result) override { return Method("SummDiscount", result); }
  HRESULT QEL_CALL SummCharge(LONG* result) override { return Method("SummCharge", result); }
  HRESULT QEL_CALL put_Slot155(LONG value) override { return Write("put_Slot155", std::to_string(value)); }
  HRESULT QEL_CALL get_AdvancedMode(LONG* value) override { return ReadLong("get_AdvancedMode", value); }
  HRESULT QEL_CALL get_UDescription(BSTR* value) override { return ReadText("get_UDescription", value); }
  HRESULT QEL_CALL GetDeviceMetrics(LONG* result) override { return Method("GetDeviceMetrics", result); }
  HRESULT QEL_CALL put_Slot178(LONG value) override { return Write("put_Slot178", std::to_string(value)); }
  // Scripted with SetLong, not with a setter of its own.
  HRESULT QEL_CALL get_SessionOpened(VARIANT_BOOL* value) override { return ReadBool("get_SessionOpened", value); }
  HRESULT QEL_CALL get_Count(LONG* value) override { return ReadLong("get_Count", value); }
  HRESULT QEL_CALL put_Slot289(LONG value) override { return Write("put_Slot289", std::to_string(value)); }
  HRESULT QEL_CALL OpenCheck(LONG* result) override { return Method("OpenCheck", result); }
  HRESULT QEL_CALL OpenSession(LONG* result) override { return Method("OpenSession", result); }
  HRESULT QEL_CALL Payment(LONG* result) override { return Method("Payment", result); }
  HRESULT QEL_CALL put_RegisterNumber(LONG value) override { return Write("put_RegisterNumber", std::to_string(value)); }
  HRESULT QEL_CALL GetRegister(LONG* result) override { return Method("GetRegister", result); }
  HRESULT QEL_CALL get_DocNumber(LONG* value) override { return ReadLong("get_DocNumber", value); }
  HRESULT QEL_CALL put_Slot374(LONG value) override { return Write("put_Slot374", std::to_string(value)); }
  HRESULT QEL_CALL get_MaxCaptionLength(LONG* value) override { return ReadLong("get_MaxCaptionLength", value); }
  HRESULT QEL_CALL put_Slot377(LONG value) override { return Write("put_Slot377", std::to_string(value)); }
  HRESULT QEL_CALL put_Slot407(LONG value) override { return Write("put_Slot407", std::to_string(value)); }

  // ---- IQelFprnExtension ----
  HRESULT QEL_CALL ReadTable(LONG table, LONG row, LONG field, LONG* intValue, BSTR* textValue) override {
    const std::string call = "ReadTable";
    // The recorded text carries the cell, as in "ReadTable(2,1,3)", while status and values are
    // looked up under the bare name. All cells therefore give the same answer; OnCall can change
    // it for one cell, because the values are fetched after Log.
    const HRESULT status = Log(call + "(" + std::to_string(table) + "," + std::to_string(row) + "," +
                               std::to_string(field) + ")", call);
    *intValue = LongOf(call);
    *textValue = platform::BstrFromCp1251(platform::Utf8ToCp1251(TextOf(call)));
    return status;
  }
  // Only recorded, for example as "WriteTable(2,1,3,0,abc)"; a later ReadTable does not see it.
  HRESULT QEL_CALL WriteTable(LONG table, LONG row, LONG field, LONG intValue, BSTR textValue) override {
    return Log("WriteTable(" + std::to_string(table) + "," + std::to_string(row) + "," + std::to_string(field) +
                   "," + std::to_string(intValue) + "," + Utf8(textValue) + ")",
               "WriteTable");
  }
  HRESULT QEL_CALL SetDateTime(double oleDateTime) override {
    return Log("SetDateTime(" + Number(oleDateTime) + ")", "SetDateTime");
  }
  HRESULT QEL_CALL GetDateTime(double* oleDateTime) override {
    *oleDateTime = DoubleOf("GetDateTime");
    return Log("GetDateTime");
  }

 private:
  // %g keeps six significant digits and drops trailing zeros: 12.50 is recorded as "12.5" and
  // 1234567.89 as "1.23457e+06". Expected call texts must be written in that form.
  static std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  static std::string Utf8(BSTR value) { return platform::Cp1251ToUtf8(platform::BstrToCp1251(value)); }

  // Records the call and answers the scripted status of the member.
  HRESULT Log(const std::string& call, const std::string& member = {}) {
    lastThread_.store(platform::CurrentThreadId());
    if (recordCalls_) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
    }
    if (OnCall) OnCall(call);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = statuses_.find(member.empty() ? call : member);
    return found == statuses_.end() ? S_OK : found->second;
  }
  HRESULT Write(const char* member, const std::string& value) {
    return Log(std::string(member) + "(" + value + ")", member);
  }
  HRESULT Method(const char* member, LONG* result) {
    *result = 0;
    return Log(member);
  }
  LONG LongOf(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = longs_.find(member);
    return found == longs_.end() ? 0 : found->second;
  }
  double DoubleOf(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = doubles_.find(member);
    return found == doubles_.end() ? 0.0 : found->second;
  }
  std::string TextOf(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = texts_.find(member);
    return found == texts_.end() ? std::string() : found->second;
  }
  HRESULT ReadLong(const char* member, LONG* value) {
    *value = LongOf(member);
    return Log(member);
  }
  HRESULT ReadDouble(const char* member, double* value) {
    *value = DoubleOf(member);
    return Log(member);
  }
  HRESULT ReadText(const char* member, BSTR* value) {
    *value = platform::BstrFromCp1251(platform::Utf8ToCp1251(TextOf(member)));
    return Log(member);
  }
  HRESULT ReadBool(const char* member, VARIANT_BOOL* value) {
    *value = LongOf(member) ? VARIANT_TRUE : VARIANT_FALSE;
    return Log(member);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::deque<LONG> results_;
  LONG defaultResult_ = 0;
  LONG lastResult_ = 0;
  std::string description_;
  std::map<std::string, LONG> longs_;
  std::map<std::string, double> doubles_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, HRESULT> statuses_;
  std::atomic<bool> extension_{false};
  std::atomic<bool> recordCalls_{true};
  std::atomic<ULONG> refs_{1};
  // Written by the thread that calls; its own line, so that whatever follows
  // the driver in memory is not taken from the other thread on every call.
  alignas(64) std::atomic<uint64_t> lastThread_{0};
};

}  // namespace qel::test
