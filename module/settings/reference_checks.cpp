/*
 * Answers two host questions from the settings: whether every tender in a list has a payment mean,
 * and which taxes in a list belong to a printer tax group. Both check the record's size before
 * copying it and its arrays before reading them, and report through the caller's error block.
 */
#include "settings/reference_checks.h"

#include <cstring>
#include <string>

#include "framework/errors.h"
#include "framework/operation_guard.h"
#include "qel/operation_records.h"

namespace qel {

void RunTenderCheck(const CQELFPCfg& settings, std::vector<int32_t>& storedTenders, __QEL_ERROR_INFO& block,
                    int32_t objectId, const void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_TENDER_CHECK_DATA));
  QEL_TENDER_CHECK_DATA record;
  std::memcpy(&record, data, sizeof record);
  RequireArray(record.Count, record.TenderIDs);
  bool done = GuardOperation(block, kClassModule, [&] {
    // The list is replaced even when the check then fails; it holds the IDs received, mapped or
    // not.
    storedTenders.clear();
    std::string unmapped;
    for (uint32_t i = 0; i < record.Count; ++i) {
      const int32_t id = record.TenderIDs[i];
      storedTenders.push_back(id);
      if (!settings.PaymentMeanByTenderID(id)) unmapped += " " + std::to_string(id);
    }
    if (!unmapped.empty()) {
      SetFailure(block, fiscal_err::kTenderNotMapped.code, kClassModule, "Tenders not mapped: " + unmapped + ".");
      throw ErrorCode{fiscal_err::kTenderNotMapped.code};
    }
  });
  if (done) SetSuccess(block, objectId);
}

void RunTaxFilter(const CQELFPCfg& settings, __QEL_ERROR_INFO& block, int32_t objectId, const void* data,
                  uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_TAX_FILTER_DATA));
  QEL_TAX_FILTER_DATA record;
  std::memcpy(&record, data, sizeof record);
  RequireArray(record.Count, record.TaxIDs);
  RequireArray(record.Count, record.Output);
  for (uint32_t i = 0; i < record.Count; ++i) {
    const int32_t id = record.TaxIDs[i];
    // Output gets the tax ID itself, not its group number, or -1 when no group has it.
    record.Output[i] = settings.TaxGroupOfTaxID(id) > 0 ? id : -1;
  }
  SetSuccess(block, objectId);
}

}  // namespace qel
