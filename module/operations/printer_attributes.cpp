/*
 * Answers the host's request for the printer's attributes: the driver's answer refreshes the
 * device state kept in the context, and the host's record is then filled from that state, so both
 * hold the same four texts.
 */
#include "operations/printer_attributes.h"

#include "framework/errors.h"
#include "framework/operation_guard.h"
#include "qel/operation_records.h"

namespace qel {

void ReadPrinterAttributes(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_PRINTER_ATTRIBUTES));
  __QEL_ERROR_INFO& block = request->Error;
  GuardOperation(block, kClassModule, [&] {
    block.Result = 1;
    ctx.Driver().CheckedCall(block, ocGetAttr, "ocGetAttr");
    DeviceState& device = ctx.Device();
    // Must come before the copying below, which reads the device state and not the driver's
    // answer.
    TakeAttributes(device, ctx.Driver().Attributes);
    auto* record = static_cast<QEL_PRINTER_ATTRIBUTES*>(data);
    SetFixedText(record->TaxpayerID, device.TaxpayerID);
    SetFixedText(record->MachineNumber, device.MachineNumber);
    SetFixedText(record->SerialNumber, device.SerialNumber);
    SetFixedText(record->DeviceDescription, device.DeviceDescription);
  });
}

}  // namespace qel
