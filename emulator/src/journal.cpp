/*
 * Turns a journal entry into a line of text or a document type by switching on its kind, with a
 * longer path for receipts, which also list positions and payments. It keeps no state, and amounts
 * pass through MoneyText.
 */
#include "journal.h"

#include <cstdio>

#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

constexpr int kCashInDocument = 4, kCashOutDocument = 5;

std::string Amount(Money value) { return MoneyText("", value); }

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

// A sale of two teas gives "receipt #7 sale | Tea 50.00 x2 = 100.00 | adjustment 0.00 | total
// 100.00 | paid" and then one amount per payment type, zeros included. Payments appear as
// tendered, before change.
std::string ReceiptLine(const JournalEntry& r) {
  std::string line = "receipt #" + std::to_string(r.number) + " " + TypeName(r.receiptType);
  for (const Position& p : r.positions) {
    char quantity[32];
    // %g drops trailing zeros and keeps six significant digits: 2 prints as "2", 1234.567 as
    // "1234.57".
    std::snprintf(quantity, sizeof quantity, "%g", p.quantity);
    line += " | " + platform::Cp1251ToUtf8(p.name) + " " + Amount(p.price) + " x" + quantity + " = " + Amount(p.sum);
  }
  line += " | adjustment " + Amount(r.adjustment) + " | total " + Amount(r.total) + " | paid";
  for (Money paid : r.payments) line += " " + Amount(paid);
  return line;
}

}  // namespace

std::string JournalLine(const JournalEntry& entry) {
  const std::string doc = "#" + std::to_string(entry.number);
  switch (entry.kind) {
    case JournalKind::kReceipt:
      return ReceiptLine(entry);
    case JournalKind::kCancelled:
      return "cancelled " + doc + " " + TypeName(entry.receiptType);
    case JournalKind::kCashIn:
      return "cash in " + doc + " " + Amount(entry.total);
    case JournalKind::kCashOut:
      return "cash out " + doc + " " + Amount(entry.total);
    case JournalKind::kShiftOpened:
      return "shift " + std::to_string(entry.shift) + " opened";
    case JournalKind::kZReport:
      return "Z-report " + doc + " shift " + std::to_string(entry.shift);
    case JournalKind::kXReport:
      return "X-report " + doc;
  }
  // Reached only by a kind outside the enumeration, which gives an empty line.
  return std::string();
}

int FiscalDocumentType(const JournalEntry& entry) {
  switch (entry.kind) {
    case JournalKind::kReceipt:
      return entry.receiptType;
    case JournalKind::kCashIn:
      return kCashInDocument;
    case JournalKind::kCashOut:
      return kCashOutDocument;
    default:
      return 0;
  }
}

}  // namespace qel::emulator
