// Documents from the host, whatever they hold, through the print-document and
// annulment operations of an activated component with the printer emulator
// behind it. Besides not crashing, every answer must be a well-formed result
// block, a receipt is never left open unless a printer fault got in the way,
// and a fiscal receipt reported as printed is marked fiscalized.
//
// Input layout (FuzzInput, read from the front):
//   setup   byte: bits 0-1 the printer's decimal point position (3 reads as 2);
//           bit 2 the component with SYNCHMODE on; bits 3-4 how many retry
//           questions are answered Yes; bit 5 cash is put into the drawer
//           first (so that refunds and payouts can be paid); bits 6-7 both
//           set: the declared data size is a byte read after the operations,
//           below the record's size
//   fault   byte: low 5 bits the driver dispatch of the documents that the
//           printer fails (0 none), high 3 bits the fault (kFaults)
//   ops     byte: low 2 bits + 1 operations; then one byte each: bit 0
//           annulment instead of printing, bits 4-6 a DocType to set first
//           (kDocTypeOverride)
//   the document (FuzzDocument)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fprnemu/control.h"
#include "fuzz_document.h"
#include "fuzz_host.h"
#include "fuzz_input.h"

namespace {

using qel::fuzz::FuzzDocument;
using qel::fuzz::FuzzHost;
using qel::fuzz::FuzzInput;

constexpr int32_t kPrinting = 1, kSynchronising = 2;
constexpr double kCashFloat = 100000.0;

const char* const kPaymentMeans =
    "[PAYMENTMEAN0]\r\nNAME=CASH\r\nTYPE=0\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
    "[PAYMENTMEAN1]\r\nNAME=VISA\r\nTYPE=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=2\r\n"
    "[PAYMENTMEAN2]\r\nNAME=CREDIT\r\nTYPE=1\r\nQELTENDERSCOUNT=2\r\nTENDERID0=3\r\nTENDERID1=4\r\n";

struct Fault {
  int code;
  bool lostAnswer;
};
// Busy, waiting for continuation, out of paper, refused, a receipt open;
// the last three take effect but lose their answer.
const Fault kFaults[8] = {{0x50, false}, {0x58, false}, {0x72, false}, {-3807, false},
                          {-3803, false}, {0x72, true}, {-3807, true}, {0x50, true}};
constexpr int32_t kKeepType = 0;
const int32_t kDocTypeOverride[8] = {kKeepType, 1, 3, 4, 5, 7, 2, 8};

// QEL_FUZZ_TRACE=1 shows what each operation of an input came back with.
bool Tracing() {
  static const bool on = std::getenv("QEL_FUZZ_TRACE") != nullptr;
  return on;
}

[[noreturn]] void Broken(const char* what, const __QEL_ERROR_INFO& block) {
  std::fprintf(stderr, "fuzz_documents: %s (Result %d, ErrorCode 0x%X, ErrorClass %d, Text \"%.200s\")\n", what,
               block.Result, block.ErrorCode, block.ErrorClass, block.Text);
  std::abort();
}

void CheckBlock(const __QEL_ERROR_INFO& block, int32_t objectId) {
  if (!std::memchr(block.Text, 0, sizeof block.Text)) Broken("result text without a terminator", block);
  if (block.Result == 1) {
    if (block.ErrorCode != 0 || block.ObjectID != objectId) Broken("success with an error code or another object", block);
  } else if (block.Result == -2) {
    if (block.ErrorCode == 0) Broken("failure without an error code", block);
  } else {
    Broken("result neither 1 nor -2", block);
  }
}

// A cash-in record of the host, printed before the run's documents.
void PutCashIntoDrawer(FuzzHost& host) {
  __QEL_DOCUMENT_ITEM cash{};
  cash.ItemID = 1;
  cash.ItemType = 3;
  cash.Tender.TenderID = 1;
  cash.Tender.Amount = kCashFloat;
  __QEL_DOCUMENT_ITEM* items[1] = {&cash};
  __QEL_DOCUMENT_PRINT_DATA record{};
  record.Document.DocType = 5;
  record.TemplateId = -1;
  record.Items.Count = 1;
  record.Items.Data = items;
  const __QEL_ERROR_INFO block = host.RunOperation(kPrinting, qel::fuzz::kOpPrintDocument, &record, sizeof record);
  if (block.Result != 1) Broken("the cash float was not accepted", block);
}

void Activate(FuzzHost& host, int32_t objectId, const std::string& config) {
  host.SetConfiguration(objectId, config);
  HostContext context = host.Context();
  const __QEL_ERROR_INFO created = host.Request(objectId, 1, &context, sizeof context);
  if (created.Result != 1) Broken("component not created", created);
  const __QEL_ERROR_INFO active = host.Request(objectId, 5);
  if (active.Result != 1) Broken("component not activated", active);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHost& host = FuzzHost::Instance();
  Activate(host, kPrinting, kPaymentMeans);
  // On a printer of its own: a printer is open in one component at a time.
  Activate(host, kSynchronising, std::string(kPaymentMeans) + "[GENERAL]\r\nSYNCHMODE=1\r\nATOLDEVICENUMBER=2\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost& host = FuzzHost::Instance();
  FuzzInput in(data, size);

  // Every run starts on a fresh printer (mode 0, no receipt, shift closed:
  // the first receipt opens it), so that a run never depends on the last.
  FprnEmuReset();
  host.StartRun();
  const uint8_t setup = in.Byte();
  FprnEmuSetPointPosition(qel::fuzz::kDevice, (setup & 3) == 3 ? 2 : setup & 3);
  const int32_t objectId = setup & 4 ? kSynchronising : kPrinting;
  host.AnswerYes((setup >> 3) & 3);
  const bool shortData = (setup >> 6) == 3;
  if (setup & 0x20) PutCashIntoDrawer(host);
  const uint8_t fault = in.Byte();
  if (fault & 31) host.FaultAtDispatch(fault & 31, kFaults[fault >> 5].code, kFaults[fault >> 5].lostAnswer);
  const int operations = 1 + (in.Byte() & 3);
  uint8_t op[4];
  for (int i = 0; i < operations; ++i) op[i] = in.Byte();
  const uint32_t declared = shortData ? in.Byte() % FuzzDocument::kSize : FuzzDocument::kSize;

  FuzzDocument document(in);
  __QEL_DOCUMENT_PRINT_DATA& record = document.Record();
  // A host that declares fewer bytes than the record has passes only those.
  std::unique_ptr<uint8_t[]> shortCopy;
  void* passed = document.Data();
  if (declared < FuzzDocument::kSize) {
    shortCopy.reset(new uint8_t[declared > 0 ? declared : 1]);
    std::memcpy(shortCopy.get(), document.Data(), declared);
    passed = shortCopy.get();
  }

  for (int i = 0; i < operations; ++i) {
    const bool annul = op[i] & 1;
    const int32_t type = kDocTypeOverride[(op[i] >> 4) & 7];
    if (type != kKeepType) record.Document.DocType = type;
    const __QEL_ERROR_INFO block = host.RunOperation(
        objectId, annul ? qel::fuzz::kOpAnnulment : qel::fuzz::kOpPrintDocument, passed, declared);
    if (Tracing())
      std::fprintf(stderr, "%s DocType %d: Result %d ErrorCode 0x%X \"%.200s\", receipt open %d, fiscalized %d\n",
                   annul ? "annulment" : "print", static_cast<int>(record.Document.DocType), block.Result,
                   block.ErrorCode, block.Text, FprnEmuGetCheckState(qel::fuzz::kDevice), record.Document.Fiscalized);
    CheckBlock(block, objectId);
    if (!host.FaultArmed() && FprnEmuGetCheckState(qel::fuzz::kDevice) != 0)
      Broken("a receipt was left open without a printer fault", block);
    const int32_t docType = record.Document.DocType;
    const bool fiscalReceipt = (docType == 1 || docType == 3) && record.TemplateId == -1;
    if (!annul && objectId == kPrinting && fiscalReceipt && block.Result == 1 &&
        (record.Document.Fiscalized != 1 || record.Document.ForeignID[0] == 0))
      Broken("a receipt reported as printed is not marked fiscalized", block);
    // A receipt a printer fault left open ends the run: what the next
    // document makes of it is the activation's business, not the documents'.
    if (FprnEmuGetCheckState(qel::fuzz::kDevice) != 0) break;
  }
  return 0;
}
