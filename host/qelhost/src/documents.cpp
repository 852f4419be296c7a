// Documents: from what the cashier rang up to the record the module prints,
// and back into the host's database with what the module wrote into it.
#include "documents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "config_text.h"
#include "data_and_texts.h"
#include "emulator_control.h"
#include "qel/document_records.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "session.h"

namespace qel::host {
namespace {

using json = nlohmann::json;

// The two operations handed to ComponentSession::Run; both take a complete print record as their
// data.
constexpr const char* kPrintDocumentGuid = "{8961C2F8-5251-4F06-9465-556DFE277A0D}";
constexpr const char* kAnnulmentGuid = "{D8EA7DDD-0D26-4AB1-A2C0-A52B81CAB0AF}";
// Values of ItemType. Each tells which part of the item FillRecord has filled, so the number and
// the part must be changed together.
constexpr int32_t kItemText = 1, kItemSale = 2, kItemTender = 3, kItemClient = 4, kItemDiscount = 5;
// Tolerance when tendered sums are compared with the total, so that the tiny errors of adding
// doubles do not produce a change line.
constexpr double kHalfKopeck = 0.005;

// Rounds to hundredths with halves going away from zero, so a discount and its opposite round to
// the same size: -2.1827 becomes -2.18.
double Round2(double value) { return std::round(value * 100.0) / 100.0; }

// Lower case of ASCII and Cyrillic letters, in cp1251.
std::string LowerCp1251(std::string text) {
  for (char& c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and the Cyrillic comparisons
    // below would not match them. 0xA8 is tested separately because that letter lies outside the
    // main block of capitals.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
      c = static_cast<char>(b + 32);
    else if (b >= 0xC0 && b <= 0xDF)
      c = static_cast<char>(b + 32);
    else if (b == 0xA8)
      c = static_cast<char>(0xB8);
  }
  return text;
}

// Cuts text that does not fit and always ends it with a zero byte, so width must be at least 1. In
// cp1251 a letter is one byte, so a cut cannot split one.
void CopyText(char* field, size_t width, const std::string& cp1251) {
  const size_t n = std::min(cp1251.size(), width - 1);
  std::memcpy(field, cp1251.data(), n);
  field[n] = '\0';
}

// Stops at the zero byte or at the field's width, so a field that the module filled to the brim is
// not read past its end.
std::string FieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// --- JSON

double Number(const json& value, const char* what) {
  if (!value.is_number()) throw std::runtime_error(std::string(what) + " must be a number");
  return value.get<double>();
}

// A null counts as a missing key; any other value that is not a number throws.
std::optional<double> OptionalNumber(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return Number(object.at(key), key);
}

// A missing list means no discounts, while a list of the wrong shape throws. Each entry needs an
// amount or a percent and may have both.
std::vector<DiscountSpec> DiscountsFromJson(const json& line) {
  std::vector<DiscountSpec> discounts;
  if (!line.contains("discounts")) return discounts;
  const json& list = line.at("discounts");
  if (!list.is_array()) throw std::runtime_error("discounts must be a list");
  for (const json& d : list) {
    if (!d.is_object()) throw std::runtime_error("a discount must be an object {amount, percent}");
    DiscountSpec spec{OptionalNumber(d, "amount"), OptionalNumber(d, "percent")};
    if (!spec.amount && !spec.percent) throw std::runtime_error("a discount needs an amount or a percent");
    discounts.push_back(spec);
  }
  return discounts;
}

// Reads one item and is also the way back from LinesToJson. Its own checks throw
// std::runtime_error, and the JSON library throws its own exceptions for some wrong types, such as
// a unit that is not a text; callers should catch std::exception.
LineSpec LineFromJson(const json& item) {
  if (!item.is_object() || !item.contains("kind") || !item.at("kind").is_string())
    throw std::runtime_error("an item must be an object with a kind");
  const std::string kind = item.at("kind").get<std::string>();
  LineSpec line;
  if (kind == "goods") {
    line.kind = LineSpec::Kind::Goods;
    if (!item.contains("name") || !item.at("name").is_string()) throw std::runtime_error("goods need a name");
    line.name = item.at("name").get<std::string>();
    if (item.contains("unit")) line.unit = item.at("unit").get<std::string>();
    line.quantity = OptionalNumber(item, "quantity").value_or(1.0);
    if (!item.contains("price")) throw std::runtime_error("goods need a price");
    line.price = Number(item.at("price"), "price");
    line.discounts = DiscountsFromJson(item);
  } else if (kind == "tender") {
    line.kind = LineSpec::Kind::Tender;
    if (!item.contains("tender")) throw std::runtime_error("a tender item needs a tender");
    const json& tender = item.at("tender");
    // An ID is kept as digits, since LineSpec holds the tender as text; ResolveTender turns it
    // back into a number. Stored documents take this path, because LinesToJson writes IDs.
    if (tender.is_number_integer())
      line.tender = std::to_string(tender.get<int32_t>());
    else if (tender.is_string())
      line.tender = tender.get<std::string>();
    else
      throw std::runtime_error("tender must be a host tender ID or name");
    line.amount = OptionalNumber(item, "amount");
    // Keeps the mark on a change line when a stored document is read back for annulment.
    line.change = item.value("change", false);
    line.card = item.value("card", std::string());
    line.auth = item.value("auth", std::string());
    if (item.contains("card_attributes")) {
      const json& attributes = item.at("card_attributes");
      if (!attributes.is_object()) throw std::runtime_error("card_attributes must be an object {KEY: VALUE}");
      for (const auto& [key, value] : attributes.items()) {
        if (!value.is_string()) throw std::runtime_error("a card attribute's value must be a text");
        line.cardAttributes.emplace_back(key, value.get<std::string>());
      }
    }
  } else if (kind == "client") {
    line.kind = LineSpec::Kind::Client;
    if (!item.contains("client") || !item.at("client").is_number_integer())
      throw std::runtime_error("a client item needs a client ID");
    line.client = item.at("client").get<int32_t>();
    line.discounts = DiscountsFromJson(item);
  } else if (kind == "discount") {
    line.kind = LineSpec::Kind::Discount;
    line.amount = OptionalNumber(item, "amount");
    line.percent = OptionalNumber(item, "percent");
    if (!line.amount && !line.percent) throw std::runtime_error("a discount needs an amount or a percent");
    line.policy = item.value("policy", 1);
  } else if (kind == "text") {
    line.kind = LineSpec::Kind::Text;
    if (!item.contains("text") || !item.at("text").is_string()) throw std::runtime_error("a text item needs a text");
    line.name = item.at("text").get<std::string>();
  } else {
    throw std::runtime_error("unknown item kind \"" + kind + "\" (goods, tender, client, discount, text)");
  }
  return line;
}

// Writes the amount and the percent together, so that Resolve takes both as they are when the
// document is read back and computes neither again.
json DiscountsToJson(const std::vector<BuiltLine::Discount>& discounts) {
  json list = json::array();
  for (const auto& d : discounts) list.push_back({{"amount", d.amount}, {"percent", d.percent}});
  return list;
}

// --- building the module's record

// The module's record with the host-owned items it points to.
class PrintRecord {
 public:
  // After zeroing, the references are set to -1 as the value for none, because a plain 0 would
  // read as an ID. The same is done for each item in Add.
  PrintRecord() {
    std::memset(&data_, 0, sizeof data_);
    __QEL_DOCUMENT& d = data_.Document;
    d.PK = {-1, -1, -1};
    for (int32_t& r : d.HostRefs12) r = -1;
    for (int32_t& r : d.HostRefs60) r = -1;
    d.HostRef120 = -1;
    for (int32_t& r : d.HostRefs256) r = -1;
    for (int32_t& r : d.HostRefs368) r = -1;
    data_.TemplateId = -1;
  }
  // The record points into this object's own vectors; a copy would still point at the items of the
  // original.
  PrintRecord(const PrintRecord&) = delete;
  PrintRecord& operator=(const PrintRecord&) = delete;

  __QEL_DOCUMENT_PRINT_DATA& data() { return data_; }
  const __QEL_DOCUMENT_PRINT_DATA& data() const { return data_; }

  // Each item has its own allocation, so the returned reference stays valid while further items
  // are added. ItemID counts from 1 in the order of adding, across all types.
  __QEL_DOCUMENT_ITEM& Add(int32_t type, std::vector<int32_t> links = {}) {
    auto item = std::make_unique<__QEL_DOCUMENT_ITEM>();
    std::memset(item.get(), 0, sizeof(__QEL_DOCUMENT_ITEM));
    for (int32_t& r : item->HostRefs0) r = -1;
    item->ItemID = static_cast<int32_t>(items_.size()) + 1;
    item->ItemType = type;
    item->PolicyID = -1;
    // The links live in their own allocation because the item holds only a bare pointer to them;
    // they must last as long as the record.
    links_.push_back(std::make_unique<std::vector<int32_t>>(std::move(links)));
    item->LinkCount = static_cast<uint32_t>(links_.back()->size());
    item->Links = links_.back()->empty() ? nullptr : links_.back()->data();
    items_.push_back(std::move(item));
    pointers_.push_back(items_.back().get());
    data_.Items.Count = static_cast<uint32_t>(pointers_.size());
    // Set again after every addition, because growing the vector may move the pointer array.
    data_.Items.Data = pointers_.data();
    return *items_.back();
  }

 private:
  __QEL_DOCUMENT_PRINT_DATA data_;
  std::vector<std::unique_ptr<__QEL_DOCUMENT_ITEM>> items_;
  std::vector<std::unique_ptr<std::vector<int32_t>>> links_;
  std::vector<__QEL_DOCUMENT_ITEM*> pointers_;
};

// Ties each discount to its line by the owner's ItemID, so the owner has to be added first. The
// PolicyID of these items stays -1.
void AddDiscounts(PrintRecord& record, int32_t owner, const std::vector<BuiltLine::Discount>& discounts) {
  for (const auto& d : discounts) {
    __QEL_DOCUMENT_ITEM& item = record.Add(kItemDiscount, {owner});
    item.Discount.DiscountAmount = d.amount;
    item.Discount.DiscountPercent = d.percent;
  }
}

// Returns and annulments register each goods line at its Total and print no
// discounts of their own, so the client and receipt-wide discounts are
// spread over the goods lines: the lines then add up to what was paid.
std::vector<double> SpreadTotals(const BuiltDocument& built) {
  // Gets one entry for every line, not only for goods, so that FillRecord can use the same index
  // for both lists.
  std::vector<double> totals;
  double goods = 0;
  size_t last = 0;
  for (const BuiltLine& line : built.lines) {
    totals.push_back(line.total);
    if (line.kind != LineSpec::Kind::Goods) continue;
    goods += line.total;
    last = totals.size() - 1;
  }
  // What the client and receipt discounts changed: negative for a discount, zero when there were
  // none.
  const double rest = Round2(built.total - goods);
  // Without goods there is nothing to spread over, and the division below would be by zero.
  if (goods == 0.0 || rest == 0.0) return totals;
  double spread = 0;
  for (size_t i = 0; i < built.lines.size(); ++i) {
    if (built.lines[i].kind != LineSpec::Kind::Goods) continue;
    // Each line takes a share in proportion to its total, and the last goods line takes the
    // remainder, so no kopeck is lost to rounding. For 86.80 and 32.50 with a rest of -3.00 the
    // shares are -2.18 and -0.82, giving 84.62 and 31.68, together 116.30.
    const double share = i == last ? Round2(rest - spread) : Round2(rest * built.lines[i].total / goods);
    spread += share;
    totals[i] = Round2(totals[i] + share);
  }
  return totals;
}

// The card's named values as the tender item holds them: KEY:LENGTH:VALUE, one after the other.
std::string CardAttributesText(const BuiltLine& line) {
  std::string text;
  for (const auto& [key, value] : line.cardAttributes) {
    // The length counts cp1251 bytes, so the value is converted before it is measured; in UTF-8 a
    // Cyrillic letter would count twice. The length also lets a value contain colons: AB with
    // value 1:2 becomes AB:3:1:2.
    const std::string cp = platform::Utf8ToCp1251(value);
    text += platform::Utf8ToCp1251(key) + ":" + std::to_string(cp.size()) + ":" + cp;
  }
  return text;
}

// Adds the items in line order, each line's discounts right after it, so ItemIDs run ahead of line
// numbers once a line has discounts. With spreadDiscounts the goods totals already include the
// receipt-wide and client discounts.
void FillRecord(PrintRecord& record, const BuiltDocument& built, bool spreadDiscounts) {
  record.data().TemplateId = built.templateId;
  __QEL_DOCUMENT& doc = record.data().Document;
  doc.DocType = built.docType;
  doc.Total = built.total;
  const std::vector<double> spread = SpreadTotals(built);
  for (size_t i = 0; i < built.lines.size(); ++i) {
    const BuiltLine& line = built.lines[i];
    switch (line.kind) {
      case LineSpec::Kind::Goods: {
        __QEL_DOCUMENT_ITEM& item = record.Add(kItemSale);
        item.Sale.Quantity = line.quantity;
        item.Sale.Price = line.price;
        item.Sale.Subtotal = line.subtotal;
        // Only Total changes with the spreading; Price, Subtotal and the discount items keep the
        // line's own figures.
        item.Sale.Total = spreadDiscounts ? spread[i] : line.total;
        CopyText(item.Sale.Name, sizeof item.Sale.Name, platform::Utf8ToCp1251(line.name));
        CopyText(item.Sale.Unit, sizeof item.Sale.Unit, platform::Utf8ToCp1251(line.unit));
        AddDiscounts(record, item.ItemID, line.discounts);
        break;
      }
      case LineSpec::Kind::Tender: {
        __QEL_DOCUMENT_ITEM& item = record.Add(kItemTender);
        item.Tender.TenderID = line.tender;
        item.Tender.Amount = line.amount;
        item.Tender.TenderQuantity = 1;
        CopyText(item.Tender.CardText, sizeof item.Tender.CardText, platform::Utf8ToCp1251(line.card));
        CopyText(item.Tender.AuthCode, sizeof item.Tender.AuthCode, platform::Utf8ToCp1251(line.auth));
        CopyText(item.Tender.CardAttributes, sizeof item.Tender.CardAttributes, CardAttributesText(line));
        break;
      }
      case LineSpec::Kind::Text: {
        __QEL_DOCUMENT_ITEM& item = record.Add(kItemText);
        CopyText(item.TextLine.Text, sizeof item.TextLine.Text, platform::Utf8ToCp1251(line.name));
        break;
      }
      case LineSpec::Kind::Client: {
        __QEL_DOCUMENT_ITEM& item = record.Add(kItemClient);
        item.Client.ClientID = line.client;
        AddDiscounts(record, item.ItemID, line.discounts);
        break;
      }
      case LineSpec::Kind::Discount: {
        // Added without links, unlike the discounts of a goods or client line, and it carries the
        // policy of the document line.
        __QEL_DOCUMENT_ITEM& item = record.Add(kItemDiscount);
        item.PolicyID = line.policy;
        item.Discount.DiscountAmount = line.amount;
        item.Discount.DiscountPercent = line.percent;
        break;
      }
    }
  }
}

// Copies the row's header fields into the record. DocID comes from the store, so the document must
// have been added before this is called.
void FillHeader(PrintRecord& record, const StoredDocument& stored) {
  __QEL_DOCUMENT& doc = record.data().Document;
  doc.PK.DocID = stored.docId;
  doc.CreateDateTime = stored.createdAt;
  doc.FiscalizeDateTime = stored.fiscalizedAt;
  doc.AnnulDateTime = stored.annulledAt;
  doc.Fiscalized = stored.fiscalized ? 1 : 0;
  doc.Annulled = stored.annulled ? 1 : 0;
  CopyText(doc.ForeignID, sizeof doc.ForeignID, stored.foreignId);
}

// What the module wrote into the header goes back into the row. A slip
// printed by a template is printed without being fiscalised.
void ReadBack(const PrintRecord& record, bool printed, StoredDocument& stored) {
  // Reads the header after the run. The module's Fiscalized mark decides first, even when the run
  // itself did not end well; only without it does the run's result choose between Printed and
  // Failed.
  const __QEL_DOCUMENT& doc = record.data().Document;
  stored.fiscalized = doc.Fiscalized != 0;
  stored.fiscalizedAt = doc.FiscalizeDateTime;
  stored.foreignId = FieldText(doc.ForeignID, sizeof doc.ForeignID);
  stored.state = stored.fiscalized ? PrintState::Fiscalised : printed ? PrintState::Printed : PrintState::Failed;
}

// Notes the printer and its last document number as the operation begins:
// should the host stop before the outcome comes back, what the printer closes
// after that number tells its next start what became of the document.
void NotePrinter(Host& host, StoredDocument& stored) {
  // The printer is noted first because the status call asks for that same device.
  stored.printer = PrinterDevice(host);
  stored.printerLastDocument = EmulatorStatus(stored.printer).documentNumber;
}

const char* StateText(const StoredDocument& d) {
  // An unfinished annulment hides the print state, which is still kept in the row.
  if (d.annulling) return "annulling";
  switch (d.state) {
    case PrintState::Settled:
      return "settled after restart";
    case PrintState::NotPrinted:
      return "not printed (restart)";
    default:
      return PrintStateName(d.state);
  }
}

// Resolves a tender given by ID, by name or as "cash".
bool ResolveTender(Host& host, const std::string& given, int32_t* id, std::string* error) {
  // Tries an ID first, then a name, then the word cash. Text that is wholly a number is taken as
  // an ID only: an unknown one is an error and is not tried as a name.
  const std::vector<DataRow> tenders = DataTenders();
  char* end = nullptr;
  const long number = std::strtol(given.c_str(), &end, 10);
  if (!given.empty() && end && *end == '\0') {
    for (const DataRow& t : tenders)
      if (t.id == number) {
        *id = t.id;
        return true;
      }
    *error = "no host tender with ID " + given;
    return false;
  }
  // The data holds names in cp1251, so the wanted name is converted before both sides are put in
  // lower case; "VISA" finds "Visa".
  const std::string wanted = LowerCp1251(platform::Utf8ToCp1251(given));
  for (const DataRow& t : tenders)
    if (LowerCp1251(t.name) == wanted) {
      *id = t.id;
      return true;
    }
  // Reached only when no tender bears this name, so a tender really called cash comes before the
  // configured one.
  if (wanted == "cash") {
    *id = CashTenderId(host);
    return true;
  }
  // Lists the known names in the error, converted to UTF-8 like the rest of the message.
  std::string names;
  for (const DataRow& t : tenders) names += (names.empty() ? "" : ", ") + platform::Cp1251ToUtf8(t.name);
  *error = "no host tender named \"" + given + "\" (cash, " + names + ", or an ID)";
  return false;
}

// A discount resolved against the amount it applies to.
BuiltLine::Discount Resolve(const DiscountSpec& spec, double base) {
  BuiltLine::Discount d;
  // A given amount wins over the percent and keeps its sign. The percent is then only derived for
  // the record: -5.00 on 91.80 gives about 5.45, and a zero base gives 0 instead of a division by
  // zero.
  if (spec.amount) {
    d.amount = *spec.amount;
    d.percent = spec.percent.value_or(base != 0.0 ? std::fabs(d.amount) / base * 100.0 : 0.0);
  } else {
    d.percent = spec.percent.value_or(0.0);
    // A percent is positive for a discount while the amount is negative: 5 percent of 91.80 gives
    // -4.59.
    d.amount = -Round2(base * d.percent / 100.0);
  }
  return d;
}

// Subtotal = quantity x price; total = subtotal + the line's own discounts.
BuiltLine GoodsLine(const LineSpec& s) {
  BuiltLine line;
  line.kind = LineSpec::Kind::Goods;
  line.name = s.name;
  line.unit = s.unit;
  line.quantity = s.quantity;
  line.price = s.price;
  // Rounded before the discounts, so percentages apply to the same amount that goes into the
  // record.
  line.subtotal = Round2(s.quantity * s.price);
  double total = line.subtotal;
  for (const DiscountSpec& d : s.discounts) {
    // Every discount is taken from the subtotal, not from what the one before left: 10 and 5
    // percent on 100.00 leave 85.00, not 85.50.
    line.discounts.push_back(Resolve(d, line.subtotal));
    total += line.discounts.back().amount;
  }
  line.total = Round2(total);
  return line;
}

}  // namespace

// The names accepted in JSON. It must match DocTypeName for the known types; an unknown name gives
// an empty result.
std::optional<int32_t> DocTypeFromName(const std::string& name) {
  if (name == "sale") return kDocSale;
  if (name == "return") return kDocReturn;
  if (name == "cash_out") return kDocCashOut;
  if (name == "cash_in") return kDocCashIn;
  if (name == "text") return kDocText;
  return std::nullopt;
}

// An unknown number still gives a readable text, but DocTypeFromName does not accept that text
// back.
std::string DocTypeName(int32_t docType) {
  switch (docType) {
    case kDocSale:
      return "sale";
    case kDocReturn:
      return "return";
    case kDocCashOut:
      return "cash_out";
    case kDocCashIn:
      return "cash_in";
    case kDocText:
      return "text";
    default:
      return "type " + std::to_string(docType);
  }
}

// Throws on the first bad item, so the caller gets either all lines or none.
std::vector<LineSpec> LinesFromJson(const json& items) {
  if (!items.is_array()) throw std::runtime_error("items must be a list");
  std::vector<LineSpec> lines;
  for (const json& item : items) lines.push_back(LineFromJson(item));
  return lines;
}

// Items may be missing here; BuildDocument refuses a document that ends up with no lines. Errors
// are thrown, not returned.
DocumentSpec DocumentSpecFromJson(const json& document) {
  if (!document.is_object() || !document.contains("type") || !document.at("type").is_string())
    throw std::runtime_error("a document needs a type (sale, return, cash_in, cash_out)");
  DocumentSpec spec;
  const auto type = DocTypeFromName(document.at("type").get<std::string>());
  if (!type) throw std::runtime_error("unknown document type \"" + document.at("type").get<std::string>() + "\"");
  spec.docType = *type;
  if (document.contains("items")) spec.lines = LinesFromJson(document.at("items"));
  if (document.contains("template")) {
    if (!document.at("template").is_number_integer()) throw std::runtime_error("template must be a template ID");
    spec.templateId = document.at("template").get<int32_t>();
  }
  return spec;
}

// Looks in three places: the tender set for the printer's payment mean 0, then a tender named as
// cash in English or Russian, then ID 1. The configuration is loaded on every call, so an edit
// takes effect at once.
int32_t CashTenderId(Host& host) {
  try {
    ConfigAccess access(host);
    bool stored = false;
    const int32_t cash = FirstTenderOfPaymentMean(access.Load(&stored), 0);
    if (cash != -1) return cash;
  } catch (const std::exception&) {
    // No readable configuration: fall back on the names.
  }
  for (const DataRow& t : DataTenders()) {
    const std::string name = LowerCp1251(t.name);
    if (name == "cash" || name == LowerCp1251(platform::Utf8ToCp1251("Наличные"))) return t.id;
  }
  return 1;
}

// Works in two passes: the first finds the total, the second makes the lines and fills the open
// tender. The result is handed over only at the end, so on false *built is untouched and *error
// says why.
bool BuildDocument(Host& host, const DocumentSpec& spec, BuiltDocument* built, std::string* error) {
  BuiltDocument b;
  b.docType = spec.docType;
  b.templateId = spec.templateId;
  const bool receipt = spec.docType == kDocSale || spec.docType == kDocReturn;
  // Goods first: client and receipt-wide percentages apply to their sum.
  double goods = 0;
  for (const LineSpec& s : spec.lines)
    if (s.kind == LineSpec::Kind::Goods) goods += GoodsLine(s).total;
  double total = goods;
  // A client's percentages are taken from the sum of the goods after their own discounts.
  for (const LineSpec& s : spec.lines)
    if (s.kind == LineSpec::Kind::Client)
      for (const DiscountSpec& d : s.discounts) total += Resolve(d, goods).amount;
  // Fixed here so that each receipt discount uses the same base, whatever their number. With goods
  // of 200.00, a client's 5 percent leaves 190.00, and a receipt discount of 10 percent then takes
  // 19.00, leaving 171.00.
  const double beforeReceiptDiscounts = total;
  for (const LineSpec& s : spec.lines)
    if (s.kind == LineSpec::Kind::Discount)
      total += Resolve(DiscountSpec{s.amount, s.percent}, beforeReceiptDiscounts).amount;

  // Lines in the order given; the sums above use the same rules.
  double tendered = 0;
  int32_t openTender = -1;  // a tender without an amount pays the rest
  for (const LineSpec& s : spec.lines) {
    BuiltLine line;
    line.kind = s.kind;
    switch (s.kind) {
      case LineSpec::Kind::Goods:
        line = GoodsLine(s);
        break;
      case LineSpec::Kind::Tender:
        if (!ResolveTender(host, s.tender, &line.tender, error)) return false;
        line.change = s.change;
        line.card = s.card;
        line.auth = s.auth;
        line.cardAttributes = s.cardAttributes;
        if (s.amount) {
          line.amount = *s.amount;
          tendered += line.amount;
        } else if (openTender < 0) {
          // An index is kept, not a pointer, because the vector may move its lines as more are
          // added.
          openTender = static_cast<int32_t>(b.lines.size());
        } else {
          *error = "only one tender may leave its amount open";
          return false;
        }
        break;
      case LineSpec::Kind::Client:
        line.client = s.client;
        for (const DiscountSpec& d : s.discounts) line.discounts.push_back(Resolve(d, goods));
        break;
      case LineSpec::Kind::Discount: {
        // Uses the base from the first pass; another base would make the printed lines disagree
        // with the total.
        const BuiltLine::Discount d = Resolve(DiscountSpec{s.amount, s.percent}, beforeReceiptDiscounts);
        line.amount = d.amount;
        line.percent = d.percent;
        line.policy = s.policy;
        break;
      }
      case LineSpec::Kind::Text:
        line.name = s.name;
        break;
    }
    b.lines.push_back(line);
  }
  // A document that is neither a sale nor a return is worth what its tenders add up to, so cash in
  // of 1000.00 has that total.
  if (!receipt) total = tendered;
  b.total = Round2(total);
  if (openTender >= 0) {
    // Never negative: when the other tenders already cover the total, the open one gets 0.00 and
    // the surplus becomes change below.
    b.lines[static_cast<size_t>(openTender)].amount = std::max(0.0, Round2(b.total - tendered));
    tendered += b.lines[static_cast<size_t>(openTender)].amount;
    if (!receipt) b.total = Round2(tendered);
  }
  // Only receipts give change. In a document read back from the store the negative change line is
  // already among the tenders, so the sum meets the total and no second change line is added.
  if (receipt && tendered > b.total + kHalfKopeck) {
    // Paid more than the total: the change goes back in cash.
    BuiltLine change;
    change.kind = LineSpec::Kind::Tender;
    change.tender = CashTenderId(host);
    change.amount = -Round2(tendered - b.total);
    change.change = true;
    b.lines.push_back(change);
  }
  if (b.lines.empty()) {
    *error = "the document has no items";
    return false;
  }
  *built = std::move(b);
  return true;
}

// Writes the resolved lines, not the ones first asked for: tender IDs, filled-in amounts and the
// change line. AnnulIn can therefore rebuild the document without working out the open amounts
// again. Subtotals and totals are left out, as GoodsLine computes them anew.
std::string LinesToJson(const BuiltDocument& built) {
  json items = json::array();
  for (const BuiltLine& l : built.lines) {
    switch (l.kind) {
      case LineSpec::Kind::Goods:
        items.push_back({{"kind", "goods"},
                         {"name", l.name},
                         {"unit", l.unit},
                         {"quantity", l.quantity},
                         {"price", l.price},
                         {"discounts", DiscountsToJson(l.discounts)}});
        break;
      case LineSpec::Kind::Tender: {
        json t = {{"kind", "tender"}, {"tender", l.tender}, {"amount", l.amount}};
        // Optional keys are written only when set; LineFromJson supplies the same defaults for
        // missing ones.
        if (l.change) t["change"] = true;
        if (!l.card.empty()) t["card"] = l.card;
        if (!l.auth.empty()) t["auth"] = l.auth;
        if (!l.cardAttributes.empty()) {
          json attributes = json::object();
          for (const auto& [key, value] : l.cardAttributes) attributes[key] = value;
          t["card_attributes"] = attributes;
        }
        items.push_back(t);
        break;
      }
      case LineSpec::Kind::Client:
        items.push_back({{"kind", "client"}, {"client", l.client}, {"discounts", DiscountsToJson(l.discounts)}});
        break;
      case LineSpec::Kind::Discount:
        items.push_back({{"kind", "discount"}, {"amount", l.amount}, {"percent", l.percent}, {"policy", l.policy}});
        break;
      case LineSpec::Kind::Text:
        items.push_back({{"kind", "text"}, {"text", l.name}});
        break;
    }
  }
  return items.dump();
}

// Stores the row first, then prints, then stores the outcome, so a document that reached the
// printer is always known to the host. An outcome without a stored document means that nothing was
// sent.
DocumentOutcome PrintDocumentIn(Host& host, ComponentSession& session, const BuiltDocument& built) {
  DocumentOutcome outcome;
  StoredDocument stored;
  stored.docType = built.docType;
  stored.createdAt = platform::SystemClock().Now();
  stored.total = built.total;
  stored.itemsJson = LinesToJson(built);
  // This is the state a row keeps if the host stops during the run.
  stored.state = PrintState::Printing;
  NotePrinter(host, stored);
  stored.docId = host.store().AddDocument(stored);
  const std::string step = DocTypeName(built.docType) + " " + std::to_string(stored.docId);
  // A negative id means that the row was not written. Printing is refused, and the result block
  // carries -2 with a text, so callers see the failure in the same form as a module result.
  if (stored.docId < 0) {
    outcome.result.block.Result = -2;
    std::snprintf(outcome.result.block.Text, sizeof outcome.result.block.Text,
                  "host: the document could not be stored");
    host.Report(step, outcome.result);
    return outcome;
  }
  host.Print("document " + std::to_string(stored.docId) + ": " + DocTypeName(built.docType) + ", total " +
             Money(built.total));
  PrintRecord record;
  // Only a return has its receipt-wide discounts spread over the goods; other documents pass them
  // as separate items.
  FillRecord(record, built, built.docType == kDocReturn);
  FillHeader(record, stored);
  // The module writes into this record, so it must outlive the call; ReadBack then takes the
  // outcome from it.
  outcome.result = session.Run(step, kPrintDocumentGuid, &record.data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
  ReadBack(record, outcome.result.Ok(), stored);
  if (!host.store().UpdateDocument(stored)) {
    host.Print("  the document's outcome could not be stored");
    // The paper may be printed, but without a stored outcome the step has to count as failed.
    outcome.result.block.Result = -2;
  }
  host.Print("  " + DescribeDocument(stored));
  host.AddDetail("document", DocumentJson(stored));
  // Set even when printing failed, so that the caller can list the document with its state.
  outcome.stored = stored;
  return outcome;
}

// Rebuilds the stored document's lines and runs the annulment on them. Unreadable JSON, a tender
// that no longer exists or an unknown document ends here with a host error, before anything is
// sent.
DocumentOutcome AnnulIn(Host& host, ComponentSession& session, int32_t docId) {
  DocumentOutcome outcome;
  const std::string step = "annul " + std::to_string(docId);
  std::optional<StoredDocument> stored = host.store().LoadDocument(docId);
  BuiltDocument built;
  std::string problem;
  if (stored) {
    try {
      DocumentSpec spec;
      spec.docType = stored->docType;
      spec.lines = LinesFromJson(json::parse(stored->itemsJson));
      if (!BuildDocument(host, spec, &built, &problem)) stored.reset();
    } catch (const std::exception& e) {
      problem = e.what();
      // An empty row is the one sign of failure checked below, whichever step it came from; the
      // reason is kept in problem.
      stored.reset();
    }
  } else {
    problem = "no stored document " + std::to_string(docId);
  }
  if (!stored) {
    outcome.result.block.Result = -2;
    std::snprintf(outcome.result.block.Text, sizeof outcome.result.block.Text, "host: %s", problem.c_str());
    host.Report(step, outcome.result);
    return outcome;
  }
  // Saved before the run, so that a host stopped midway finds on its next start that an annulment
  // was under way. If this cannot be saved, nothing is sent to the printer.
  stored->annulling = true;
  NotePrinter(host, *stored);
  if (!host.store().UpdateDocument(*stored)) {
    outcome.result.block.Result = -2;
    std::snprintf(outcome.result.block.Text, sizeof outcome.result.block.Text,
                  "host: the annulment could not be noted before printing");
    host.Report(step, outcome.result);
    return outcome;
  }
  PrintRecord record;
  // An annulment registers goods at their totals, so the discounts are spread here for every
  // document type.
  FillRecord(record, built, true);
  FillHeader(record, *stored);
  // The total stored at printing takes precedence over the one just rebuilt from the lines.
  record.data().Document.Total = stored->total;
  outcome.result = session.Run(step, kAnnulmentGuid, &record.data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
  // Cleared for a failed run too, since the outcome is now known; the document then simply stays
  // not annulled.
  stored->annulling = false;
  if (outcome.result.Ok()) {
    // The module leaves the marking to the host.
    stored->annulled = true;
    stored->annulledAt = platform::SystemClock().Now();
  }
  // Saves the cleared flag along with the result. When this fails, the step is reported as failed
  // even if the printer did annul.
  if (!host.store().UpdateDocument(*stored)) {
    host.Print("  the annulment's outcome could not be stored");
    outcome.result.block.Result = -2;
  }
  host.Print("  " + DescribeDocument(*stored));
  host.AddDetail("document", DocumentJson(*stored));
  outcome.stored = stored;
  return outcome;
}

// The ordered JSON type keeps the keys in the order written here.
nlohmann::ordered_json DocumentJson(const StoredDocument& d) {
  // A date is given only when its flag is set; otherwise it is null, so an unset time is not shown
  // as a real date.
  const auto dateTime = [](bool set, double at) { return set ? nlohmann::ordered_json(DateTimeText(at)) : nullptr; };
  nlohmann::ordered_json document;
  document["DocID"] = d.docId;
  document["DocType"] = d.docType;
  document["type"] = DocTypeName(d.docType);
  document["Total"] = d.total;
  document["ForeignID"] = d.foreignId;
  document["Fiscalized"] = d.fiscalized;
  document["FiscalizeDateTime"] = dateTime(d.fiscalized, d.fiscalizedAt);
  document["Annulled"] = d.annulled;
  document["AnnulDateTime"] = dateTime(d.annulled, d.annulledAt);
  document["state"] = StateText(d);
  return document;
}

std::string DescribeDocument(const StoredDocument& d) {
  std::string text = "document " + std::to_string(d.docId) + " " + DocTypeName(d.docType) + " total " + Money(d.total) +
                     " ForeignID \"" + d.foreignId + "\"";
  text += d.fiscalized ? " fiscalised " + platform::FormatDateTime(d.fiscalizedAt) : std::string(" not fiscalised");
  if (d.annulled) text += " annulled " + platform::FormatDateTime(d.annulledAt);
  return text;
}

void PrintDocuments(Host& host) {
  const std::vector<StoredDocument> documents = host.store().ListDocuments();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const StoredDocument& d : documents) list.push_back(DocumentJson(d));
  // The same list goes out as structured data and as the text table that follows.
  host.AddDetail("documents", list);
  host.Print("documents (" + std::to_string(documents.size()) + "):");
  char line[160];
  std::snprintf(line, sizeof line, "  %5s  %-8s  %10s  %-9s  %-19s  %-19s  %s", "DocID", "type", "total",
                "ForeignID", "fiscalised", "annulled", "state");
  host.Print(line);
  for (const StoredDocument& d : documents) {
    // A row longer than the buffer is cut by snprintf, not written past its end. The temporary
    // strings behind c_str() last until the call is over, so they may be built in place.
    std::snprintf(line, sizeof line, "  %5d  %-8s  %10s  %-9s  %-19s  %-19s  %s", d.docId,
                  DocTypeName(d.docType).c_str(), Money(d.total).c_str(), d.foreignId.empty() ? "-" : d.foreignId.c_str(),
                  d.fiscalized ? platform::FormatDateTime(d.fiscalizedAt).c_str() : "no",
                  d.annulled ? platform::FormatDateTime(d.annulledAt).c_str() : "no", StateText(d));
    host.Print(line);
  }
}

}  // namespace qel::host
