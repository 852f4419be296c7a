#pragma once
// Printer attributes: the printer's identity, read from it for the host.
#include <cstdint>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// data: QEL_PRINTER_ATTRIBUTES. Failures are written into the request's block.
void ReadPrinterAttributes(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize);

}  // namespace qel
