#pragma once
// The two operations that check the host's reference data against the
// printer mapping: the tender check and the tax filter.
#include <cstdint>
#include <vector>

#include "qel/host_records.h"
#include "settings/settings.h"

namespace qel {

// Record checks raise 2 (no record, or a count without its array) or 4 (too
// short); every later failure is written into the block.
// storedTenders receives the tender IDs the host passed.
void RunTenderCheck(const CQELFPCfg& settings, std::vector<int32_t>& storedTenders, __QEL_ERROR_INFO& block,
                    int32_t objectId, const void* data, uint32_t dataSize);
void RunTaxFilter(const CQELFPCfg& settings, __QEL_ERROR_INFO& block, int32_t objectId, const void* data,
                  uint32_t dataSize);

}  // namespace qel
