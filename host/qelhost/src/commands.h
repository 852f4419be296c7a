#pragma once
// The host's commands. Each adds its (sub)command to the command line and
// names what runs when it is chosen. The command functions themselves are
// public so that scenario tests can run whole days in-process; each returns
// the exit status (0 success, 1 failure) and runs on the operation thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace CLI {
class App;
}

namespace qel::host {

struct Command {
  bool needsModule = true;          // false: only the host's data is opened
  std::function<int(Host&)> run;    // runs on the operation thread
};

// The options before the command (--module, --data, --lang, --answer,
// --quiet, --json, --trace, the display); Options() once they are parsed.
struct HostArguments {
  HostOptions options;
  std::string lang = "en";
  std::string answer;
  bool trace = false;
  HostOptions Options() const;
};
void RegisterHostOptions(CLI::App& app, HostArguments& arguments);

// Registers every command, each with examples at the end of its help;
// `chosen` receives the one the user picked.
void RegisterCommands(CLI::App& app, Command& chosen);
// The words of the command parsed, e.g. "config show".
std::string ChosenCommand(CLI::App& app);

// The component instance every command works with.
inline constexpr int32_t kComponentObjectId = 1;

// Day operations: each creates and activates the component, runs one
// operation, deactivates and destroys it.
int ShiftOpen(Host& host, int32_t userId);
int ShiftClose(Host& host);
int XReport(Host& host);
int ShiftTotals(Host& host);
int PrinterAttributes(Host& host);
int TaxesProgram(Host& host);
int TendersCheck(Host& host);

// The emulator's own control, no component: the printer clock set to a local
// time "YYYY-MM-DD HH:MM:SS", or to the workstation clock when empty.
int ClockSet(Host& host, const std::string& dateTime);
int PrinterCaptions(Host& host);
int PrinterStatusReport(Host& host);
// The last `last` documents of the printer's paper tape: listed, or drawn into
// a PNG file when pngFile is not empty.
int Tape(Host& host, int last, const std::string& pngFile);

// Host data only.
int Shop(Host& host);
int ShowLog(Host& host);
int ConfigShow(Host& host);
// Each assignment is SECTION.KEY=VALUE (VALUE in UTF-8); passwords are refused.
int ConfigSet(Host& host, const std::vector<std::string>& assignments);
// which: "operator" or "admin"; the password is read from the terminal
// without echo, or from standard input.
int ConfigPassword(Host& host, const std::string& which);

// The component's property page (request mode 9) on the active component;
// the script edits, pictures and closes it without a person.
struct PageScript;
int Properties(Host& host, const PageScript& script);

// A day at the cash desk: shift, sales, a return, an annulment, cash in and
// out, a slip by the shop's template, a text document, X- and Z-report, then
// a summary.
int Demo(Host& host);

// Documents. Goods come as NAME QTYxPRICE[:DISCOUNT] pairs; payments as
// TENDER AMOUNT pairs (a host tender ID, its name in any case, or "cash");
// without payments the total is paid in cash.
struct ReceiptArguments {
  std::vector<std::string> goods;
  std::vector<std::string> payments;
  std::optional<double> discount;  // receipt-wide, signed (negative: discount)
  int32_t policy = 1;              // the discount's policy, whose name is printed
  std::optional<int32_t> client;
  std::optional<double> clientDiscount;
  std::string unit;
  std::optional<int32_t> templateId;  // printed as a slip by that stored template, nothing fiscal
  // Card fields of the first tender paid that is not "cash" (else of the
  // first tender): card text, authorisation code, KEY=VALUE attributes.
  std::string card, auth;
  std::vector<std::string> cardAttributes;
};
int Receipt(Host& host, int32_t docType, const ReceiptArguments& args);  // DocType 1 or 3
// A text document (DocType 7): the lines as they stand.
int TextDocument(Host& host, const std::vector<std::string>& lines);
int Cash(Host& host, int32_t docType, double amount, const std::string& tender);  // DocType 5 in, 4 out
int Annul(Host& host, int32_t docId);
int Documents(Host& host);

// Runs a scenario file (or its text, for tests); 0 when every step came out
// as expected.
int RunScenario(Host& host, const std::string& path);
int RunScenarioText(Host& host, const std::string& jsonText, const std::string& name);

// The fiscal printer component's document templates in the host's data (no
// module; src/template_commands.cpp): listed with names in the workstation
// language, added and updated from .tpl files, exported byte for byte in a
// language ("ru", "en", a number; empty: the workstation's), deleted after
// a confirmation.
void RegisterTemplateCommands(CLI::App& app, Command& chosen);
int TemplateList(Host& host);
int TemplateAdd(Host& host, const std::string& file);
int TemplateUpdate(Host& host, int32_t templateId, const std::string& file);
int TemplateExport(Host& host, int32_t templateId, const std::string& file, const std::string& language);
int TemplateDelete(Host& host, int32_t templateId);
// The newest stored template of the component; nullopt when it has none.
std::optional<int32_t> LastTemplateId(Host& host);
// The demonstration shop's slip (templates/shop_slip_en.tpl, carried by the
// program): the stored template of that name, stored first when missing.
std::optional<int32_t> DemoSlipTemplate(Host& host);

// The configuration text with every PASSWORD and SAPASSWORD value shown as
// "******" (cp1251 in and out).
std::string MaskPasswords(const std::string& configText);

}  // namespace qel::host
