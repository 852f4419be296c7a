#include "state_file.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

using nlohmann::json;

// The reader refuses any other number, so raising this discards existing saved states. Keys added
// later are instead read as optional, as the journal and tape are.
constexpr int kFormat = 1;

std::string U(const std::string& cp1251) { return platform::Cp1251ToUtf8(cp1251); }
// Throws if the value is not a JSON string; StateFromJson turns that into a failed load.
std::string W(const json& utf8) { return platform::Utf8ToCp1251(utf8.get<std::string>()); }

json MoneyArray(const Money* values, int n) {
  json a = json::array();
  for (int i = 0; i < n; ++i) a.push_back(values[i]);
  return a;
}

// Tolerates a length mismatch: surplus elements are ignored, and missing ones leave the target's
// values, zero in a new state.
void ReadMoneyArray(const json& a, Money* values, int n) {
  for (int i = 0; i < n && i < static_cast<int>(a.size()); ++i) values[i] = a.at(static_cast<size_t>(i)).get<Money>();
}

// The journal's kinds as the state file names them.
constexpr std::pair<JournalKind, const char*> kJournalKinds[] = {
    {JournalKind::kReceipt, "receipt"},          {JournalKind::kCancelled, "cancelled"},
    {JournalKind::kCashIn, "cash in"},           {JournalKind::kCashOut, "cash out"},
    {JournalKind::kShiftOpened, "shift opened"}, {JournalKind::kZReport, "Z-report"},
    {JournalKind::kXReport, "X-report"}};

// An entry is one short array, as the state is written after every call:
// [kind, number, at, total, receipt type, shift], and for a closed receipt
// then [adjustment, [payments], [[name, price, quantity, department, sum], ...]].
json EntryToJson(const JournalEntry& e) {
  // Stays empty if the kind has no row in kJournalKinds, and EntryFromJson rejects an empty name.
  // A new kind therefore needs a row there.
  const char* kind = "";
  for (const auto& [k, name] : kJournalKinds)
    if (k == e.kind) kind = name;
  json j = json::array({kind, e.number, e.at, e.total, e.receiptType, e.shift});
  // Other kinds end after six elements; EntryFromJson stops at the same point, so the two must
  // change together.
  if (e.kind != JournalKind::kReceipt) return j;
  j.push_back(e.adjustment);
  j.push_back(MoneyArray(e.payments, kPaymentTypes));
  json positions = json::array();
  for (const Position& p : e.positions)
    positions.push_back(json::array({U(p.name), p.price, p.quantity, p.department, p.sum}));
  j.push_back(std::move(positions));
  return j;
}

// Tells two layouts apart by the first element: a string is a kind name, a number is the older
// four-element form. A missing element or a wrong type throws.
JournalEntry EntryFromJson(const json& j) {
  JournalEntry e;
  // A state saved when the journal held only fiscal documents has them as
  // [number, type (1-3 receipts, 4 cash in, 5 cash out), total, closed at].
  if (!j.at(0).is_string()) {
    const int type = j.at(1).get<int>();
    // For example [17, 4, 50000, at] becomes a cash-in entry number 17 for 500.00 roubles, with
    // its receipt type left at kNoReceipt.
    e.kind = type == 4 ? JournalKind::kCashIn : type == 5 ? JournalKind::kCashOut : JournalKind::kReceipt;
    e.number = j.at(0).get<int>();
    if (e.kind == JournalKind::kReceipt) e.receiptType = type;
    e.total = j.at(2).get<Money>();
    e.at = j.at(3).get<double>();
    return e;
  }
  const std::string kind = j.at(0).get<std::string>();
  const auto* known =
      std::find_if(std::begin(kJournalKinds), std::end(kJournalKinds), [&](const auto& k) { return kind == k.second; });
  // One unknown name fails the whole load instead of dropping the entry, which would shift the
  // numbering of the rest.
  if (known == std::end(kJournalKinds)) throw std::runtime_error("unknown journal entry " + kind);
  e.kind = known->first;
  e.number = j.at(1).get<int>();
  e.at = j.at(2).get<double>();
  e.total = j.at(3).get<Money>();
  e.receiptType = j.at(4).get<int>();
  e.shift = j.at(5).get<int>();
  if (e.kind != JournalKind::kReceipt) return e;
  e.adjustment = j.at(6).get<Money>();
  ReadMoneyArray(j.at(7), e.payments, kPaymentTypes);
  for (const json& p : j.at(8)) {
    e.positions.push_back(
        Position{W(p.at(0)), p.at(1).get<Money>(), p.at(2).get<double>(), p.at(3).get<int>(), p.at(4).get<Money>()});
  }
  return e;
}

}  // namespace

// The converted journal kept between writes. entries[i] is the entry numbered first + i, the same
// numbering PrinterState uses, so both members must change together.
struct StateWriter::Journal {
  json entries = json::array();
  uint64_t first = 0;  // the entry number of entries[0]

  // Converts only the entries recorded since the last write and drops those
  // the printer no longer keeps.
  void CatchUp(const PrinterState& s) {
    const uint64_t kept = s.journal.size();
    // Number of the oldest entry still kept. The subtraction is unsigned and relies on
    // journalRecorded being at least the journal's size.
    const uint64_t from = s.journalRecorded - kept;
    // Starts over when the converted entries cannot belong to this state: they begin after its
    // oldest entry or run past its newest, as when the state was replaced by an earlier one. It
    // also ensures from - first below cannot wrap.
    if (from < first || first + entries.size() > s.journalRecorded) {
      entries = json::array();
      first = from;
    }
    // With 205 recorded and 200 kept, from is 5. If entries 3 to 202 are already converted, two
    // are dropped here and the loop below converts 203 and 204. The minimum covers a gap longer
    // than the converted list, which is then emptied.
    const uint64_t gone = std::min<uint64_t>(from - first, entries.size());
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(gone));
    first = from;
    for (uint64_t n = first + entries.size(); n < s.journalRecorded; ++n)
      entries.push_back(EntryToJson(s.journal[n - from]));
  }
};

// Constructor and destructor are defined here because Journal is complete only in this file, and
// unique_ptr needs the complete type to delete it.
StateWriter::StateWriter() : journal_(std::make_unique<Journal>()) {}
StateWriter::~StateWriter() = default;

std::string StateWriter::ToJson(const PrinterState& s) {
  json j;
  j["format"] = kFormat;
  j["mode"] = s.mode;
  json r;
  r["type"] = s.receipt.type;
  r["docNumber"] = s.receipt.docNumber;
  r["adjustment"] = s.receipt.adjustment;
  r["payments"] = MoneyArray(s.receipt.payments, kPaymentTypes);
  r["positions"] = json::array();
  for (const Position& p : s.receipt.positions) {
    r["positions"].push_back(
        {{"name", U(p.name)}, {"price", p.price}, {"quantity", p.quantity}, {"department", p.department}, {"sum", p.sum}});
  }
  j["receipt"] = r;
  j["sessionOpen"] = s.sessionOpen;
  j["sessionNumber"] = s.sessionNumber;
  j["sessionOpenedAt"] = s.sessionOpenedAt;
  j["lastDocNumber"] = s.lastDocNumber;
  j["cash"] = s.cash;
  json t;
  t["registered"] = MoneyArray(s.shift.registered, kReceiptTypes);
  t["receipts"] = json(std::vector<int>(s.shift.receipts, s.shift.receipts + kReceiptTypes));
  t["payments"] = json::array();
  for (int i = 0; i < kReceiptTypes; ++i) t["payments"].push_back(MoneyArray(s.shift.payments[i], kPaymentTypes));
  t["cashIn"] = s.shift.cashIn;
  t["cashOut"] = s.shift.cashOut;
  t["cashInCount"] = s.shift.cashInCount;
  t["cashOutCount"] = s.shift.cashOutCount;
  t["documents"] = s.shift.documents;
  j["shift"] = t;
  j["clockOffsetSeconds"] = s.clockOffsetSeconds;
  j["pointPosition"] = s.pointPosition;
  json captions = json::object();
  for (const auto& [purpose, text] : s.captions) captions[std::to_string(purpose)] = U(text);
  j["captions"] = captions;
  json tables = json::object();
  for (const auto& [key, field] : s.tables) {
    tables[key] = field.isText ? json{{"text", U(field.text)}} : json{{"number", field.number}};
  }
  j["tables"] = tables;
  json values = json::object();
  for (const auto& [id, value] : s.values) values[std::to_string(id)] = value;
  j["values"] = values;
  j["serialNumber"] = U(s.serialNumber);
  j["machineNumber"] = U(s.machineNumber);
  j["inn"] = U(s.inn);
  j["description"] = U(s.description);
  j["tape"] = {{"cp1251", s.tape.cp1251}, {"utf8", s.tape.utf8}, {"tears", s.tape.tears}};
  j["journalRecorded"] = s.journalRecorded;
  // Lent to the document for the write, not copied.
  journal_->CatchUp(s);
  j["journal"] = std::move(journal_->entries);
  std::string text = j.dump(1);
  journal_->entries = std::move(j["journal"]);
  return text;
}

bool StateFromJson(const std::string& text, PrinterState* out) {
  try {
    const json j = json::parse(text);
    if (j.at("format").get<int>() != kFormat) return false;
    PrinterState s;
    s.mode = j.at("mode").get<int>();
    const json& r = j.at("receipt");
    s.receipt.type = r.at("type").get<int>();
    s.receipt.docNumber = r.at("docNumber").get<int>();
    s.receipt.adjustment = r.at("adjustment").get<Money>();
    ReadMoneyArray(r.at("payments"), s.receipt.payments, kPaymentTypes);
    for (const json& p : r.at("positions")) {
      Position pos;
      pos.name = W(p.at("name"));
      pos.price = p.at("price").get<Money>();
      pos.quantity = p.at("quantity").get<double>();
      pos.department = p.at("department").get<int>();
      pos.sum = p.at("sum").get<Money>();
      s.receipt.positions.push_back(pos);
    }
    s.sessionOpen = j.at("sessionOpen").get<bool>();
    s.sessionNumber = j.at("sessionNumber").get<int>();
    s.sessionOpenedAt = j.at("sessionOpenedAt").get<double>();
    s.lastDocNumber = j.at("lastDocNumber").get<int>();
    s.cash = j.at("cash").get<Money>();
    const json& t = j.at("shift");
    ReadMoneyArray(t.at("registered"), s.shift.registered, kReceiptTypes);
    const auto receipts = t.at("receipts").get<std::vector<int>>();
    for (int i = 0; i < kReceiptTypes && i < static_cast<int>(receipts.size()); ++i) s.shift.receipts[i] = receipts[static_cast<size_t>(i)];
    const json& payments = t.at("payments");
    for (int i = 0; i < kReceiptTypes && i < static_cast<int>(payments.size()); ++i)
      ReadMoneyArray(payments.at(static_cast<size_t>(i)), s.shift.payments[i], kPaymentTypes);
    s.shift.cashIn = t.at("cashIn").get<Money>();
    s.shift.cashOut = t.at("cashOut").get<Money>();
    s.shift.cashInCount = t.at("cashInCount").get<int>();
    s.shift.cashOutCount = t.at("cashOutCount").get<int>();
    s.shift.documents = t.at("documents").get<int>();
    s.clockOffsetSeconds = j.at("clockOffsetSeconds").get<double>();
    s.pointPosition = j.at("pointPosition").get<int>();
    for (const auto& [purpose, value] : j.at("captions").items()) s.captions[std::stoi(purpose)] = W(value);
    for (const auto& [key, value] : j.at("tables").items()) {
      TableField f;
      if (value.contains("text")) {
        f.isText = true;
        f.text = W(value.at("text"));
      } else {
        f.number = value.at("number").get<int64_t>();
      }
      s.tables[key] = f;
    }
    for (const auto& [id, value] : j.at("values").items()) s.values[std::stoi(id)] = value.get<double>();
    s.serialNumber = W(j.at("serialNumber"));
    s.machineNumber = W(j.at("machineNumber"));
    s.inn = W(j.at("inn"));
    s.description = W(j.at("description"));
    // States saved before the journal and the tape lengths were kept have neither.
    if (j.contains("journal"))
      for (const json& e : j.at("journal")) s.journal.push_back(EntryFromJson(e));
    s.journalRecorded = j.value("journalRecorded", uint64_t{0});
    if (s.journalRecorded < s.journal.size()) s.journalRecorded = s.journal.size();
    if (j.contains("tape")) {
      s.tape.cp1251 = j.at("tape").at("cp1251").get<int64_t>();
      s.tape.utf8 = j.at("tape").at("utf8").get<int64_t>();
      // Kept since tape pictures tell documents apart by them.
      if (j.at("tape").contains("tears")) s.tape.tears = j.at("tape").at("tears").get<std::vector<int64_t>>();
    }
    if (s.receipt.type < kNoReceipt || s.receipt.type > kAnnulment || s.mode < 0 || s.mode > 4) return false;
    *out = std::move(s);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qel::emulator
