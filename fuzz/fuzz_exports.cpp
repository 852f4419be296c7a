// The module's four exports called the way a careless host might call them:
// request records with any size, version, object ID, mode, phase flags and
// operation ID, creation contexts with missing parts, operation data shorter
// than its record, and error-information records of any size. Components
// are created, activated, used and destroyed in any order, with the printer
// emulator behind them.
//
// What the fuzzer declares always stays inside what it really passes: a
// record or data block is allocated with at least the size declared for it,
// and the arrays a record points to hold as many entries as it counts. Every
// export must return true; a result block the host handed in clean must come
// back consistent.
//
// Input layout (FuzzInput, read from the front):
//   host    byte: bit 7 one service call of the run is refused, the low 6 bits
//           say which (1-based); bit 6 refused with Result 0 instead of false
//   calls   until the input ends, at most kMaxCalls, each: a byte whose low 3
//           bits pick QELInit (0-2), QELPerform (3-5), QELDirectY (6) or
//           QELGetErrorInfo (7), then that call's fields (the Read* functions)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fprnemu/control.h"
#include "fuzz_document.h"
#include "fuzz_host.h"
#include "fuzz_input.h"
#include "qel/operation_records.h"

namespace {

using namespace qel::fuzz;

constexpr int kMaxCalls = 24;
// One more than the module's limit of three components.
constexpr int32_t kObjectIds[4] = {1, 2, 3, 4};

const char* const kPaymentMeans =
    "[PAYMENTMEAN0]\r\nNAME=CASH\r\nTYPE=0\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
    "[PAYMENTMEAN1]\r\nNAME=VISA\r\nTYPE=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=2\r\n";

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_exports: %s\n", what.c_str());
  std::abort();
}

// A block of bytes of its own, allocated with exactly its size.
class Block {
 public:
  Block() = default;
  explicit Block(size_t size) : bytes_(new uint8_t[size > 0 ? size : 1]()), size_(size) {}
  uint8_t* get() const { return bytes_.get(); }
  size_t size() const { return size_; }
  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(bytes_.get());
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// What one call passes as its data: the block, the size it declares (never
// more than the block holds) and everything the block points to.
struct CallData {
  Block block;
  bool null = false;
  uint32_t declared = 0;
  std::vector<Block> arrays;
  std::unique_ptr<FuzzDocument> document;
  void* pointer() { return null ? nullptr : (document ? document->Data() : block.get()); }
};

int32_t ReadObjectId(FuzzInput& in) {
  const uint8_t b = in.Byte();
  if (b < 0xF0) return kObjectIds[b & 3];
  return b == 0xF0 ? -1 : in.I32();
}

// How the data of a call is declared, given the record it carries (full
// bytes). Shape byte: below 0xC0 the record as it is; 0xC0-0xDF a shorter
// declared size (a byte, below full) and only that many bytes passed;
// 0xE0-0xEF a null pointer with a declared size (a byte); 0xF0 and above a
// larger block, all of it declared.
void Declare(FuzzInput& in, CallData& data, size_t full) {
  const uint8_t shape = in.Byte();
  if (shape < 0xC0) {
    data.declared = static_cast<uint32_t>(full);
  } else if (shape < 0xE0) {
    data.declared = full > 0 ? in.Byte() % full : 0;
    if (!data.document) {
      Block shorter(data.declared);
      std::memcpy(shorter.get(), data.block.get(), data.declared);
      data.block = std::move(shorter);
    }
  } else if (shape < 0xF0) {
    data.null = true;
    data.declared = in.Byte();
  } else if (!data.document) {
    data.declared = static_cast<uint32_t>(full + in.Byte());
    Block larger(data.declared);
    std::memcpy(larger.get(), data.block.get(), full);
    data.block = std::move(larger);
  } else {
    data.declared = static_cast<uint32_t>(full);
  }
}

// Raw bytes: a length byte (low 6 bits), then that many bytes.
void ReadRaw(FuzzInput& in, CallData& data) {
  data.block = Block(in.Byte() & 63);
  in.Bytes(data.block.get(), data.block.size());
  Declare(in, data, data.block.size());
}

// Creation context: a byte of defects (bit 0 component GUID, 1 kind GUID,
// 2-4 the three callbacks missing, 5 window 0, 6 host value 0, 7 language
// read as a 16-bit number instead of 0x0409).
void ReadContext(FuzzInput& in, CallData& data) {
  data.block = Block(sizeof(HostContext));
  HostContext& context = *data.block.as<HostContext>();
  context = FuzzHost::Instance().Context();
  const uint8_t defects = in.Byte();
  if (defects & 1) context.ComponentGUID.Data1 ^= 1;
  if (defects & 2) context.KindGUID.Data4[7] ^= 0x80;
  if (defects & 4) context.HostService = nullptr;
  if (defects & 8) context.HostPerform = nullptr;
  if (defects & 16) context.ThirdCallback = nullptr;
  if (defects & 32) context.HostWindow = 0;
  if (defects & 64) context.HostValue1 = 0;
  if (defects & 128) context.LanguageID = in.U16();
  Declare(in, data, sizeof context);
}

// An array of count entries of T, each read by fill; null when empty, or
// when the host leaves it out (missing) while still counting its entries.
template <typename T, typename Fill>
T* ReadArray(CallData& data, uint32_t count, bool missing, Fill fill) {
  if (count == 0 || missing) return nullptr;
  data.arrays.emplace_back(count * sizeof(T));
  T* entries = data.arrays.back().as<T>();
  for (uint32_t i = 0; i < count; ++i) fill(entries[i]);
  return entries;
}

// The data record of one of the component's operations.
void ReadOperationData(FuzzInput& in, int operation, CallData& data) {
  switch (operation) {
    // Each count byte: the low bits count the entries, bit 7 (bit 6 for a
    // second array) leaves the array out.
    case kOpTenderCheck: {
      data.block = Block(sizeof(QEL_TENDER_CHECK_DATA));
      auto& record = *data.block.as<QEL_TENDER_CHECK_DATA>();
      const uint8_t count = in.Byte();
      record.Count = count & 15;
      record.TenderIDs = ReadArray<int32_t>(data, record.Count, count & 0x80, [&](int32_t& id) { id = in.SmallId(); });
      Declare(in, data, sizeof record);
      return;
    }
    case kOpTaxFilter: {
      data.block = Block(sizeof(QEL_TAX_FILTER_DATA));
      auto& record = *data.block.as<QEL_TAX_FILTER_DATA>();
      const uint8_t count = in.Byte();
      record.Count = count & 15;
      record.TaxIDs = ReadArray<int32_t>(data, record.Count, count & 0x80, [&](int32_t& id) { id = in.SmallId(); });
      record.Output = ReadArray<int32_t>(data, record.Count, count & 0x40, [&](int32_t& out) { out = in.I32(); });
      Declare(in, data, sizeof record);
      return;
    }
    case kOpShiftTotals: {
      data.block = Block(sizeof(QEL_SHIFT_TOTALS_DATA));
      auto& record = *data.block.as<QEL_SHIFT_TOTALS_DATA>();
      const uint8_t tenders = in.Byte();
      record.TenderCount = tenders & 7;
      record.Tenders = ReadArray<QEL_TOTALS_TENDER>(data, record.TenderCount, tenders & 0x80,
                                                    [&](QEL_TOTALS_TENDER& entry) {
                                                      std::memset(&entry, in.Byte(), sizeof entry);
                                                      entry.TenderID = in.SmallId();
                                                    });
      const uint8_t taxes = in.Byte();
      record.TaxCount = taxes & 7;
      record.Taxes = ReadArray<QEL_TOTALS_TAX>(data, record.TaxCount, taxes & 0x80, [&](QEL_TOTALS_TAX& entry) {
        std::memset(&entry, in.Byte(), sizeof entry);
        entry.Input = in.SmallId();
      });
      Declare(in, data, sizeof record);
      return;
    }
    case kOpPrintDocument:
    case kOpAnnulment:
      data.document = std::make_unique<FuzzDocument>(in);
      Declare(in, data, FuzzDocument::kSize);
      return;
    case kOpPrinterAttributes:
    case kOpOpenShift:
    case kOpCloseShift: {
      const size_t size = operation == kOpPrinterAttributes ? sizeof(QEL_PRINTER_ATTRIBUTES) : sizeof(QEL_FISCAL_SESSION);
      data.block = Block(size);
      std::memset(data.block.get(), in.Byte(), size);
      Declare(in, data, size);
      return;
    }
    default:
      ReadRaw(in, data);
      return;
  }
}

// A request record of type R: shape byte below 0xE0 the record as the host
// sends it; above, a declared Size (16 bits) with a block of that size (at
// least the Size field itself). Then Version (byte below 0xC0: its bit 0; else a
// 32-bit number), ObjectID, and a fill byte for the result block (0: clean,
// ObjectID -1 as hosts send it).
template <typename R>
Block ReadRequest(FuzzInput& in, bool* clean) {
  const uint8_t shape = in.Byte();
  uint32_t declared = sizeof(R);
  if (shape >= 0xE0) declared = in.U16();
  Block request(declared < sizeof(uint32_t) ? sizeof(uint32_t) : declared);
  const uint8_t version = in.Byte();
  const uint32_t versionValue = version < 0xC0 ? version & 1 : in.U32();
  const int32_t objectId = ReadObjectId(in);
  const uint8_t fill = in.Byte();
  std::memset(request.get(), fill, request.size());
  R& r = *request.as<R>();
  r.Size = declared;
  if (request.size() >= offsetof(R, ObjectID) + 4) {
    std::memcpy(request.get() + offsetof(R, Version), &versionValue, 4);
    std::memcpy(request.get() + offsetof(R, ObjectID), &objectId, 4);
  }
  if (fill == 0 && request.size() >= sizeof(R)) r.Error.ObjectID = -1;
  *clean = fill == 0 && request.size() >= sizeof(R);
  return request;
}

// QEL_FUZZ_TRACE=1 shows what each call of an input came back with.
template <typename R>
void Trace(const char* call, int what, const R& request, bool whole) {
  static const bool on = std::getenv("QEL_FUZZ_TRACE") != nullptr;
  if (!on) return;
  if (!whole) {
    std::fprintf(stderr, "%s %d: short record\n", call, what);
    return;
  }
  std::fprintf(stderr, "%s %d: Result %d ErrorCode 0x%X \"%.200s\"\n", call, what, request.Error.Result,
               request.Error.ErrorCode, request.Error.Text);
}

// A clean result block must come back consistent: done, nothing done, or
// failed with a code (a success may carry a code too: closing a shift that
// is not open says so with one).
void CheckBlock(const __QEL_ERROR_INFO& block, const char* call) {
  const bool consistent = block.Result == 1 || block.Result == 0 || (block.Result == -2 && block.ErrorCode != 0);
  if (!consistent || !std::memchr(block.Text, 0, sizeof block.Text))
    Broken(std::string(call) + ": result " + std::to_string(block.Result) + " with error code " +
           std::to_string(block.ErrorCode));
}

void CallInit(FuzzInput& in, bool direct) {
  FuzzHost& host = FuzzHost::Instance();
  bool clean = false;
  Block request = ReadRequest<InitRequest>(in, &clean);
  auto& r = *request.as<InitRequest>();
  const uint8_t mode = in.Byte();
  const int32_t modeValue = mode < 0xF0 ? mode & 15 : in.I32();
  if (request.size() >= sizeof(InitRequest)) r.Mode = modeValue;
  CallData data;
  if (!direct && modeValue == 1)
    ReadContext(in, data);
  else
    ReadRaw(in, data);
  const bool returned = direct ? host.direct(&r, data.pointer(), data.declared)
                               : host.init(&r, data.pointer(), data.declared);
  Trace(direct ? "QELDirectY" : "QELInit", modeValue, r, request.size() >= sizeof r);
  if (!returned) Broken(direct ? "QELDirectY returned false" : "QELInit returned false");
  if (clean) CheckBlock(r.Error, direct ? "QELDirectY" : "QELInit");
}

void CallPerform(FuzzInput& in) {
  FuzzHost& host = FuzzHost::Instance();
  bool clean = false;
  Block request = ReadRequest<PerformRequest>(in, &clean);
  auto& r = *request.as<PerformRequest>();
  const uint8_t pick = in.Byte();
  int operation = -1;
  int32_t operationId;
  if (pick < 0xE0) {
    operation = pick % kOperationCount;
    operationId = host.OperationId(operation);
  } else {
    operationId = pick == 0xE0 ? -1 : in.I32();
  }
  const uint8_t phase = in.Byte();
  const int32_t userId = in.SmallId();
  if (request.size() >= sizeof(PerformRequest)) {
    r.OperationID = operationId;
    r.PhaseFlags = phase;
    r.UserID = userId;
  }
  CallData data;
  ReadOperationData(in, operation, data);
  const bool returned = host.perform(&r, data.pointer(), data.declared);
  Trace("QELPerform", operation, r, request.size() >= sizeof r);
  if (!returned) Broken("QELPerform returned false");
  if (clean) CheckBlock(r.Error, "QELPerform");
}

// The error block (a byte: bit 0 null; else a fill byte, then ObjectID, a
// code and a text) and the info record (a byte: below 0x80 the host library's
// whole record; else a shorter one of 20 + 8 * (low 7 bits) bytes, its Size
// field saying so), then the declared info size (a byte: below 0xC0 all of
// it; else that byte modulo the record's size).
void CallErrorInfo(FuzzInput& in) {
  FuzzHost& host = FuzzHost::Instance();
  std::unique_ptr<__QEL_ERROR_INFO> error;
  if (!(in.Byte() & 1)) {
    error = std::make_unique<__QEL_ERROR_INFO>();
    std::memset(error.get(), in.Byte(), sizeof *error);
    error->ObjectID = ReadObjectId(in);
    error->ErrorCode = in.U32();
    in.Text(error->Text);
  }
  const uint8_t shape = in.Byte();
  const size_t size = shape < 0x80 ? sizeof(ErrorInfoRequest) : 20 + 8 * static_cast<size_t>(shape & 0x7F);
  Block info(size < sizeof(ErrorInfoRequest) ? size : sizeof(ErrorInfoRequest));
  info.as<ErrorInfoRequest>()->Size = static_cast<uint32_t>(info.size());
  const uint8_t declared = in.Byte();
  const uint32_t infoSize = declared < 0xC0 ? static_cast<uint32_t>(info.size()) : declared % info.size();
  if (!host.errorInfo(error.get(), info.as<ErrorInfoRequest>(), infoSize)) Broken("QELGetErrorInfo returned false");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHost& host = FuzzHost::Instance();
  host.SetConfiguration(1, kPaymentMeans);
  host.SetConfiguration(2, std::string(kPaymentMeans) + "[GENERAL]\r\nSYNCHMODE=1\r\n");
  host.SetConfiguration(4, "[GENERAL]\r\nATOLDEVICENUMBER=2\r\n");
  // One activation makes the host know the component's operations, so that
  // inputs can name them from the first run on.
  HostContext context = host.Context();
  host.Request(1, 1, &context, sizeof context);
  host.Request(1, 5);
  host.Request(1, 2);
  if (host.OperationId(kOpPrintDocument) == -1) Broken("the component's operations were not registered");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzHost& host = FuzzHost::Instance();
  FuzzInput in(bytes, size);
  FprnEmuReset();
  host.StartRun();
  const uint8_t refusal = in.Byte();
  if (refusal & 0x80) host.RefuseServiceCall(refusal & 63, refusal & 0x40);

  for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) {
    const uint8_t pick = in.Byte() & 7;
    if (pick < 3)
      CallInit(in, false);
    else if (pick < 6)
      CallPerform(in);
    else if (pick == 6)
      CallInit(in, true);
    else
      CallErrorInfo(in);
  }

  // The next run starts without components: each one is destroyed by a host
  // that does not refuse anything.
  host.RefuseServiceCall(0, false);
  for (int32_t id : kObjectIds) host.Request(id, 2);
  return 0;
}
