/*
 * Builds the texts receipt lines carry and the sums of linked discounts. A caller asks
 * QuantityText for a quantity and hands the string to SaleLine, which completes it in place with
 * unit and price and lays it out beside the name. An empty quantity text stands for a quantity of
 * one along that whole path. Results depend on the arguments alone, except that one QuantityText
 * overload reads the workstation's decimal separator.
 */
#include "documents/line_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qel/platform/regional.h"

namespace qel {

std::string FloatToStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0.0) return "0";

  // 15 significant digits and the decimal exponent of the first one.
  char buffer[40];
  // 2.75 prints as 2.75000000000000e+00: index 0 is the first digit, index 1 the point, which is
  // skipped, and the signed exponent starts at index 17.
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 14);
  const int exponent = std::atoi(buffer + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  // Outside this range the text is scientific, with no plus sign: 1.5e20 gives 1, separator, 5E20,
  // while 0.00001 (exponent -5) is still written out.
  if (exponent < -5 || exponent >= 15) {
    text += digits[0];
    if (digits.size() > 1) {
      text += decimalSeparator;
      text.append(digits, 1);
    }
    text += 'E';
    if (exponent < 0) text += '-';
    text += std::to_string(std::abs(exponent));
  } else if (exponent >= 0) {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    // 1200 has the digits 12 and exponent 3, so whole is 4 and two zeros are added.
    if (digits.size() <= whole) {
      text += digits;
      text.append(whole - digits.size(), '0');
    } else {
      text.append(digits, 0, whole);
      text += decimalSeparator;
      text.append(digits, whole);
    }
  } else {
    text += '0';
    text += decimalSeparator;
    // 0.05 has exponent -2: one zero goes between the separator and the digit 5.
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text += digits;
  }
  return text;
}

std::string QuantityText(const DocumentItem& item, char decimalSeparator) {
  if (item.Sale.Quantity == 1.0) return {};
  return FloatToStr(item.Sale.Quantity, decimalSeparator);
}

std::string QuantityText(const DocumentItem& item) {
  // A quantity of one needs no separator: the regional settings are not read.
  if (item.Sale.Quantity == 1.0) return {};
  return QuantityText(item, platform::WorkstationRegionalSettings().DecimalSeparator);
}

std::string SaleLine(std::string_view name, std::string_view unit, double price, std::string& quantityText) {
  const size_t n = name.size();
  // The empty text is left empty here; otherwise the caller's string is extended, so 2 with unit
  // kg and price 10 becomes 2kg*10.00.
  if (quantityText.empty()) return std::string(name.substr(0, kSaleLineMax));

  char priceText[64];
  std::snprintf(priceText, sizeof priceText, "%4.2f", price);
  quantityText.append(unit);
  quantityText += '*';
  quantityText += priceText;
  const size_t q = quantityText.size();

  if (n + 1 + q > kSaleLineMax) {
    // Name cut so that the line is exactly the maximum (nothing of it left
    // when the quantity text alone is that long).
    const size_t keep = q < kSaleLineMax ? kSaleLineMax - 1 - q : 0;
    return std::string(name.substr(0, keep)) + ' ' + quantityText;
  }

  // Right-align the quantity text so that it ends the first line or a
  // continuation line.
  const size_t start = n + q + 1;
  // w is the quantity text plus the blanks before it, at least one. With a first width of, say,
  // 40, a name of 10 and a text of 9, w grows from 10 to 30, which gives 21 blanks.
  size_t w = q + 1;
  auto lineEnd = [&](size_t total) {
    return start <= kSaleLineFirstWidth ? total % kSaleLineFirstWidth == 0
                                        : (total - kSaleLineFirstWidth) % kSaleLineNextWidth == 0;
  };
  while (n + w < kSaleLineMax && !lineEnd(n + w)) ++w;

  std::string line(name);
  line.append(w - q, ' ');
  line += quantityText;
  return line;
}

std::string SaleLine(const DocumentItem& item, std::string& quantityText) {
  return SaleLine(FieldText(item.Sale.Name), FieldText(item.Sale.Unit), item.Sale.Price, quantityText);
}

std::string ClientLine(const __QEL_CLIENT_INFO& client) {
  std::string line = "\xCA\xEB\xE8\xE5\xED\xF2: ";  // "Клиент: "
  for (std::string_view part : {FieldText(client.NickName), FieldText(client.LastName), FieldText(client.FirstName),
                                FieldText(client.PatronymicName)}) {
    if (part.empty()) continue;
    line += ' ';
    line += part;
  }
  return line;
}

double LinkedDiscountSum(const CDocPrintHelper& copy, int32_t position, const RoundMoneyFn& roundMoney) {
  double sum = 0.0;
  // Amounts are added unrounded and only the total is rounded, so roundings don't add up.
  for (int32_t p = copy.NextLinkedOfType(position, -1, kItemDiscount); p >= 0;
       p = copy.NextLinkedOfType(position, p, kItemDiscount)) {
    sum += copy.Item(p)->Discount.DiscountAmount;
  }
  return roundMoney(sum);
}

double LinkedDiscountSum(const CDocPrintHelper& copy, const LinkedItems& links, int32_t position,
                         const RoundMoneyFn& roundMoney) {
  double sum = 0.0;
  // links must have been built from this same copy, as its positions index into it.
  for (int32_t p = links.Next(position, -1, kItemDiscount); p >= 0; p = links.Next(position, p, kItemDiscount))
    sum += copy.Item(p)->Discount.DiscountAmount;
  return roundMoney(sum);
}

bool TextsEqual(const char* a, const char* b) {
  // A null b equals nothing, not even a null a; a null a counts as empty text.
  if (b == nullptr) return false;
  return std::string_view(a ? a : "") == std::string_view(b);
}

}  // namespace qel
