#pragma once
// The print-document and annulment operations of the fiscal component, and
// the printing routines they run. A routine writes the text of its failing
// step into the request's result block and throws the step's ErrorCode; the
// operation turns that into the block's result.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/document_records.h"
#include "qel/host_records.h"

namespace qel {

// Operation handlers (data: __QEL_DOCUMENT_PRINT_DATA).
void PrintDocumentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);
void AnnulmentOperation(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

// Printing routines.
void PrintSale(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintReturn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintAnnulment(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashOut(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashIn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);

}  // namespace qel
