#pragma once
// The print-document and annulment operations of the fiscal component, and
// the printing routines they run. A routine writes the text of its failing
// step into the request's result block and throws the step's ErrorCode; the
// operation turns that into the block's result.
#include <cstdint>

#include "qel/document_records.h"
#include "qel/host_records.h"

namespace qel {

class CQELFP;

// Operation handlers (data: __QEL_DOCUMENT_PRINT_DATA).
void PrintDocumentOperation(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void AnnulmentOperation(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);

// Printing routines.
void PrintSale(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintReturn(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintAnnulment(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashOut(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);
void PrintCashIn(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc);

}  // namespace qel
