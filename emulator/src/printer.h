#pragma once
// One emulated fiscal printer: modes and passwords, shifts, receipts, cash,
// registers, captions, tables, clock and the paper it prints on. Plain logic:
// the caller holds the lock, saves the state and ships the printed lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "settings.h"

namespace qel::emulator {

using Money = int64_t;  // kopecks

enum ReceiptType { kNoReceipt = 0, kSale = 1, kReturn = 2, kAnnulment = 3 };
constexpr int kPaymentTypes = 4;
constexpr int kReceiptTypes = 4;  // index 0 unused

struct Position {
  std::string name;
  Money price = 0;
  double quantity = 1.0;
  int department = 1;
  Money sum = 0;  // after its own discounts and surcharges
};

struct Receipt {
  int type = kNoReceipt;
  int docNumber = 0;
  std::vector<Position> positions;
  Money adjustment = 0;  // receipt-wide: discounts negative, surcharges positive
  Money payments[kPaymentTypes] = {};
  Money Total() const;
};

struct ShiftTotals {
  Money registered[kReceiptTypes] = {};                // receipt totals by receipt type
  int receipts[kReceiptTypes] = {};                    // closed receipts by type
  Money payments[kReceiptTypes][kPaymentTypes] = {};  // by receipt and payment type, cash net of change
  Money cashIn = 0, cashOut = 0;
  int cashInCount = 0, cashOutCount = 0;
  int documents = 0;
};

// The printer's journal: one entry for everything it finished, in order: a
// receipt closed or cancelled, a cash record, a report, a shift opened.
enum class JournalKind { kReceipt, kCancelled, kCashIn, kCashOut, kShiftOpened, kZReport, kXReport };
struct JournalEntry {
  JournalKind kind = JournalKind::kReceipt;
  int number = 0;                      // the document; 0: a shift opened by its first document
  int receiptType = kNoReceipt;        // closed and cancelled receipts
  std::vector<Position> positions;     // closed receipts, as the receipt held them
  Money adjustment = 0;                // closed receipts: receipt-wide discounts and surcharges
  Money payments[kPaymentTypes] = {};  // closed receipts: as paid, change included
  Money total = 0;                     // closed receipts: the total; cash records: the amount
  int shift = 0;                       // shift openings and Z-reports: the shift's number
  double at = 0.0;                     // printer clock
};
constexpr size_t kJournalLength = 200;  // the newest entries kept

// Bytes of the tape files that a saved state accounts for; -1: not known
// (a state saved before the lengths were kept).
struct TapeLength {
  int64_t cp1251 = -1;
  int64_t utf8 = -1;
  // Where the tear lines that end documents begin in the UTF-8 tape, oldest
  // first (the newest kTapeTears): a line of '-' printed as text is no tear.
  std::vector<int64_t> tears;
};
constexpr size_t kTapeTears = 1000;

struct TableField {
  bool isText = false;
  int64_t number = 0;
  std::string text;  // cp1251
};

// Everything a printer keeps across power cycles. Texts are Windows-1251.
struct PrinterState {
  int mode = 0;
  Receipt receipt;
  bool sessionOpen = false;
  int sessionNumber = 0;
  double sessionOpenedAt = 0.0;  // printer clock
  int lastDocNumber = 0;
  Money cash = 0;
  ShiftTotals shift;
  double clockOffsetSeconds = 0.0;
  int pointPosition = 2;
  std::map<int, std::string> captions;
  std::map<std::string, TableField> tables;  // key "table.row.field"
  std::map<int, double> values;              // SetValue
  std::string serialNumber, machineNumber, inn, description;
  std::vector<JournalEntry> journal;  // oldest first
  // Entries recorded since the printer was new: journal[i] is entry number
  // journalRecorded - journal.size() + i.
  uint64_t journalRecorded = 0;
  TapeLength tape;
};

// One driver object's properties: inputs written by put_, outputs read by get_.
// Mode, Summ and Caption are both: a method may overwrite what was written.
struct DriverProperties {
  int resultCode = 0;
  std::string resultDescription;
  int deviceNumber = 1;
  bool deviceEnabled = false;
  int boundDevice = 0;  // device chosen when it was enabled

  int mode = 0;
  std::string caption, password, name;
  double summ = 0.0, price = 0.0, quantity = 1.0;
  int department = 1, captionPurpose = 0, reportType = 0, registerNumber = 0;
  int32_t slot14 = 0, slot65 = 0, slot94 = 0, slot155 = 0, slot178 = 0, slot289 = 0, slot374 = 0, slot377 = 0,
          slot407 = 0;
  double slot88 = 0.0;

  int advancedMode = 0, checkState = 0, pointPosition = 2, ecrError = 0;
  std::string ecrErrorDescription;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  bool sessionOpened = false;
  std::string serialNumber, machineNumber, inn, uDescription;
  int count = 0, docNumber = 0;
};

// An amount in roubles with two decimals after `prefix`: "=12.50", "-0.30".
std::string MoneyText(const char* prefix, Money value);

class Printer {
 public:
  Printer(int number, const Settings& settings, PrinterState state);
  static PrinterState Fresh(int number, const Settings& settings);

  int number() const { return number_; }
  PrinterState& state() { return state_; }
  const PrinterState& state() const { return state_; }
  double Now() const;  // printer clock: host local time + offset
  bool ShiftOverdue() const;
  // Lines printed since the last call (cp1251), and which of them are tear
  // lines (indexes into those lines).
  std::vector<std::string> TakePrinted(std::vector<size_t>* tears = nullptr);

  // Driver methods; each returns the result code.
  int GetStatus(DriverProperties& p);
  int SetMode(DriverProperties& p);
  int PrintString(DriverProperties& p);
  int PrintHeader(DriverProperties& p);
  int PrintFooter(DriverProperties& p);
  int SetCaption(DriverProperties& p);
  int GetCaption(DriverProperties& p);
  int SetValue(DriverProperties& p);
  int GetDeviceMetrics(DriverProperties& p);
  int GetRegister(DriverProperties& p);
  int OpenSession(DriverProperties& p);
  int Report(DriverProperties& p);
  int OpenCheck(DriverProperties& p);
  int Register(DriverProperties& p, int receiptType);  // Registration, Return, Annulate
  int Adjust(DriverProperties& p, bool discount);      // SummDiscount, SummCharge
  int Payment(DriverProperties& p);
  int CloseCheck(DriverProperties& p);
  int CancelCheck(DriverProperties& p);
  int CashIncome(DriverProperties& p);
  int CashOutcome(DriverProperties& p);
  // Extension: tables and clock.
  int ReadTable(int table, int row, int field, int64_t* number, std::string* text);
  int WriteTable(int table, int row, int field, int64_t number, const std::string& text);
  int SetDateTime(double oleDateTime);

  // Amounts as the driver takes them (scaled by the decimal point position).
  Money FromDriver(double value) const;
  double ToDriver(Money value) const;

 private:
  bool PasswordFits(int mode, const std::string& password) const;
  int StartReceipt(int type);
  void OpenShift(const std::string& caption, bool asDocument);
  void PrintText(const std::string& text, bool wrap);
  void PrintPair(const std::string& left, const std::string& right);
  void PrintCentered(const std::string& text);
  void PrintCaptions(int first, int last);
  void DocumentHead(const std::string& title, int docNumber);
  void DocumentTail(int docNumber);
  void PrintTotals();
  void Record(JournalEntry entry);
  int CashRecord(DriverProperties& p, bool in);
  std::string T(const char* utf8) const;  // fixed printer texts are written in UTF-8 here
  std::string PaymentName(int index) const;  // Windows-1251

  int number_;
  const Settings& settings_;
  PrinterState state_;
  std::vector<std::string> printed_;
  std::vector<size_t> tears_;  // indexes into printed_
  void PrintTear();
};

}  // namespace qel::emulator
