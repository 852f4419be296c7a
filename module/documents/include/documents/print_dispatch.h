#pragma once
// The print-document and annulment operations of the fiscal component, and
// the printing routines they run. A routine writes the text of its failing
// step into the request's result block and throws the step's ErrorCode; the
// operation turns that into the block's result.
#include <cstdint>
#include <functional>

#include "context/operation_context.h"
#include "qel/document_records.h"
#include "qel/host_records.h"

namespace qel {

using DocumentRoutine = std::function<void(OperationContext&, PerformRequest*, __QEL_DOCUMENT_PRINT_DATA&)>;

// Sales and returns laid out by a template, and text documents, are printed
// by templates/, which builds on this folder; the component hands its
// routines to the print-document operation. A routine it did not hand over
// refuses its documents.
struct NonFiscalRoutines {
  DocumentRoutine templateDocument;
  DocumentRoutine textDocument;
};

// Operation handlers (data: __QEL_DOCUMENT_PRINT_DATA).
void PrintDocumentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize,
                            const NonFiscalRoutines& nonFiscal);
void PrintDocumentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);
void AnnulmentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

// Printing routines.
void PrintSale(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintReturn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintAnnulment(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashOut(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashIn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);

}  // namespace qel
