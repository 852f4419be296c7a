#pragma once
// Steps of the fiscal documents that the template and text documents
// (templates/) take as well.
#include "context/operation_context.h"
#include "qel/document_records.h"
#include "qel/host_records.h"

namespace qel::printing {

// Refuses, before anything is printed, a document with a tender to pay
// (Amount above 0) that no payment mean lists: such a receipt could never be
// paid and would be left open.
void RequireMappedTenders(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc);

// Fiscalized, and FiscalizeDateTime now.
void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc);

}  // namespace qel::printing
