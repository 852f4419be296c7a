#include "journal.h"

#include <cstdio>

#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

std::string Amount(Money value) {
  const Money a = value < 0 ? -value : value;
  char text[40];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", value < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return text;
}

const char* TypeName(int type) {
  switch (type) {
    case kSale:
      return "sale";
    case kReturn:
      return "return";
    case kAnnulment:
      return "annulment";
    default:
      return "none";
  }
}

std::string ReceiptLine(const Receipt& r) {
  std::string line = "receipt #" + std::to_string(r.docNumber) + " " + TypeName(r.type);
  for (const Position& p : r.positions) {
    char quantity[32];
    std::snprintf(quantity, sizeof quantity, "%g", p.quantity);
    line += " | " + platform::Cp1251ToUtf8(p.name) + " " + Amount(p.price) + " x" + quantity + " = " + Amount(p.sum);
  }
  line += " | adjustment " + Amount(r.adjustment) + " | total " + Amount(r.Total()) + " | paid";
  for (Money paid : r.payments) line += " " + Amount(paid);
  return line;
}

}  // namespace

JournalSnapshot TakeSnapshot(const PrinterState& state) {
  return JournalSnapshot{state.receipt, state.lastDocNumber, state.cash, state.sessionOpen, state.sessionNumber};
}

std::vector<std::string> JournalLines(const std::string& method, const JournalSnapshot& before,
                                      const PrinterState& after) {
  std::vector<std::string> lines;
  const std::string doc = "#" + std::to_string(after.lastDocNumber);
  if (!before.sessionOpen && after.sessionOpen) lines.push_back("shift " + std::to_string(after.sessionNumber) + " opened");
  if (before.receipt.type != kNoReceipt && after.receipt.type == kNoReceipt) {
    if (method == "CloseCheck")
      lines.push_back(ReceiptLine(before.receipt));
    else
      lines.push_back("cancelled #" + std::to_string(before.receipt.docNumber) + " " + TypeName(before.receipt.type));
  }
  if (after.cash != before.cash && (method == "CashIncome" || method == "CashOutcome"))
    lines.push_back(std::string(method == "CashIncome" ? "cash in " : "cash out ") + doc + " " +
                    Amount(after.cash > before.cash ? after.cash - before.cash : before.cash - after.cash));
  if (method == "Report" && after.lastDocNumber != before.lastDocNumber) {
    if (before.sessionOpen && !after.sessionOpen)
      lines.push_back("Z-report " + doc + " shift " + std::to_string(before.sessionNumber));
    else
      lines.push_back("X-report " + doc);
  }
  return lines;
}

}  // namespace qel::emulator
