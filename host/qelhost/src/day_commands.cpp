// The cash desk's day: shift, reports, totals, printer identity and tables,
// and the emulator read-backs that show what the printer did.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "config_text.h"
#include "data_and_texts.h"
#include "emulator_control.h"
#include "host.h"
#include "qel/guid.h"
#include "qel/operation_records.h"
#include "qel/platform/com.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "session.h"

namespace qel::host {
namespace {

constexpr const char* kOpenShiftGuid = "{102E7781-7ADF-4B48-8D68-82A5BBF6588A}";
constexpr const char* kCloseShiftGuid = "{9A5F8369-EE8F-420B-B3C4-724DF3CDF4BC}";
constexpr const char* kXReportGuid = "{9BE3E6A0-93DF-415C-9981-D70CD92F520F}";
constexpr const char* kShiftTotalsGuid = "{84156EF3-6DB3-4313-9B4E-B8701B983243}";
constexpr const char* kAttributesGuid = "{FC85170C-AB69-434F-BBC8-361635975366}";
constexpr const char* kTaxProgrammingGuid = "{94D599F3-4531-4FEF-97D6-A6CFFD7A9F2A}";
constexpr const char* kTenderCheckGuid = "{3F6538B9-87AF-4AF2-A465-B28543AA44D0}";

constexpr uint32_t kNothingToClose = 0xB0004;  // shift close without an open shift
constexpr int32_t kModeCreate = 1, kModeDestroy = 2, kModeActivate = 5, kModeDeactivate = 6;

// Text from a fixed-width record field. The text may fill the whole field without a closing zero,
// so the search for its end stops at width.
std::string Field(const char* text, size_t width) {
  return platform::Cp1251ToUtf8(std::string(text, strnlen(text, width)));
}


// Runs body within one component session and turns the outcome into an exit code: 0 when
// activation, body and closing succeed, otherwise 1. Body is skipped if the session did not become
// active. A failed seeding is reported but does not stop the run.
template <typename Body>
int WithSession(Host& host, Body&& body) {
  // A fresh data directory holds no shop yet: the module would find no POS
  // number or user (0xB0009) and no tenders.
  if (!DataSeedDemo()) host.Print("the demonstration shop could not be seeded");
  ComponentSession session(host);
  bool ok = session.Active() && body(session);
  // Close stands on the left of && so that it runs after a failed body too; with the operands
  // swapped, the failure would skip it.
  ok = session.Close() && ok;
  return ok ? 0 : 1;
}

// A demonstration mapping, stored only when the host holds no configuration:
// tender 1 (cash) paid as printer payment mean 0, the cards as mean 1, the
// three host taxes in the printer's groups 1-3.

// Rows 1-4 of the printer's tax table (table 6): the rate in hundredths of
// a percent and the name (UTF-8).
struct TaxRow {
  int row = 0;
  bool readable = false;
  int rate = 0;
  std::string name;
};

// Reads the table back from the emulator, field 1 for the rate and field 2 for the name. A row is
// readable when both fields could be read; an unreadable row is kept, so the result has four
// entries in row order.
std::vector<TaxRow> PrinterTaxTable(int device) {
  std::vector<TaxRow> rows;
  for (int row = 1; row <= 4; ++row) {
    TaxRow r;
    r.row = row;
    // The emulator call takes a number and a text destination together. The name read gets this
    // spare number so that it does not overwrite the rate already read.
    int unused = 0;
    std::string name;
    r.readable =
        EmulatorTableField(device, 6, row, 1, &r.rate, &name) && EmulatorTableField(device, 6, row, 2, &unused, &name);
    if (r.readable) r.name = platform::Cp1251ToUtf8(name);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

// The device number the emulator functions are asked for. It is 1 when no configuration is stored,
// when the key is missing, or when the value lies outside 1 to 99, so 0 and 100 both give 1. The
// store is read on each call, so a changed configuration takes effect at the next one.
int PrinterDevice(Host& host) {
  const auto text = host.store().LoadConfig(kComponentObjectId);
  if (!text) return 1;
  const int32_t device = platform::IniText(*text).ReadInteger("GENERAL", "ATOLDEVICENUMBER", 1);
  return device >= 1 && device <= 99 ? device : 1;
}

// Rounds to two decimals for display, so 12.5 becomes "12.50". Text longer than the buffer would
// be cut by snprintf, not written past its end.
std::string Money(double amount) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

// Creates the component and, if that worked, activates it. A failure does not throw: it is kept in
// ok_, and callers ask Active() before running operations. The tape is shown in either case, since
// these steps may print too.
ComponentSession::ComponentSession(Host& host) : host_(host) {
  created_ = host_.Report("create", host_.Create(kComponentObjectId));
  if (created_) active_ = host_.Report("activate", host_.Init(kComponentObjectId, kModeActivate));
  ok_ = created_ && active_;
  ShowTape();
}

// Translates the operation's GUID into the host's number for it and performs phase 2. The data
// block goes both ways: callers fill it first and read the component's answers from it afterwards.
// An unknown GUID is reported like a failed step, with Result -2, and also clears ok_. The outcome
// of the operation itself does not touch ok_, so the caller has to judge the returned result.
StepResult ComponentSession::Run(const std::string& step, const char* guidText, void* data, uint32_t size,
                                 int32_t userId) {
  StepResult result;
  GUID guid{};
  int32_t operationId = -1;
  if (!platform::GuidFromText(guidText, &guid) || !DataFindOperationId(guid, &operationId)) {
    result.block.Result = -2;
    std::snprintf(result.block.Text, sizeof result.block.Text, "host: operation %s not registered", guidText);
    host_.Report(step, result);
    ok_ = false;
    return result;
  }
  result = host_.Perform(kComponentObjectId, operationId, kPhase2, data, size, userId);
  host_.Report(step, result);
  ShowTape();
  return result;
}

// Undoes the constructor's steps in reverse order. A component that was created but not activated
// is destroyed without a deactivate step. Once closed, a further call just returns the same
// outcome.
bool ComponentSession::Close() {
  if (!closed_ && created_) {
    // The step stands before ok_ in the condition so that it runs even when something failed
    // earlier; the same holds for destroy below.
    if (active_) ok_ = host_.Report("deactivate", host_.Init(kComponentObjectId, kModeDeactivate)) && ok_;
    ok_ = host_.Report("destroy", host_.Init(kComponentObjectId, kModeDestroy)) && ok_;
    ShowTape();
  }
  closed_ = true;
  return ok_;
}

// The live echo shows each line as it is printed; a quiet host still says
// how much paper went out.
void ComponentSession::ShowTape() {
  // The lines are taken before the quiet setting is looked at, so the tape is fetched after each
  // step in both modes.
  const auto lines = host_.TakeTape();
  if (host_.options().quiet && !lines.empty())
    host_.Print("  (the printer printed " + std::to_string(lines.size()) + " lines)");
}

// --- the operations, within a session

// Returns the operation's outcome; on success the FiscalSessionID is kept.
StepResult OpenShiftIn(Host& host, ComponentSession& session, int32_t userId) {
  QEL_FISCAL_SESSION record{};
  StepResult result = session.Run("shift open", kOpenShiftGuid, &record, sizeof record, userId);
  if (result.Ok()) {
    host.Print("  FiscalSessionID " + std::to_string(record.FiscalSessionID));
    host.AddDetail("FiscalSessionID", int32_t{record.FiscalSessionID});
    // The close may come in a later run and finds the ID through this store. If it cannot be kept,
    // the step is marked with Result -2 although the printer has opened the shift.
    if (!host.store().SaveShiftId(kComponentObjectId, record.FiscalSessionID,
                                  platform::FormatDateTime(platform::LocalNow()))) {
      host.Print("  the FiscalSessionID could not be kept in the host database");
      result.block.Result = -2;
    }
  } else if (result.returned && result.block.Result == 0) {
    // The call returned with Result 0 and yet Ok() is false, so this is told apart from an error.
    // The ID kept earlier is not overwritten.
    host.Print("  nothing done: the shift already open on the printer was left open");
  }
  return result;
}

// Closes the shift under the ID kept by OpenShiftIn, or under 0 when none was kept. The ID is read
// from the record again after the run, so the detail shows what the component left there.
StepResult CloseShiftIn(Host& host, ComponentSession& session) {
  QEL_FISCAL_SESSION record{};
  const auto kept = host.store().LoadShiftId(kComponentObjectId);
  record.FiscalSessionID = kept.value_or(0);
  host.Print("  closing FiscalSessionID " + (kept ? std::to_string(*kept) : std::string("0 (none kept)")));
  StepResult result = session.Run("shift close", kCloseShiftGuid, &record, sizeof record);
  host.AddDetail("FiscalSessionID", int32_t{record.FiscalSessionID});
  // A close without an open shift comes back as a success that carries this code, so it earns a
  // remark and not a failed exit code.
  if (result.Ok() && result.block.ErrorCode == kNothingToClose) host.Print("  no shift was open on the printer");
  return result;
}

StepResult XReportIn(ComponentSession& session) {
  // The record goes in zeroed, and nothing is read back from it.
  uint8_t record[4] = {};
  return session.Run("report x", kXReportGuid, record, sizeof record);
}

StepResult TenderCheckIn(Host& host, ComponentSession& session) {
  std::vector<int32_t> ids;
  std::string list;
  for (const DataRow& tender : DataTenders()) {
    ids.push_back(tender.id);
    list += " " + std::to_string(tender.id);
  }
  host.Print("  host tenders:" + (list.empty() ? std::string(" none") : list));
  // The record points into ids, so the list must be complete before this line and must live until
  // Run returns. Without tenders the count is 0.
  QEL_TENDER_CHECK_DATA data{static_cast<uint32_t>(ids.size()), ids.data()};
  return session.Run("tenders check", kTenderCheckGuid, &data, sizeof data);
}

// Shows the captions the emulator holds for the device, not those in the stored configuration, and
// needs no component session.
void PrintCaptions(Host& host) {
  const int device = PrinterDevice(host);
  host.Print("printer captions (device " + std::to_string(device) + "):");
  for (int purpose = 69; purpose <= 77; ++purpose) {
    // Purposes 69 to 71 are labelled footer and 72 to 76 header; 77 is listed without a role.
    const char* role = purpose <= 71 ? "footer" : purpose <= 76 ? "header" : "";
    char label[32];
    std::snprintf(label, sizeof label, "  %d %-6s ", purpose, role);
    host.Print(label + std::string("\"") + platform::Cp1251ToUtf8(EmulatorCaption(device, purpose)) + "\"");
  }
}

// Prints the emulator's state and returns the same values as JSON, so one reading serves both the
// screen and the command's details.
nlohmann::ordered_json PrintStatus(Host& host) {
  const int device = PrinterDevice(host);
  const PrinterStatus s = EmulatorStatus(device);
  static const char* const kModes[] = {"selection", "registration", "X reports", "Z reports", "programming"};
  // The range is checked before the name table is indexed. Mode 1 shows as "1 (registration)",
  // while a number outside the table shows with "?". The receipt kind below is handled alike, but
  // its number is not printed.
  const std::string mode = s.mode >= 0 && s.mode <= 4 ? kModes[s.mode] : "?";
  static const char* const kReceipts[] = {"none", "sale", "return", "annulment"};
  const std::string receipt = s.receipt >= 0 && s.receipt <= 3 ? kReceipts[s.receipt] : "?";
  host.Print("printer (device " + std::to_string(device) + "): mode " + std::to_string(s.mode) + " (" + mode +
             "), receipt " + receipt + ", shift " + std::to_string(s.shiftNumber) +
             (s.shiftOpen ? " open" : " closed") + ", document " + std::to_string(s.documentNumber) +
             ", cash in drawer " + Money(s.cash));
  return {{"device", device},
          {"mode", s.mode},
          {"modeName", mode},
          {"receipt", receipt},
          {"shift", s.shiftNumber},
          {"shiftOpen", s.shiftOpen},
          {"document", s.documentNumber},
          {"cash", s.cash}};
}

void PrintShop(Host& host) {
  host.Print("tenders:");
  for (const DataRow& t : DataTenders()) host.Print("  " + std::to_string(t.id) + "  " + platform::Cp1251ToUtf8(t.name));
  host.Print("taxes:");
  for (const DataRow& t : DataTaxes()) {
    char rate[32];
    // Rates are held in hundredths of a percent, so 2000 prints as "20.00 %".
    std::snprintf(rate, sizeof rate, "%.2f %%", t.value / 100.0);
    host.Print("  " + std::to_string(t.id) + "  " + platform::Cp1251ToUtf8(t.name) + "  " + rate);
  }
  host.Print("tax schemas:");
  for (const DataTaxSchema& schema : DataTaxSchemas()) {
    std::string line = "  " + std::to_string(schema.id) + "  ";
    line += schema.name.empty() ? "(no name)" : platform::Cp1251ToUtf8(schema.name);
    // Groups are numbered from 1 as on the printer, one above their index. Groups {1} and {2, 3}
    // print as "[1] 1  [2] 2 3", and an empty group shows its bare number.
    for (size_t g = 0; g < schema.groups.size(); ++g) {
      line += "  [" + std::to_string(g + 1) + "]";
      for (int32_t tax : schema.groups[g]) line += " " + std::to_string(tax);
    }
    host.Print(line);
  }
}

// Returns true without changing anything when a configuration is already stored. Otherwise it
// edits the complete default text, so the keys not set here keep their defaults. Exceptions from
// reading, protecting or storing end here as a printed message and false.
bool StoreDemoConfiguration(Host& host) {
  try {
    ConfigAccess access(host);
    bool stored = false;
    const std::string text = access.Load(&stored);
    if (stored) return true;
    platform::IniText config(text);
    // The configuration text is cp1251 while these literals are UTF-8, so the names are converted
    // before they are written.
    SetPaymentMean(config, 0, platform::Utf8ToCp1251("НАЛИЧНЫЕ"), {1});
    SetPaymentMean(config, 1, platform::Utf8ToCp1251("КАРТА"), {2, 3});
    // TAXID keys count from 0 and printer groups from 1: TAXID0=1 puts host tax 1 in group 1. The
    // closing 0 leaves the fourth group without a tax.
    const int32_t taxIds[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) config.WriteInteger("TAXES", "TAXID" + std::to_string(i), taxIds[i]);
    if (!access.Store(config.Save())) return false;
    host.Print("stored a demonstration configuration: tender 1 -> payment mean 0, tenders 2 and 3 -> mean 1, "
               "taxes 1-3 -> groups 1-3");
    return true;
  } catch (const std::exception& e) {
    host.Print(std::string("demo configuration: ") + platform::Cp1251ToUtf8(e.what()));
    return false;
  }
}

int ShiftOpen(Host& host, int32_t userId) {
  return WithSession(host, [&](ComponentSession& s) { return OpenShiftIn(host, s, userId).Ok(); });
}

int ShiftClose(Host& host) {
  return WithSession(host, [&](ComponentSession& s) { return CloseShiftIn(host, s).Ok(); });
}

int XReport(Host& host) {
  return WithSession(host, [&](ComponentSession& s) { return XReportIn(s).Ok(); });
}

int ShiftTotals(Host& host) {
  return WithSession(host, [&](ComponentSession& s) {
    const std::vector<DataRow> tenders = DataTenders();
    const std::vector<DataRow> taxes = DataTaxes();
    // Both arrays get their final size here because the record passed to the component holds
    // pointers into them. Entry i belongs to tenders[i] or taxes[i], which is how the names are
    // matched up after the run.
    std::vector<QEL_TOTALS_TENDER> tenderEntries(tenders.size());
    std::vector<QEL_TOTALS_TAX> taxEntries(taxes.size());
    for (size_t i = 0; i < tenders.size(); ++i) tenderEntries[i].TenderID = tenders[i].id;
    for (size_t i = 0; i < taxes.size(); ++i) taxEntries[i].Input = taxes[i].id;
    QEL_SHIFT_TOTALS_DATA data{static_cast<uint32_t>(tenderEntries.size()), tenderEntries.data(),
                               static_cast<uint32_t>(taxEntries.size()), taxEntries.data()};
    const StepResult result = s.Run("totals", kShiftTotalsGuid, &data, sizeof data);
    // Stops before printing, since the entries hold no answer to rely on after a failed operation.
    if (!result.Ok()) return false;
    nlohmann::ordered_json totals = nlohmann::ordered_json::array();
    for (size_t i = 0; i < tenders.size(); ++i) {
      const QEL_TOTALS_TENDER& e = tenderEntries[i];
      const std::string name = platform::Cp1251ToUtf8(tenders[i].name);
      host.Print("  tender " + std::to_string(e.TenderID) + " " + name + ": cash " + Money(e.Amount) +
                 (e.TenderID == e.CashTenderID ? "  (the cash tender)" : ""));
      // Copies of the packed record's fields.
      totals.push_back({{"TenderID", int32_t{e.TenderID}},
                        {"name", name},
                        {"Amount", double{e.Amount}},
                        {"CashTenderID", int32_t{e.CashTenderID}}});
    }
    host.AddDetail("totals", totals);
    return true;
  });
}

int PrinterAttributes(Host& host) {
  return WithSession(host, [&](ComponentSession& s) {
    QEL_PRINTER_ATTRIBUTES record{};
    const StepResult result = s.Run("attributes", kAttributesGuid, &record, sizeof record);
    if (!result.Ok()) return false;
    const std::pair<const char*, std::string> fields[] = {
        {"TaxpayerID", Field(record.TaxpayerID, sizeof record.TaxpayerID)},
        {"MachineNumber", Field(record.MachineNumber, sizeof record.MachineNumber)},
        {"SerialNumber", Field(record.SerialNumber, sizeof record.SerialNumber)},
        {"DeviceDescription", Field(record.DeviceDescription, sizeof record.DeviceDescription)}};
    nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) {
      std::string label = name;
      // Pads the label to a fixed column. DeviceDescription has 17 characters and so keeps one
      // space before its value; a name longer than 18 would be cut.
      label.resize(18, ' ');
      host.Print("  " + label + value);
      attributes[name] = value;
    }
    host.AddDetail("attributes", attributes);
    return true;
  });
}

// Programs the taxes and then reads the printer's table back to show the result. The table is read
// within the session for the details, even after a failure, and again once the session is closed
// for the printed list. Unreadable rows are shown as such and do not change the exit code.
int TaxesProgram(Host& host) {
  const int status = WithSession(host, [&](ComponentSession& s) {
    uint8_t record[16] = {};
    const bool ok = s.Run("taxes program", kTaxProgrammingGuid, record, sizeof record).Ok();
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    // The details carry the rate in percent, so 2000 from the table becomes 20.0.
    for (const TaxRow& row : PrinterTaxTable(PrinterDevice(host)))
      table.push_back({{"row", row.row}, {"readable", row.readable}, {"rate", row.rate / 100.0}, {"name", row.name}});
    host.AddDetail("taxTable", table);
    return ok;
  });
  const int device = PrinterDevice(host);
  host.Print("printer tax table (table 6, device " + std::to_string(device) + "):");
  for (const TaxRow& row : PrinterTaxTable(device)) {
    if (!row.readable) {
      host.Print("  row " + std::to_string(row.row) + ": not readable");
      continue;
    }
    char text[64];
    // Whole percent and hundredths are split by integer division, so 1805 gives "18.05 %". The
    // name is appended outside the buffer, so its length does not matter here.
    std::snprintf(text, sizeof text, "  row %d: %d.%02d %%  ", row.row, row.rate / 100, row.rate % 100);
    host.Print(text + std::string("\"") + row.name + "\"");
  }
  return status;
}

int TendersCheck(Host& host) {
  return WithSession(host, [&](ComponentSession& s) { return TenderCheckIn(host, s).Ok(); });
}

// Sets the emulator's clock as an offset in seconds from the workstation clock, without a
// component session. An empty dateTime means the workstation's own time, an offset of 0. Input
// that fails the checks returns 1 before the emulator is touched.
int ClockSet(Host& host, const std::string& dateTime) {
  const double now = platform::LocalNow();
  double target = now;
  if (!dateTime.empty()) {
    platform::DateTimeParts parts;
    char tail = 0;
    // The last %c catches trailing text: "10:00:00x" converts a seventh item, so the count is no
    // longer 6 and the input is refused. Too few parts fail the same test.
    if (std::sscanf(dateTime.c_str(), "%d-%d-%d %d:%d:%d%c", &parts.year, &parts.month, &parts.day, &parts.hour,
                    &parts.minute, &parts.second, &tail) != 6 ||
        parts.year < 1900 || parts.year > 9999 || parts.month < 1 || parts.month > 12 || parts.day < 1 ||
        parts.day > 31 || parts.hour > 23 || parts.minute > 59 || parts.second > 59 || parts.hour < 0 ||
        parts.minute < 0 || parts.second < 0) {
      host.Print("clock set: expected \"YYYY-MM-DD HH:MM:SS\", got \"" + dateTime + "\"");
      return 1;
    }
    target = platform::EncodeOleDateTime(parts);
  }
  const int device = PrinterDevice(host);
  // Dates count in days and the offset in seconds, hence the 86400: an offset of 3600 adds one
  // twenty-fourth of a day.
  const double before = now + EmulatorClockOffset(device) / 86400.0;
  EmulatorSetClockOffset(device, (target - now) * 86400.0);
  // Both the clock and the offset are read anew, so the line shows what the emulator now holds and
  // not the requested target.
  const double after = platform::LocalNow() + EmulatorClockOffset(device) / 86400.0;
  host.Print("printer clock (device " + std::to_string(device) + ", the emulator's own control):");
  host.Print("  before " + platform::FormatDateTime(before));
  host.Print("  after  " + platform::FormatDateTime(after) +
             (dateTime.empty() ? "  (the workstation clock)" : ""));
  return 0;
}

int PrinterCaptions(Host& host) {
  PrintCaptions(host);
  return 0;
}

int PrinterStatusReport(Host& host) {
  host.AddDetail("printer", PrintStatus(host));
  return 0;
}

int Shop(Host& host) {
  // Here a failed seeding ends the command, unlike in WithSession, because the listing is its
  // whole purpose.
  if (!DataSeedDemo()) {
    host.Print("shop: the demonstration shop could not be seeded");
    return 1;
  }
  PrintShop(host);
  return 0;
}

int ShowLog(Host& host) {
  host.PrintLog();
  return 0;
}

}  // namespace qel::host
