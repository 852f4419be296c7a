#pragma once
// Documents of the cash desk: what the cashier rang up (a spec), the host's
// own resolved form with its totals (kept as JSON in the database), and the
// printing and annulment of one document within a component session.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "store.h"

namespace qel::host {

class ComponentSession;

inline constexpr int32_t kDocSale = 1, kDocReturn = 3, kDocCashOut = 4, kDocCashIn = 5, kDocText = 7;

// "sale", "return", "cash_out", "cash_in", "text"; nullopt for anything else.
std::optional<int32_t> DocTypeFromName(const std::string& name);
std::string DocTypeName(int32_t docType);

// A discount (negative) or surcharge (positive): an amount, or a percent of
// what it applies to (a percent alone is a discount of that percent).
struct DiscountSpec {
  std::optional<double> amount;
  std::optional<double> percent;
};

struct LineSpec {
  enum class Kind { Goods, Tender, Client, Discount, Text };
  Kind kind = Kind::Goods;
  // goods (UTF-8); a text document's line
  std::string name;
  std::string unit;
  double quantity = 1;
  double price = 0;
  std::vector<DiscountSpec> discounts;  // goods and client
  // tender: a host tender ID, a tender name (any case) or "cash"; no amount
  // pays what is left of the total
  std::string tender;
  std::optional<double> amount;   // tender, receipt-wide discount
  // tender: what a card payment tells the slip (UTF-8): the card text (number,
  // a separator, YYMM), the authorisation code, named values
  std::string card, auth;
  std::vector<std::pair<std::string, std::string>> cardAttributes;
  std::optional<double> percent;  // receipt-wide discount
  int32_t client = 0;
  int32_t policy = 0;   // receipt-wide discount: the policy whose name is printed
  bool change = false;  // a change tender kept from an earlier build
};

struct DocumentSpec {
  int32_t docType = kDocSale;
  std::vector<LineSpec> lines;
  int32_t templateId = -1;  // a sale or return printed as a slip by that template
};

// {"type": "sale", "items": [...], "template": ID} as scenario files and the
// database hold it; throws std::exception with a message on a malformed
// document.
DocumentSpec DocumentSpecFromJson(const nlohmann::json& document);
// The items of a spec only (the database's items column).
std::vector<LineSpec> LinesFromJson(const nlohmann::json& items);

// The resolved document: tenders by ID, every amount explicit, line totals,
// the document total and the change tender.
struct BuiltLine {
  LineSpec::Kind kind = LineSpec::Kind::Goods;
  std::string name, unit;
  double quantity = 1, price = 0, subtotal = 0, total = 0;
  struct Discount {
    double amount = 0, percent = 0;
  };
  std::vector<Discount> discounts;
  int32_t tender = 0;
  double amount = 0;
  std::string card, auth;
  std::vector<std::pair<std::string, std::string>> cardAttributes;
  double percent = 0;
  int32_t client = 0;
  int32_t policy = 0;
  bool change = false;
};

struct BuiltDocument {
  int32_t docType = kDocSale;
  std::vector<BuiltLine> lines;
  double total = 0;
  int32_t templateId = -1;
};

// Host tenders are looked up by name or ID; false with a message when a
// tender is unknown or the document has no lines it could print.
bool BuildDocument(Host& host, const DocumentSpec& spec, BuiltDocument* built, std::string* error);
std::string LinesToJson(const BuiltDocument& built);

// The host tender that "cash" names: the first tender of the printer's cash
// payment mean, else a tender named so, else 1.
int32_t CashTenderId(Host& host);

struct DocumentOutcome {
  StepResult result;
  std::optional<StoredDocument> stored;  // the row after the operation
};

// Stores the document, prints it, and writes back what the module set
// (Fiscalized, FiscalizeDateTime, ForeignID), also after a failure.
DocumentOutcome PrintDocumentIn(Host& host, ComponentSession& session, const BuiltDocument& built);
// Annuls a stored document; on success the host marks it annulled.
DocumentOutcome AnnulIn(Host& host, ComponentSession& session, int32_t docId);

// One line per stored document (with --json also the list of DocumentJson).
void PrintDocuments(Host& host);
std::string DescribeDocument(const StoredDocument& d);
// The stored document as a step's JSON output shows it: DocID, DocType, its
// type's name, Total, ForeignID, Fiscalized with FiscalizeDateTime, Annulled
// with AnnulDateTime (null when not), and the print state.
nlohmann::ordered_json DocumentJson(const StoredDocument& d);

}  // namespace qel::host
