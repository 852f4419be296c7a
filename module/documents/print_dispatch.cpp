/*
 * Takes the host's document record, checks it, and runs the printing routine its type and template
 * call for. Both operations validate the record, compare clocks, then run the routine inside
 * GuardOperation, and set success only when that returns true. A failing routine throws an
 * ErrorCode, so the routing code itself passes no results back.
 */
#include "documents/print_dispatch.h"

#include "documents/line_format.h"
#include "framework/errors.h"
#include "framework/operation_guard.h"
#include "print_common.h"
#include "settings/settings.h"

namespace qel {

using namespace printing;

namespace {

constexpr int32_t kDocSale = 1, kDocReturn = 3, kDocCashOut = 4, kDocCashIn = 5, kDocText = 7;
constexpr int32_t kNoTemplate = -1;
constexpr const char* kTemplatesNotAvailableText = "Template printing is not available in this version.";

__QEL_DOCUMENT_PRINT_DATA& RequireDocument(void* data, uint32_t dataSize) {
  // The size check has to come before the cast: the fields below are read straight from the host's
  // memory. A count of 0 passes even with a null Data pointer.
  RequireRecord(data, dataSize, sizeof(__QEL_DOCUMENT_PRINT_DATA));
  auto& doc = *static_cast<__QEL_DOCUMENT_PRINT_DATA*>(data);
  // An item list the host left without its items is refused as missing data,
  // before anything walks it.
  const uint32_t count = doc.Items.Count;
  __QEL_DOCUMENT_ITEM* const* items = doc.Items.Data;
  if (count > 0 && !items) throw ErrorCode{err::kNullData};
  for (uint32_t i = 0; i < count; ++i)
    if (!items[i]) throw ErrorCode{err::kNullData};
  return doc;
}

// A non-fiscal routine that was not handed over fails plainly rather than
// report a document that was never printed.
void RunNonFiscal(const DocumentRoutine& routine, OperationContext& ctx, PerformRequest* request,
                  __QEL_DOCUMENT_PRINT_DATA& doc) {
  // Fail does not return, so the call below it runs only with a routine that is set.
  if (!routine) Fail(request->Error, fiscal_err::kGeneric.code, kTemplatesNotAvailableText);
  routine(ctx, request, doc);
}

void Route(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc,
           const NonFiscalRoutines& nonFiscal) {
  // TemplateId matters for sales and returns only: -1 takes the fiscal routine, another value the
  // template one. Cash records ignore it. An unknown type throws its code without writing a text.
  switch (doc.Document.DocType) {
    case kDocSale:
      if (doc.TemplateId != kNoTemplate) return RunNonFiscal(nonFiscal.templateDocument, ctx, request, doc);
      PrintSale(ctx, request, doc);
      return;
    case kDocReturn:
      if (doc.TemplateId != kNoTemplate) return RunNonFiscal(nonFiscal.templateDocument, ctx, request, doc);
      PrintReturn(ctx, request, doc);
      return;
    case kDocCashOut: PrintCashOut(ctx, request, doc); return;
    case kDocCashIn: PrintCashIn(ctx, request, doc); return;
    case kDocText: return RunNonFiscal(nonFiscal.textDocument, ctx, request, doc);
    default: throw ErrorCode{fiscal_err::kUnknownDocType.code};
  }
}

}  // namespace

void PrintDocumentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize,
                            const NonFiscalRoutines& nonFiscal) {
  __QEL_DOCUMENT_PRINT_DATA& doc = RequireDocument(data, dataSize);
  __QEL_ERROR_INFO& block = request->Error;
  // This runs outside the guard, like RequireDocument, so an exception from either leaves the
  // operation instead of passing through GuardOperation.
  RefuseOnClockMismatch(ctx.Device(), block);
  const bool done = GuardOperation(block, kClassBoundary, [&] {
    // A workstation that only keeps its data in step with the host prints nothing.
    if (!ctx.Settings().SynchMode) Route(ctx, request, doc, nonFiscal);
  });
  if (done) SetSuccess(block, ctx.Services().Id());
}

void PrintDocumentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  // With empty routines, template and text documents are refused in RunNonFiscal, while fiscal
  // receipts and cash records print as usual.
  PrintDocumentOperation(ctx, request, data, dataSize, NonFiscalRoutines{});
}

void AnnulmentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  __QEL_DOCUMENT_PRINT_DATA& doc = RequireDocument(data, dataSize);
  __QEL_ERROR_INFO& block = request->Error;
  // Logged after the record check, because it reads the document, and before the clock check, so a
  // request refused there still leaves its log line. The std::string copy supplies the terminating
  // null that %s needs.
  ctx.Services().WriteLog(Format("Document annulment DocID: %d ForeignID: %s", static_cast<int>(doc.Document.PK.DocID),
                                 std::string(FieldText(doc.Document.ForeignID)).c_str()));
  RefuseOnClockMismatch(ctx.Device(), block);
  if (GuardOperation(block, kClassBoundary, [&] { PrintAnnulment(ctx, request, doc); }))
    SetSuccess(block, ctx.Services().Id());
}

}  // namespace qel
