#pragma once
// Small rules shared by the fiscal printing routines: the text of a goods
// line, the client line, and the sum of an item's own discounts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "documents/doc_print_helper.h"
#include "qel/document_records.h"

namespace qel {

// Goods line limits, in bytes (cp1251).
constexpr size_t kSaleLineFirstWidth = 32;
constexpr size_t kSaleLineNextWidth = 22;
constexpr size_t kSaleLineMax = 150;

// FloatToStr: general format, at most 15 significant digits, fixed notation
// unless the value needs more than 15 integer digits or is below 0.00001.
std::string FloatToStr(double value, char decimalSeparator);

// Empty for a quantity of exactly 1, else the quantity as FloatToStr writes
// it with the workstation's decimal separator ("2,5" on a Russian one).
std::string QuantityText(const DocumentItem& item);
std::string QuantityText(const DocumentItem& item, char decimalSeparator);

// Text registered for a goods line. A non-empty quantityText is extended in
// place with the unit and "*price".
std::string SaleLine(std::string_view name, std::string_view unit, double price, std::string& quantityText);
std::string SaleLine(const DocumentItem& item, std::string& quantityText);

// "Клиент: " and the client's non-empty names, each after one space.
std::string ClientLine(const __QEL_CLIENT_INFO& client);

// Rounded sum of the DiscountAmount of the discounts linked to the item at
// position. The two-argument form rounds with the host's QELRoundMoney.
using RoundMoneyFn = std::function<double(double)>;
double LinkedDiscountSum(const CDocPrintHelper& copy, int32_t position, const RoundMoneyFn& roundMoney);
double LinkedDiscountSum(const CDocPrintHelper& copy, int32_t position);
// The same through the copy's index of links.
double LinkedDiscountSum(const CDocPrintHelper& copy, const LinkedItems& links, int32_t position,
                         const RoundMoneyFn& roundMoney);

// Same characters in both zero-terminated texts; false when b is missing
// (a missing a counts as empty).
bool TextsEqual(const char* a, const char* b);

// A zero-terminated text inside a fixed field: never read past the field.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::string_view(field, n);
}

}  // namespace qel
