// The host's money rounding, kept apart so that code which passes its own
// rounding does not need the host library.
#include "documents/line_format.h"
#include "qel/host_libraries.h"

namespace qel {

double LinkedDiscountSum(const CDocPrintHelper& copy, int32_t position) {
  return LinkedDiscountSum(copy, position, [](double amount) { return QELRoundMoney(amount, 0); });
}

}  // namespace qel
