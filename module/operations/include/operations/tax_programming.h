#pragma once
// Tax programming: the printer's four tax groups (table 6) brought in line
// with the host's taxes the settings assign to them.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// data: 16 bytes of the host's. Host and printer failures are written into
// the request's block and raised.
void ProgramTaxes(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
