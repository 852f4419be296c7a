#include "templates/pattern_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "documents/line_format.h"
#include "qel/platform/text.h"

namespace qel {

namespace {

constexpr std::string_view kDiscountName = "\xD1\xCA\xC8\xC4\xCA\xC0";       // "СКИДКА"
constexpr std::string_view kSurchargeName = "\xCD\xC0\xD6\xC5\xCD\xCA\xC0";  // "НАЦЕНКА"
constexpr std::string_view kChangeName = "\xD1\xC4\xC0\xD7\xC0:";            // "СДАЧА:"

// A person's name: an empty one prints a single blank, without FORMAT.
void AppendName(std::string_view format, std::string_view text, std::string& out) {
  if (text.empty()) {
    out += ' ';
    return;
  }
  AppendFormattedText(format, text, out);
}

}  // namespace

void DocumentFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  if (name == "TOTAL") return AppendFormattedNumber(format, std::fabs(doc_.Total), out);
  if (name == "CREATEDATETIME") return AppendFormattedDate(format, doc_.CreateDateTime, regional_, out);
  if (name == "FISCALIZEDATETIME") return AppendFormattedDate(format, doc_.FiscalizeDateTime, regional_, out);
  if (name == "ANNULDATETIME") return AppendFormattedDate(format, doc_.AnnulDateTime, regional_, out);
  const std::string_view id = FieldText(doc_.ForeignID);
  if (name == "FOREIGNID") {
    out.append(id);
  } else if (name == "FOREIGNID1") {
    out.append(id.substr(0, id.find_first_of(" 0")));
  }
}

void DocTotalFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  if (name == "TOTAL") AppendFormattedNumber(format, std::fabs(doc_.Total), out);
}

void ClientFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  if (name == "NICKNAME") return AppendName(format, FieldText(client_.NickName), out);
  if (name == "FIRSTNAME") return AppendName(format, FieldText(client_.FirstName), out);
  if (name == "LASTNAME") return AppendName(format, FieldText(client_.LastName), out);
  if (name == "PATRONYMICNAME") return AppendName(format, FieldText(client_.PatronymicName), out);
  if (name == "BIRTHDAY") return AppendFormattedDate(format, client_.Birthday, regional_, out);
  if (name == "FIRSTDAY") return AppendFormattedDate(format, client_.FirstDay, regional_, out);
}

void SaleItemFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  const __QEL_SALE_ITEM_PART& sale = item_.Sale;
  if (name == "SUBTOTAL") return AppendFormattedNumber(format, std::fabs(sale.Subtotal), out);
  if (name == "TOTAL") return AppendFormattedNumber(format, std::fabs(sale.Total), out);
  if (name == "PRICE") return AppendFormattedNumber(format, std::fabs(sale.Price), out);
  if (name == "QUANTITY") return AppendFormattedNumber(format, std::fabs(sale.Quantity), out);
  if (name == "QUANTITYUNIT") {
    char quantity[64];
    const double value = std::fabs(sale.Quantity);
    int length = 0;
    if (value < 1e6 && value == std::floor(value)) {
      // What %g writes for a whole number below a million: its digits.
      length = static_cast<int>(std::to_chars(quantity, quantity + sizeof quantity, static_cast<int64_t>(value)).ptr -
                                quantity);
    } else {
      length = std::snprintf(quantity, sizeof quantity, "%g", value);
    }
    std::string text(quantity, length > 0 ? static_cast<size_t>(length) : 0);
    text.append(FieldText(sale.Unit));
    return AppendFormattedText(format, text, out);
  }
  if (name == "NAME") return AppendFormattedText(format, FieldText(sale.Name), out);
  if (name == "UNIT") return AppendFormattedText(format, FieldText(sale.Unit), out);
  if (name == "BARCODE") return AppendFormattedText(format, FieldText(sale.Barcode), out);
}

void DiscountSumFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  if (name == "STDNAME") return AppendFormattedText(format, sum_ < 0.0 ? kDiscountName : kSurchargeName, out);
  if (name == "PERCENT") {
    // A line sold for 0 has no percent to speak of: 0, not a division by zero.
    const double subtotal = sale_.Sale.Subtotal;
    return AppendFormattedNumber(format, subtotal == 0.0 ? 0.0 : std::fabs(sum_) / subtotal * 100.0, out);
  }
  if (name == "TOTAL") return AppendFormattedNumber(format, std::fabs(sum_), out);
}

void TotalDiscountFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  const double amount = discount_.Discount.DiscountAmount;
  if (name == "STDNAME") return AppendFormattedText(format, amount < 0.0 ? kDiscountName : kSurchargeName, out);
  if (name == "PERCENT") return AppendFormattedNumber(format, std::fabs(discount_.Discount.DiscountPercent), out);
  if (name == "TOTAL") return AppendFormattedNumber(format, std::fabs(amount), out);
}

// ---- card fields ----

namespace {

constexpr size_t kCardField = 64;      // each card text is char[64]
constexpr size_t kCardDigitsMax = 63;  // the leading digits come from at most this many
constexpr size_t kCardResultMax = 48;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view LeadingDigits(const char (&field)[kCardField]) {
  size_t n = 0;
  while (n < kCardDigitsMax && IsDigit(field[n])) ++n;
  return std::string_view(field, n);
}

// The expiry date YYMM: digits after the one character that follows the card number.
std::string_view Expiry(const char (&card)[kCardField]) {
  const size_t digits = LeadingDigits(card).size();
  if (digits >= kCardField || card[digits] == 0) return {};
  const size_t start = digits + 1;
  if (start >= kCardField) return {};
  size_t n = 0;
  while (n < 4 && start + n < kCardField && IsDigit(card[start + n])) ++n;
  return std::string_view(card + start, n);
}

// The value of key in a chain of "key:length:value" entries.
std::string_view AttributeValue(const char (&attributes)[kCardField], std::string_view key) {
  size_t pos = 0;
  while (pos < kCardField && attributes[pos] != 0) {
    const size_t keyStart = pos;
    while (pos < kCardField && attributes[pos] != ':' && attributes[pos] != 0) ++pos;
    if (pos >= kCardField || attributes[pos] == 0) return {};
    const std::string_view entryKey(attributes + keyStart, pos - keyStart);
    ++pos;
    size_t length = 0;
    while (pos < kCardField && attributes[pos] != ':') {
      if (!IsDigit(attributes[pos])) return {};
      length = std::min<size_t>(length * 10 + static_cast<size_t>(attributes[pos] - '0'), kCardField);
      ++pos;
    }
    if (pos >= kCardField) return {};
    const size_t value = pos + 1;
    if (length < kCardField && value < kCardField && entryKey == key) {
      size_t n = 0;
      while (n < length && value + n < kCardField && attributes[value + n] != 0) ++n;
      return std::string_view(attributes + value, n);
    }
    pos = value + length;
  }
  return {};
}

std::string CardField(const __QEL_TENDER_ITEM_PART& tender, std::string_view name) {
  std::string text;
  if (name == "AC") {
    text = LeadingDigits(tender.AuthCode);
  } else if (name == "ID") {
    text = LeadingDigits(tender.CardText);
  } else if (name == "CARD_NUMBER_FORMAT_4") {
    const std::string_view digits = LeadingDigits(tender.CardText);
    for (size_t i = 0; i < digits.size(); ++i) {
      text += digits[i];
      if (i % 4 == 3) text += ' ';
    }
  } else if (name == "CARD_NUMBER_ELLIPSIS") {
    const std::string_view digits = LeadingDigits(tender.CardText);
    text = digits.size() < 5 ? digits : digits.substr(digits.size() - 4);
  } else if (name == "ED") {
    text = Expiry(tender.CardText);
  } else if (name == "EY") {
    text = Expiry(tender.CardText).substr(0, 2);
  } else if (name == "EM") {
    const std::string_view expiry = Expiry(tender.CardText);
    if (expiry.size() > 2) text = expiry.substr(2);
  } else {
    text = AttributeValue(tender.CardAttributes, name);
  }
  if (text.size() > kCardResultMax) text.resize(kCardResultMax);
  return text;
}

}  // namespace

void TenderFields::AppendField(std::string_view name, std::string_view format, std::string& out) const {
  const __QEL_TENDER_ITEM_PART& tender = tender_.Tender;
  if (name == "TENDERNAME") return AppendFormattedText(format, tender.Amount > 0.0 ? meanName_ : kChangeName, out);
  if (name == "TOTAL") return AppendFormattedNumber(format, std::fabs(tender.Amount), out);
  if (name == "QUANTITY") return AppendFormattedNumber(format, std::fabs(tender.TenderQuantity), out);
  const std::string text = CardField(tender, name);
  if (!text.empty()) AppendFormattedText(format, text, out);
}

// ---- the automatic sale line ----

bool IsAutoSaleLine(std::string_view pattern) { return pattern == "~AUTO~"; }

std::string AutoSaleLine(const DocumentItem& item, char decimalSeparator) {
  std::string quantity = QuantityText(item, decimalSeparator);
  const std::string description = SaleLine(item, quantity);
  const std::string amount = platform::Format(" *%5.2f", double{item.Sale.Subtotal});
  // "%s%*s": a description longer than the line pads the amount on its right.
  const int width = static_cast<int>(kTemplateLineWidth) - static_cast<int>(description.size());
  return platform::Format("%s%*s", description.c_str(), width, amount.c_str());
}

void RenderSaleItem(std::string_view pattern, const DocumentItem& item, char decimalSeparator,
                    std::vector<std::string>& lines) {
  if (IsAutoSaleLine(pattern)) {
    WrapText(AutoSaleLine(item, decimalSeparator), kTemplateLineWidth, lines);
    return;
  }
  RenderPattern(pattern, SaleItemFields(item), kTemplateLineWidth, lines);
}

}  // namespace qel
