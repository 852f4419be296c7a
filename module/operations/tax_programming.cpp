/*
 * Brings the printer's four tax rows in line with the host's rates and names. Each row is read
 * first and a field is written only when it differs, so a row already in line costs two reads and
 * no write. No guard surrounds the work: a failure leaves as an exception and ends it at the row
 * reached.
 */
#include "operations/tax_programming.h"

#include <cmath>
#include <string>

#include "framework/errors.h"
#include "qel/reference_records.h"

namespace qel {

namespace {

constexpr int32_t kTaxTable = 6;

}  // namespace

void ProgramTaxes(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, 16);
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& driver = ctx.Driver();
  ctx.Services().WriteLog("Program taxes");
  CTaxes& taxes = ctx.HostTaxes(block);
  const CQELFPCfg& settings = ctx.Settings();
  auto read = [&](int32_t row, int32_t field) {
    driver.IntParam1 = kTaxTable;
    driver.IntParam2 = row;
    driver.IntParam3 = field;
    driver.CheckedCall(block, ocReadTable, "ocReadTable");
  };
  auto write = [&](int32_t row, int32_t field, int32_t number, const std::string& text) {
    driver.IntParam1 = kTaxTable;
    driver.IntParam2 = row;
    driver.IntParam3 = field;
    driver.IntParam4 = number;
    driver.TextParam = text;
    driver.CheckedCall(block, ocWriteTable, "ocWriteTable");
  };
  for (int i = 0; i < 4; ++i) {
    const int32_t row = i + 1;
    read(row, 1);
    // Copied at once, because the next read reuses the same driver fields.
    const int32_t printerRate = driver.IntParam1;
    read(row, 2);
    const std::string printerName = driver.TextParam;
    const int32_t taxId = settings.TaxIDs[i];
    // A group without a tax loses its rate but keeps its name.
    if (taxId == 0 || taxId == -1) {
      if (printerRate != 0) write(row, 1, 0, std::string());
      continue;
    }
    int32_t rate = 0;
    std::string name = printerName;
    if (const __QEL_TAX_INFO* tax = taxes.Find(taxId)) {
      // Truncated, not rounded: 1800.9 is compared and written as 1800.
      rate = static_cast<int32_t>(std::trunc(tax->Tax.Rate));
      if (printerName != tax->Info.Name) name = tax->Info.Name;
    }
    if (rate != printerRate) write(row, 1, rate, std::string());
    if (name != printerName) write(row, 2, 0, name);
  }
  SetSuccess(block, ctx.Services().Id());
}

}  // namespace qel
