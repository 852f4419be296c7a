#pragma once
// Shift opening and closing, X-report, shift totals, printer attributes and
// tax table programming: the component's operation handlers for the printer's
// fiscal day.
#include <cstdint>

#include "qel/host_records.h"

namespace qel {

class CQELFP;

// Result class of an operation done with a note: Result 1 and the code of
// what is worth knowing (no shift to close, a step after the opening failed).
constexpr int32_t kClassNote = 1;
// The register that holds the number of the shift that is open on the printer.
constexpr int32_t kShiftNumberRegister = 21;

void OpenShift(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void CloseShift(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void PrintXReport(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void ReadShiftTotals(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void ReadPrinterAttributes(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);
void ProgramTaxes(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
