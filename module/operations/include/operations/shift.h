#pragma once
// Shift opening and closing (Z-report): the operations that begin and end the
// printer's fiscal day.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// Result class of an operation done with a note: Result 1 and the code of
// what is worth knowing (no shift to close, a step after the opening failed).
constexpr int32_t kClassNote = 1;

// data: QEL_FISCAL_SESSION. Failures are written into the request's block.
void OpenShift(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);
void CloseShift(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
