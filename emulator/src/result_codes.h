#pragma once
// Result codes of the emulated printer. 0x50, 0x58 and 0x72 are the codes the
// module treats specially (busy, waiting for continuation, out of paper); the
// negative ones are this printer's own refusals.
#include <string>

namespace qel::emulator {

enum ResultCode : int {
  kOk = 0,
  kNotEnabled = -1,
  kBadParameter = -6,
  kNotSupported = -12,
  kBusy = 0x50,
  kWaitingContinuation = 0x58,
  kOutOfPaper = 0x72,
  kWrongPassword = -3801,
  kWrongMode = -3802,
  kReceiptOpen = -3803,
  kReceiptClosed = -3804,
  kWrongReceiptType = -3805,
  kSessionOpen = -3806,
  kSessionClosed = -3807,
  kPaymentShort = -3808,
  kNonCashExceeds = -3809,
  kDrawerShort = -3810,
  kAdjustmentTooLarge = -3811,
  kNoPosition = -3812,
  kOverflow = -3813,
  kShiftOverdue = -3822,
};

enum class Language { Russian, English };

// Description of a code in the printer's language, Windows-1251; unknown codes
// get a generic text with the number.
std::string ResultDescription(int code, Language language);

}  // namespace qel::emulator
