#pragma once
// Shift totals: the cash in the printer's drawer, reported against the host's
// cash tender.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// data: QEL_SHIFT_TOTALS_DATA. Failures are written into the request's block.
void ReadShiftTotals(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
