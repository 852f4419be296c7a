#pragma once
// The fields of each pattern kind of a template, over the host's records.
// Amounts print as absolute values; texts are cp1251.
#include <string>
#include <string_view>
#include <vector>

#include "documents/doc_print_helper.h"
#include "qel/document_records.h"
#include "qel/platform/regional.h"
#include "templates/pattern.h"

namespace qel {

// Header and footer lines: TOTAL, CREATEDATETIME, FISCALIZEDATETIME,
// ANNULDATETIME, FOREIGNID and FOREIGNID1 (ForeignID up to its first blank
// or digit 0), the last two without FORMAT.
class DocumentFields final : public PatternFields {
 public:
  DocumentFields(const __QEL_DOCUMENT& doc, const platform::RegionalSettings& regional)
      : doc_(doc), regional_(regional) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const __QEL_DOCUMENT& doc_;
  const platform::RegionalSettings& regional_;
};

// The document's total line: TOTAL.
class DocTotalFields final : public PatternFields {
 public:
  explicit DocTotalFields(const __QEL_DOCUMENT& doc) : doc_(doc) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const __QEL_DOCUMENT& doc_;
};

// A client: NICKNAME, FIRSTNAME, LASTNAME, PATRONYMICNAME (an empty one a
// single blank), BIRTHDAY, FIRSTDAY.
class ClientFields final : public PatternFields {
 public:
  ClientFields(const __QEL_CLIENT_INFO& client, const platform::RegionalSettings& regional)
      : client_(client), regional_(regional) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const __QEL_CLIENT_INFO& client_;
  const platform::RegionalSettings& regional_;
};

// A goods line: SUBTOTAL, TOTAL, PRICE, QUANTITY, QUANTITYUNIT, NAME, UNIT, BARCODE.
class SaleItemFields final : public PatternFields {
 public:
  explicit SaleItemFields(const DocumentItem& item) : item_(item) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const DocumentItem& item_;
};

// The sum of a goods line's own discounts: STDNAME, PERCENT (of the line's
// Subtotal; 0 for a Subtotal of 0), TOTAL.
class DiscountSumFields final : public PatternFields {
 public:
  DiscountSumFields(const DocumentItem& sale, double sum) : sale_(sale), sum_(sum) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const DocumentItem& sale_;
  double sum_;
};

// A receipt-wide discount: STDNAME, PERCENT, TOTAL.
class TotalDiscountFields final : public PatternFields {
 public:
  explicit TotalDiscountFields(const DocumentItem& discount) : discount_(discount) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const DocumentItem& discount_;
};

// A tender: TENDERNAME (the payment mean's name for an amount above 0, else
// "СДАЧА:"), TOTAL, QUANTITY, the card fields ID, AC, CARD_NUMBER_FORMAT_4,
// CARD_NUMBER_ELLIPSIS, ED, EY, EM, and any other name looked up as a key of
// CardAttributes. A card field that comes out empty prints nothing.
class TenderFields final : public PatternFields {
 public:
  TenderFields(const DocumentItem& tender, std::string_view meanName) : tender_(tender), meanName_(meanName) {}
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override;

 private:
  const DocumentItem& tender_;
  std::string_view meanName_;
};

// A SaleItem pattern that is exactly "~AUTO~" is the goods line as a receipt
// registers it, its Subtotal right-aligned after it.
bool IsAutoSaleLine(std::string_view pattern);
std::string AutoSaleLine(const DocumentItem& item, char decimalSeparator);

// A goods line's lines by its pattern, "~AUTO~" included.
void RenderSaleItem(std::string_view pattern, const DocumentItem& item, char decimalSeparator,
                    std::vector<std::string>& lines);

}  // namespace qel
