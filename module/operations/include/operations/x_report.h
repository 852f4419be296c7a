#pragma once
// The X-report: the printer's report of the open shift, without clearing.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// data: 4 bytes of the host's. Failures are written into the request's block.
void PrintXReport(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
