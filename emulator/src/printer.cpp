/*
 * Models one fiscal printer: its modes, shift, receipts, cash drawer, journal and the lines it
 * prints. A driver method takes its arguments from DriverProperties, puts answers back there and
 * returns a result code, testing mode, arguments and limits before it changes the state or prints.
 * A numbered document runs through DocumentHead, its body, Record and DocumentTail, which makes
 * the number final. Printed lines and tear marks gather in memory until TakePrinted hands them
 * over. Money is held in whole kopecks, and text for the paper in Windows-1251, where a byte is a
 * character.
 */
#include "printer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel::emulator {
namespace {

// Caption purposes printed at the top and the bottom of documents, in ascending order.
constexpr int kHeaderFirst = 72, kHeaderLast = 76;
constexpr int kFooterFirst = 69, kFooterLast = 71;
constexpr int kMaxCaptionPurpose = 99;
constexpr int kPaymentCaptionFirst = 65;  // payment type 0, then 66 to 68
constexpr int kNonFiscalMode = 2;  // the X-report mode, where non-fiscal documents are printed
constexpr int kMaxDepartment = 16;
constexpr Money kMaxAmount = 9'999'999'999'99;  // 10^10 roubles less a kopeck
// Clock values count days, so 1.0 is 24 hours.
constexpr double kShiftLimitDays = 1.0;

// Table 6, row 2, field 1 gives "6.2.1"; the dots keep 1, 11 and 11, 1 apart.
std::string TableKey(int table, int row, int field) {
  return std::to_string(table) + "." + std::to_string(row) + "." + std::to_string(field);
}

// The time is left for Record to fill in; callers add the shift, receipt type or positions where
// their kind of entry has them.
JournalEntry Entry(JournalKind kind, int number, Money total = 0) {
  JournalEntry entry;
  entry.kind = kind;
  entry.number = number;
  entry.total = total;
  return entry;
}

}  // namespace

// The adjustment carries its sign, negative for a discount: positions of 100.00 and 50.00 with an
// adjustment of -10.00 make 14000 kopecks.
Money Receipt::Total() const {
  Money total = adjustment;
  for (const Position& p : positions) total += p.sum;
  return total;
}

Printer::Printer(int number, const Settings& settings, PrinterState state)
    : number_(number), settings_(settings), state_(std::move(state)) {}

// The state a device starts from when nothing is loaded over it. The cells put into the tables
// here are also the ones that can be read and written, since ReadTable and WriteTable refuse a key
// that is not in the map.
PrinterState Printer::Fresh(int number, const Settings& settings) {
  PrinterState s;
  s.pointPosition = settings.pointPosition;
  char suffix[8];
  // Device 3 gets the suffix "03", so printers sharing a prefix still differ in serial number.
  std::snprintf(suffix, sizeof suffix, "%02d", number);
  s.serialNumber = settings.serialNumberPrefix + suffix;
  s.machineNumber = settings.machineNumber;
  s.inn = settings.inn;
  s.description = settings.description;
  // Table 1: the cash desk (row 1 field 1: POS number). Table 6: the tax groups.
  s.tables[TableKey(1, 1, 1)] = TableField{false, 1, {}};
  // Rates are in hundredths of a percent: 1800 stands for 18%.
  const int rates[4] = {1800, 1000, 0, 0};
  const char* names[4] = {"НДС 18%", "НДС 10%", "БЕЗ НДС", ""};
  for (int row = 1; row <= 4; ++row) {
    s.tables[TableKey(6, row, 1)] = TableField{false, rates[row - 1], {}};
    s.tables[TableKey(6, row, 2)] = TableField{true, 0, platform::Utf8ToCp1251(names[row - 1])};
  }
  return s;
}

// The offset is in seconds and the clock in days, hence the division: 3600 moves the time on by
// 1/24 of a day.
double Printer::Now() const { return platform::LocalNow() + state_.clockOffsetSeconds / 86400.0; }

// Exactly 24 hours is still allowed. The test uses the printer's own clock, so moving it with
// SetDateTime can make a shift overdue or end that.
bool Printer::ShiftOverdue() const {
  return state_.sessionOpen && Now() - state_.sessionOpenedAt > kShiftLimitDays;
}

std::vector<std::string> Printer::TakePrinted(std::vector<size_t>* tears) {
  std::vector<std::string> out;
  out.swap(printed_);
  if (tears) tears->swap(tears_);
  // Needed in both cases: without `tears` the old indexes would point at lines already handed
  // over, and with it the swap has brought the caller's former contents in here.
  tears_.clear();
  return out;
}

// The end of a document, where the paper is torn off.
void Printer::PrintTear() {
  // The index is taken before the push, so it names the tear line itself, counted from 0 since the
  // last TakePrinted.
  tears_.push_back(printed_.size());
  printed_.push_back(std::string(static_cast<size_t>(settings_.lineWidth), '-'));
}

std::string Printer::T(const char* utf8) const { return platform::Utf8ToCp1251(utf8); }

// Turns a driver amount into kopecks by the point position. 15 roubles arrive as 150000 at
// position 1, as 1500 at position 0 and as 15.0 at other positions, and all become 1500. Halves
// round away from zero.
Money Printer::FromDriver(double value) const {
  const int pp = state_.pointPosition;
  const double scale = pp == 1 ? 10000.0 : pp == 0 ? 100.0 : 1.0;
  return static_cast<Money>(std::llround(value / scale * 100.0));
}

// The inverse of FromDriver: 1500 kopecks go out as 150000, 1500 or 15.0. Both must use the same
// scales, or amounts read back would differ from those sent.
double Printer::ToDriver(Money value) const {
  const int pp = state_.pointPosition;
  const double scale = pp == 1 ? 10000.0 : pp == 0 ? 100.0 : 1.0;
  return static_cast<double>(value) * scale / 100.0;
}

// The sign is written separately, because -5 / 100 is 0 and would lose it: -5 gives "-0.05". The
// prefix goes before the sign.
std::string MoneyText(const char* prefix, Money value) {
  char buf[40];
  const Money a = value < 0 ? -value : value;
  std::snprintf(buf, sizeof buf, "%s%s%lld.%02lld", prefix, value < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

// ---- paper

void Printer::PrintText(const std::string& text, bool wrap) {
  // Splits at line feeds first, then fits each piece to the paper. At width 40 a piece of 90 bytes
  // becomes lines of 40, 40 and 10 with `wrap`, or its first 40 bytes without. An empty text still
  // prints one empty line, and so does a line feed at the end. The width must be above zero, as
  // wrapping advances by it.
  const size_t width = static_cast<size_t>(settings_.lineWidth);
  size_t start = 0;
  do {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() <= width) {
      printed_.push_back(line);
    } else if (wrap) {
      for (size_t i = 0; i < line.size(); i += width) printed_.push_back(line.substr(i, width));
    } else {
      printed_.push_back(line.substr(0, width));
    }
    start = end == std::string::npos ? std::string::npos : end + 1;
  } while (start != std::string::npos);
}

void Printer::PrintPair(const std::string& left, const std::string& right) {
  const size_t width = static_cast<size_t>(settings_.lineWidth);
  // The sides share a line if at least one space fits between them. At width 40, sides of 30 and 9
  // just fit; with 31 and 9 the left side is printed first, wrapped if need be, and the right one
  // goes flush right on a line of its own.
  if (left.size() + 1 + right.size() > width) {
    PrintText(left, true);
    printed_.push_back(std::string(width > right.size() ? width - right.size() : 0, ' ') + right);
    return;
  }
  printed_.push_back(left + std::string(width - left.size() - right.size(), ' ') + right);
}

void Printer::PrintCentered(const std::string& text) {
  const size_t width = static_cast<size_t>(settings_.lineWidth);
  if (text.size() >= width) {
    PrintText(text, true);
    return;
  }
  // An odd remainder goes to the right: at width 40 a text of 11 gets 14 spaces before it. No
  // spaces are added after the text.
  printed_.push_back(std::string((width - text.size()) / 2, ' ') + text);
}

// A caption that is missing or empty takes no line on the paper.
void Printer::PrintCaptions(int first, int last) {
  for (int purpose = first; purpose <= last; ++purpose) {
    auto it = state_.captions.find(purpose);
    if (it != state_.captions.end() && !it->second.empty()) PrintCentered(it->second);
  }
}

// Only prints the number. It is not used up until DocumentTail, so both must be given the same
// one.
void Printer::DocumentHead(const std::string& title, int docNumber) {
  PrintCaptions(kHeaderFirst, kHeaderLast);
  PrintPair(T("ККМ ") + state_.serialNumber, T("ДОК. ") + std::to_string(docNumber));
  PrintCentered(title);
}

// Makes the number final and counts the document in the shift. A numbered document that did not
// end here would leave its number to be given out again.
void Printer::DocumentTail(int docNumber) {
  const std::string when = platform::FormatDateTime(Now());
  PrintPair(when.substr(0, 16), T("#") + std::to_string(docNumber));
  PrintTear();
  state_.lastDocNumber = docNumber;
  ++state_.shift.documents;
}

// The oldest entries fall out once the journal is over its length, but journalRecorded keeps
// growing. The difference between it and the journal's size is therefore the number of the oldest
// entry kept, which the emulator's JournalText relies on.
void Printer::Record(JournalEntry entry) {
  entry.at = Now();
  std::vector<JournalEntry>& journal = state_.journal;
  journal.push_back(std::move(entry));
  ++state_.journalRecorded;
  if (journal.size() > kJournalLength)
    journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(journal.size() - kJournalLength));
}

// Reads the running shift, so a Z-report must call it before the totals are cleared.
void Printer::PrintTotals() {
  const ShiftTotals& t = state_.shift;
  PrintPair(T("СМЕНА"), std::to_string(state_.sessionNumber));
  PrintPair(T("ПРОДАЖИ ") + std::to_string(t.receipts[kSale]), MoneyText("", t.registered[kSale]));
  PrintPair(T("ВОЗВРАТЫ ") + std::to_string(t.receipts[kReturn]), MoneyText("", t.registered[kReturn]));
  PrintPair(T("АННУЛИРОВАНИЯ ") + std::to_string(t.receipts[kAnnulment]), MoneyText("", t.registered[kAnnulment]));
  PrintPair(T("ВНЕСЕНИЯ ") + std::to_string(t.cashInCount), MoneyText("", t.cashIn));
  PrintPair(T("ВЫПЛАТЫ ") + std::to_string(t.cashOutCount), MoneyText("", t.cashOut));
  PrintPair(T("НАЛИЧНОСТЬ В КАССЕ"), MoneyText("", state_.cash));
}

// ---- status, modes, captions

int Printer::GetStatus(DriverProperties& p) {
  // The clock is read once, so date and time belong to the same moment even around midnight.
  const double now = Now();
  const platform::DateTimeParts t = platform::DecodeOleDateTime(now);
  p.mode = state_.mode;
  p.advancedMode = 0;
  p.checkState = state_.receipt.type;
  p.pointPosition = state_.pointPosition;
  p.day = t.day;
  p.month = t.month;
  p.year = t.year;
  p.hour = t.hour;
  p.minute = t.minute;
  p.second = t.second;
  p.sessionOpened = state_.sessionOpen;
  // An overdue shift is reported in the properties, while the call itself still succeeds.
  p.ecrError = ShiftOverdue() ? kShiftOverdue : kOk;
  p.ecrErrorDescription = ResultDescription(p.ecrError, settings_.language);
  p.serialNumber = state_.serialNumber;
  p.machineNumber = state_.machineNumber;
  p.inn = state_.inn;
  p.uDescription = state_.description;
  return kOk;
}

// Mode 0 needs no password, the administrator's opens any mode and the operator's opens mode 1
// alone.
bool Printer::PasswordFits(int mode, const std::string& password) const {
  if (mode == 0) return true;
  if (password == settings_.administratorPassword) return true;
  return mode == 1 && password == settings_.operatorPassword;
}

int Printer::SetMode(DriverProperties& p) {
  const int target = p.mode;
  if (target < 0) return kBadParameter;
  if (target > 4) return kNotSupported;
  // An open receipt allows no mode but 1. Reports and SetCaption rely on this: they test just the
  // mode and need no receipt check of their own.
  if (state_.receipt.type != kNoReceipt && target != 1) return kReceiptOpen;
  if (!PasswordFits(target, p.password)) return kWrongPassword;
  state_.mode = target;
  return kOk;
}

int Printer::SetCaption(DriverProperties& p) {
  if (p.captionPurpose < 1 || p.captionPurpose > kMaxCaptionPurpose) return kBadParameter;
  if (state_.mode != 4) return kWrongMode;
  // A longer text is stored cut, as the printer's field holds no more.
  state_.captions[p.captionPurpose] = p.caption.substr(0, static_cast<size_t>(settings_.maxCaptionLength));
  return kOk;
}

int Printer::GetCaption(DriverProperties& p) {
  // Unlike SetCaption this works in any mode. Purposes 65 and up map to payment types from 0 and
  // are answered through PaymentName, so the default name comes back where none was programmed;
  // other missing captions come back empty.
  if (p.captionPurpose < 1 || p.captionPurpose > kMaxCaptionPurpose) return kBadParameter;
  const int payment = p.captionPurpose - kPaymentCaptionFirst;
  if (payment >= 0 && payment < kPaymentTypes) {
    p.caption = PaymentName(payment);
    return kOk;
  }
  auto it = state_.captions.find(p.captionPurpose);
  p.caption = it == state_.captions.end() ? std::string() : it->second;
  return kOk;
}

// A new printer names its payment types; a name programmed into captions 65
// to 68 replaces the default on the receipt and in the answer.
std::string Printer::PaymentName(int index) const {
  static const char* const kDefaults[kPaymentTypes] = {"НАЛИЧНЫМИ", "ТИП ОПЛАТЫ 2", "ТИП ОПЛАТЫ 3", "ТИП ОПЛАТЫ 4"};
  auto it = state_.captions.find(kPaymentCaptionFirst + index);
  // A programmed caption is used as stored, while the defaults are UTF-8 literals and need
  // converting for the paper.
  return it != state_.captions.end() && !it->second.empty() ? it->second : T(kDefaults[index]);
}

int Printer::SetValue(DriverProperties& p) {
  state_.values[p.slot94] = p.slot88;
  return kOk;
}

int Printer::GetDeviceMetrics(DriverProperties& p) {
  p.uDescription = state_.description;
  return kOk;
}

// Register 1: the shift's payments by receipt type (slot 289) and payment type
// (slot 65), with the count of those receipts. Register 12: cash in the drawer.
// Register 19: the number the next document gets, with the shift's document count.
// Register 21: the number of the open shift (of the last one while none is open).
int Printer::GetRegister(DriverProperties& p) {
  switch (p.registerNumber) {
    case 1: {
      if (p.slot289 < kSale || p.slot289 > kAnnulment || p.slot65 < 0 || p.slot65 >= kPaymentTypes)
        return kBadParameter;
      // Payment type 0 holds cash less the change given, as CloseCheck stores it.
      p.summ = ToDriver(state_.shift.payments[p.slot289][p.slot65]);
      p.count = state_.shift.receipts[p.slot289];
      return kOk;
    }
    case 12:
      p.summ = ToDriver(state_.cash);
      // These counts start again with each shift, while the cash in the drawer carries over.
      p.count = state_.shift.cashInCount + state_.shift.cashOutCount;
      return kOk;
    case 19:
      // With 41 as the last number this gives 42 before a receipt is opened and still 42 while it
      // is open, because lastDocNumber moves on only at the document's end.
      p.docNumber = state_.receipt.type != kNoReceipt ? state_.receipt.docNumber : state_.lastDocNumber + 1;
      p.count = state_.shift.documents;
      return kOk;
    case 21:
      p.count = state_.sessionNumber;
      return kOk;
    default:
      return kBadParameter;
  }
}

// ---- printing outside receipts

// Text goes onto a receipt or between receipts in the registration mode, and
// onto a non-fiscal document in the X-report mode; selection, Z-report and
// programming modes print no text. An open receipt keeps the printer in mode
// 1, so a non-fiscal line never lands inside a receipt.
int Printer::PrintString(DriverProperties& p) {
  if (state_.mode != 1 && state_.mode != kNonFiscalMode) return kWrongMode;
  PrintText(p.caption, p.slot374 != 0);
  return kOk;
}

int Printer::PrintHeader(DriverProperties&) {
  PrintCaptions(kHeaderFirst, kHeaderLast);
  return kOk;
}

// In the X-report mode the footer ends the non-fiscal document as the end of
// a receipt does, with the footer captions and the tear line, but takes no
// document number and registers nothing. In the other modes it prints the
// captions alone.
int Printer::PrintFooter(DriverProperties&) {
  PrintCaptions(kFooterFirst, kFooterLast);
  if (state_.mode == kNonFiscalMode) PrintTear();
  return kOk;
}

// ---- shifts and reports

void Printer::OpenShift(const std::string& caption, bool asDocument) {
  // The number goes up at opening and not at closing, so after a Z-report it still names the shift
  // just closed.
  ++state_.sessionNumber;
  state_.sessionOpen = true;
  state_.sessionOpenedAt = Now();
  // Cleared before the document is printed, so an opening document counts as the new shift's
  // first.
  state_.shift = ShiftTotals{};
  JournalEntry opened = Entry(JournalKind::kShiftOpened, 0);
  opened.shift = state_.sessionNumber;
  const std::string title = T("ОТКРЫТИЕ СМЕНЫ ") + std::to_string(state_.sessionNumber);
  if (!asDocument) {
    // Opened by the first receipt: no document of its own, so the receipt
    // keeps the number register 19 announced.
    Record(std::move(opened));
    PrintCentered(title);
    return;
  }
  const int doc = state_.lastDocNumber + 1;
  opened.number = doc;
  Record(std::move(opened));
  DocumentHead(title, doc);
  if (!caption.empty()) PrintCentered(caption);
  DocumentTail(doc);
}

// Enters mode 1 by itself, so it asks for a password that fits that mode and needs no SetMode
// before it.
int Printer::OpenSession(DriverProperties& p) {
  if (state_.receipt.type != kNoReceipt) return kReceiptOpen;
  if (state_.sessionOpen) return kSessionOpen;
  if (!PasswordFits(1, p.password)) return kWrongPassword;
  state_.mode = 1;
  OpenShift(p.caption, true);
  return kOk;
}

int Printer::Report(DriverProperties& p) {
  // There is no ShiftOverdue test here: closing is the way out of an overdue shift.
  if (p.reportType == 1) {  // Z: closes the shift
    if (state_.mode != 3) return kWrongMode;
    if (!state_.sessionOpen) return kSessionClosed;
    const int doc = state_.lastDocNumber + 1;
    DocumentHead(T("Z-ОТЧЕТ"), doc);
    PrintTotals();
    PrintCentered(T("СМЕНА ЗАКРЫТА"));
    JournalEntry report = Entry(JournalKind::kZReport, doc);
    report.shift = state_.sessionNumber;
    Record(std::move(report));
    DocumentTail(doc);
    // Done after DocumentTail, so the report counts in the shift it closes and the next shift
    // starts from zero. The drawer's cash is not touched.
    state_.sessionOpen = false;
    state_.shift = ShiftTotals{};
    return kOk;
  }
  // It may be printed with no shift open. It takes a document number like any other document and
  // counts in the shift's documents.
  if (p.reportType == 2) {  // X: the same figures, nothing cleared
    if (state_.mode != 2) return kWrongMode;
    const int doc = state_.lastDocNumber + 1;
    DocumentHead(T("X-ОТЧЕТ"), doc);
    PrintTotals();
    Record(Entry(JournalKind::kXReport, doc));
    DocumentTail(doc);
    return kOk;
  }
  return kNotSupported;
}

// ---- receipts

int Printer::StartReceipt(int type) {
  // A receipt of the same type that is already open is simply continued, so Register can call this
  // for each position. A different type is refused.
  if (state_.receipt.type == type) return kOk;
  if (state_.receipt.type != kNoReceipt) return kWrongReceiptType;
  if (ShiftOverdue()) return kShiftOverdue;
  // The first fiscal document of a closed shift opens it, as the printer does.
  if (!state_.sessionOpen) OpenShift(std::string(), false);
  state_.receipt = Receipt{};
  state_.receipt.type = type;
  // The number is reserved here but not used up. It is taken after OpenShift, which in this form
  // uses none.
  state_.receipt.docNumber = state_.lastDocNumber + 1;
  const char* titles[] = {"", "ПРОДАЖА", "ВОЗВРАТ ПРОДАЖИ", "АННУЛИРОВАНИЕ"};
  DocumentHead(T(titles[type]), state_.receipt.docNumber);
  return kOk;
}

// Opens a receipt explicitly. It refuses any open receipt, even one of the same type, where
// Register would carry on with it.
int Printer::OpenCheck(DriverProperties& p) {
  if (state_.mode != 1) return kWrongMode;
  if (state_.receipt.type != kNoReceipt) return kReceiptOpen;
  if (p.slot289 < kSale || p.slot289 > kAnnulment) return kBadParameter;
  return StartReceipt(p.slot289);
}

int Printer::Register(DriverProperties& p, int receiptType) {
  if (state_.mode != 1) return kWrongMode;
  // Written as negations so that a NaN, which fails every comparison, is refused too. A price of
  // zero is accepted, a quantity of zero is not.
  if (!(p.price >= 0.0) || !(p.quantity > 0.0)) return kBadParameter;
  if (p.department < 1 || p.department > kMaxDepartment) return kBadParameter;
  const Money price = FromDriver(p.price);
  // Price times quantity, rounded to a kopeck: 12.50 x 1.5 is 1250 x 1.5 = 1875. The limits are
  // tested on the double, before the cast, so a huge product cannot overflow the integer.
  const double sumValue = std::round(static_cast<double>(price) * p.quantity);
  if (price > kMaxAmount || sumValue > static_cast<double>(kMaxAmount) ||
      static_cast<double>(state_.receipt.Total()) + sumValue > static_cast<double>(kMaxAmount))
    return kOverflow;
  // Comes after the other checks, so a refused position opens neither a receipt nor a shift.
  if (const int rc = StartReceipt(receiptType); rc != kOk) return rc;
  Position pos;
  pos.name = p.name;
  pos.price = price;
  pos.quantity = p.quantity;
  pos.department = p.department;
  pos.sum = static_cast<Money>(sumValue);
  state_.receipt.positions.push_back(pos);
  // The name goes on its own line or lines. Below it, for the numbers above in department 1, come
  // "01  1.500 x 12.50" and "=18.75" at the right edge.
  PrintText(pos.name, p.slot374 != 0);
  char qty[48];
  std::snprintf(qty, sizeof qty, "%02d  %.3f x %s", pos.department, pos.quantity, MoneyText("", price).c_str());
  PrintPair(qty, MoneyText("=", pos.sum));
  return kOk;
}

// Destination 1 (slot 155) applies to the position just registered, 0 to the receipt.
int Printer::Adjust(DriverProperties& p, bool discount) {
  if (state_.mode != 1) return kWrongMode;
  if (state_.receipt.type == kNoReceipt) return kReceiptClosed;
  const Money amount = FromDriver(p.summ);
  if (amount < 0 || (p.slot155 != 0 && p.slot155 != 1)) return kBadParameter;
  // From here on the sign makes the difference: a discount of 5.00 on a position of 100.00 leaves
  // its sum at 95.00.
  const Money signedAmount = discount ? -amount : amount;
  if (p.slot155 == 1) {
    if (state_.receipt.positions.empty()) return kNoPosition;
    Position& last = state_.receipt.positions.back();
    // A discount may take a position down to zero but not below. The sum is changed in place, so
    // afterwards it need not equal price times quantity, and the journal gets the adjusted sum.
    if (discount && amount > last.sum) return kAdjustmentTooLarge;
    if (!discount && state_.receipt.Total() + amount > kMaxAmount) return kOverflow;
    last.sum += signedAmount;
  } else {
    if (discount && amount > state_.receipt.Total()) return kAdjustmentTooLarge;
    if (!discount && state_.receipt.Total() + amount > kMaxAmount) return kOverflow;
    state_.receipt.adjustment += signedAmount;
  }
  PrintPair(T(discount ? "СКИДКА" : "НАДБАВКА"), MoneyText(discount ? "-" : "+", amount));
  return kOk;
}

// Adds to what this type has already received, so one receipt can be paid in several parts and
// types. Nothing is printed and the total is not compared until CloseCheck.
int Printer::Payment(DriverProperties& p) {
  if (state_.mode != 1) return kWrongMode;
  if (state_.receipt.type == kNoReceipt) return kReceiptClosed;
  if (p.slot65 < 0 || p.slot65 >= kPaymentTypes) return kBadParameter;
  const Money amount = FromDriver(p.summ);
  if (amount < 0) return kBadParameter;
  if (state_.receipt.payments[p.slot65] + amount > kMaxAmount) return kOverflow;
  state_.receipt.payments[p.slot65] += amount;
  return kOk;
}

int Printer::CloseCheck(DriverProperties&) {
  if (state_.mode != 1) return kWrongMode;
  Receipt& r = state_.receipt;
  if (r.type == kNoReceipt) return kReceiptClosed;
  // For a total of 150.00 paid with 100.00 of type 1 and 100.00 in cash, paid is 200.00, change
  // 50.00 and cashNet 50.00.
  const Money total = r.Total();
  Money paid = 0, nonCash = 0;
  for (int i = 0; i < kPaymentTypes; ++i) paid += r.payments[i];
  for (int i = 1; i < kPaymentTypes; ++i) nonCash += r.payments[i];
  if (paid < total) return kPaymentShort;
  // Change is given in cash, so the other types may not exceed the total. This also keeps cashNet,
  // which equals total less nonCash, from going negative.
  if (nonCash > total) return kNonCashExceeds;
  const Money change = paid - total;
  const Money cashNet = r.payments[0] - change;
  // A return or an annulment pays cash out, so the drawer must hold it. This is the last refusal;
  // from the next line on the receipt is being closed.
  if (r.type != kSale && cashNet > state_.cash) return kDrawerShort;
  state_.cash += r.type == kSale ? cashNet : -cashNet;

  PrintPair(T("ИТОГ"), MoneyText("=", total));
  for (int i = 0; i < kPaymentTypes; ++i) {
    if (r.payments[i] > 0) PrintPair(PaymentName(i), MoneyText("=", r.payments[i]));
  }
  if (change > 0) PrintPair(T("СДАЧА"), MoneyText("=", change));
  PrintCaptions(kFooterFirst, kFooterLast);

  ShiftTotals& t = state_.shift;
  t.registered[r.type] += total;
  ++t.receipts[r.type];
  // The shift counts the cash that stayed, while the paper and the journal show what was handed
  // over: 50.00 against 100.00 in the example above.
  t.payments[r.type][0] += cashNet;
  for (int i = 1; i < kPaymentTypes; ++i) t.payments[r.type][i] += r.payments[i];
  const int doc = r.docNumber;
  JournalEntry closed = Entry(JournalKind::kReceipt, doc, total);
  closed.receiptType = r.type;
  // The positions are moved out, so Total() must not be called on this receipt any more; the total
  // was taken at the start.
  closed.positions = std::move(r.positions);
  closed.adjustment = r.adjustment;
  std::copy(std::begin(r.payments), std::end(r.payments), closed.payments);
  Record(std::move(closed));
  // `r` refers to this same receipt, so the type and number had to be read before it is emptied.
  state_.receipt = Receipt{};
  DocumentTail(doc);
  return kOk;
}

int Printer::CancelCheck(DriverProperties&) {
  // Asking to cancel with nothing open succeeds, so a host can call this without checking first.
  if (state_.receipt.type == kNoReceipt) return kOk;  // nothing to cancel
  PrintCentered(T("ЧЕК ОТМЕНЕН"));
  // A cancelled receipt uses up its number and counts as a document, but the shift's sums and the
  // drawer stay as they were. Payments entered so far are dropped with it, and a shift it opened
  // stays open.
  const int doc = state_.receipt.docNumber;
  JournalEntry cancelled = Entry(JournalKind::kCancelled, doc);
  cancelled.receiptType = state_.receipt.type;
  Record(std::move(cancelled));
  state_.receipt = Receipt{};
  DocumentTail(doc);
  return kOk;
}

// ---- cash records

int Printer::CashIncome(DriverProperties& p) { return CashRecord(p, true); }

int Printer::CashOutcome(DriverProperties& p) { return CashRecord(p, false); }

// Money put into the drawer (in) or taken out of it: a document of its own.
int Printer::CashRecord(DriverProperties& p, bool in) {
  if (state_.mode != 1) return kWrongMode;
  if (state_.receipt.type != kNoReceipt) return kReceiptOpen;
  const Money amount = FromDriver(p.summ);
  // Zero is refused here, unlike in Payment and Adjust.
  if (amount <= 0) return kBadParameter;
  if (in && state_.cash + amount > kMaxAmount) return kOverflow;
  if (!in && amount > state_.cash) return kDrawerShort;
  // The last check before anything changes. As with a receipt, a closed shift is opened without a
  // document of its own, so the number taken below is still the one register 19 announced.
  if (ShiftOverdue()) return kShiftOverdue;
  if (!state_.sessionOpen) OpenShift(std::string(), false);
  const int doc = state_.lastDocNumber + 1;
  DocumentHead(T(in ? "ВНЕСЕНИЕ" : "ВЫПЛАТА"), doc);
  PrintPair(T("СУММА"), MoneyText("=", amount));
  state_.cash += in ? amount : -amount;
  (in ? state_.shift.cashIn : state_.shift.cashOut) += amount;
  ++(in ? state_.shift.cashInCount : state_.shift.cashOutCount);
  Record(Entry(in ? JournalKind::kCashIn : JournalKind::kCashOut, doc, amount));
  DocumentTail(doc);
  return kOk;
}

// ---- tables and clock

int Printer::ReadTable(int table, int row, int field, int64_t* number, std::string* text) {
  auto it = state_.tables.find(TableKey(table, row, field));
  if (it == state_.tables.end()) return kBadParameter;
  *number = it->second.number;
  *text = it->second.text;
  return kOk;
}

int Printer::WriteTable(int table, int row, int field, int64_t number, const std::string& text) {
  auto it = state_.tables.find(TableKey(table, row, field));
  if (it == state_.tables.end()) return kBadParameter;
  if (state_.receipt.type != kNoReceipt) return kReceiptOpen;
  // The kind of the existing cell decides which argument counts; the other is ignored. Text is cut
  // to the line width, and a negative number is refused.
  if (it->second.isText) {
    it->second.text = text.substr(0, static_cast<size_t>(settings_.lineWidth));
  } else {
    if (number < 0) return kBadParameter;
    it->second.number = number;
  }
  return kOk;
}

int Printer::SetDateTime(double oleDateTime) {
  if (state_.receipt.type != kNoReceipt) return kReceiptOpen;
  if (!(oleDateTime > 0.0)) return kBadParameter;
  // Stores the distance from the system clock, in whole seconds, rather than the time itself, so
  // the printer's clock goes on running. Setting it an hour ahead stores 3600, which Now adds to
  // each reading.
  state_.clockOffsetSeconds = std::round((oleDateTime - platform::LocalNow()) * 86400.0);
  return kOk;
}

}  // namespace qel::emulator
