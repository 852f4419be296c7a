/*
 * Builds the qelhost command line with CLI11 and turns the parsed words into one deferred action.
 * RegisterHostOptions binds the options that stand before the command, and
 * HostArguments::Options() turns them into HostOptions after the parse. RegisterCommands binds the
 * options of the subcommands to one shared Arguments object; choosing a command only stores a
 * Command in the caller's variable, and its run function reads Arguments when the caller invokes
 * it later. So the order is register, parse, then run. Help examples are attached last, because
 * they are matched by name to commands that must already exist.
 */
#include "commands.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "host.h"
#include "page_automation.h"
#include "install_layout.h"
#include "qel/platform/system.h"

namespace qel::host {
namespace {

// Values of the command line that the chosen command reads when it runs.
struct Arguments {
  // The initial values here are the defaults of the command line: an option that is not given
  // leaves its field untouched, and capture_default_str() copies the value present at registration
  // into the help. A changed default therefore belongs here, not in RegisterCommands.
  int32_t userId = 1;
  std::string dateTime;
  std::vector<std::string> assignments;
  std::string which;
  // Both sale and return write into this one object; the document type passed to Receipt tells
  // them apart.
  ReceiptArguments receipt;
  int32_t docId = 0;
  std::string direction;
  double amount = 0;
  std::string tender = "cash";
  std::string file;
  std::vector<std::string> lines;
  PageScript page;
  int32_t last = 1;
  std::string png;
};

// sale and return share their options.
void AddReceiptOptions(CLI::App* sub, ReceiptArguments& r) {
  // Name and quantity arrive as separate words in one flat list: "Milk" 2x45.90:-5 "Bread" 1x32.50
  // gives four entries, to be read in pairs. CLI11 does not check the pairing here.
  sub->add_option("GOODS", r.goods, "NAME QTYxPRICE[:DISCOUNT] ... e.g. \"Milk\" 2x45.90:-5")->required();
  // Each --pay takes exactly two words, so it cannot swallow the goods that follow it. TakeAll
  // joins repeated uses into one list: --pay cash 100 --pay visa 50 gives cash, 100, visa, 50.
  // Under the default policy a second --pay would be rejected as too many values.
  sub->add_option("--pay", r.payments, "TENDER AMOUNT: a host tender ID, its name or cash (repeatable)")
      ->expected(2)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The target is a std::optional, as with the client and template options below, so a missing
  // option stays distinct from an explicit 0.
  sub->add_option("--discount", r.discount, "receipt-wide discount amount (negative) or surcharge");
  sub->add_option("--policy", r.policy, "discount policy whose name is printed")->capture_default_str();
  sub->add_option("--client", r.client, "host client ID");
  sub->add_option("--client-discount", r.clientDiscount, "the client's discount amount (negative)");
  sub->add_option("--unit", r.unit, "unit of measure of every goods line");
  sub->add_option("--template", r.templateId,
                  "print a slip with this stored template (see template list) instead of a fiscal receipt");
  sub->add_option("--card", r.card, "card text of the first tender that is not cash: number, a separator, YYMM");
  sub->add_option("--auth", r.auth, "authorisation code of that tender's card payment");
  // Repeated uses are kept in the order given, one entry for each KEY=VALUE; the text is not split
  // at the equals sign here.
  sub->add_option("--card-attr", r.cardAttributes, "a named value of that card payment: KEY=VALUE (repeatable)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Examples at the end of each command's help, run from the folder that holds
// qelhost (its scenarios/ and templates/ lie beside it). A test parses every
// line, so that none drifts from the command line.
struct Examples {
  const char* command;  // its words; "" for qelhost itself
  std::vector<const char*> lines;
};

// Each key must spell the registered command names exactly, parent first, with one space between
// them. AddExamples passes over a key that matches no command without an error, so renaming a
// command means renaming its key here as well.
const Examples kExamples[] = {
    {"",
     {"qelhost --data shop demo",
      "qelhost --json --data shop sale \"Milk\" 2x45.90 --pay cash 100 | jq -c '{step, Result, Text}'"}},
    {"demo", {"qelhost --data shop demo", "qelhost --json --answer yes --data shop demo > day.jsonl"}},
    {"log", {"qelhost --data shop log"}},
    {"shop", {"qelhost --data shop shop"}},
    {"shift", {"qelhost --data shop shift open --user 1", "qelhost --data shop shift close"}},
    {"shift open", {"qelhost --data shop shift open", "qelhost --json --answer yes --data shop shift open"}},
    {"shift close", {"qelhost --data shop shift close", "qelhost --json --data shop shift close"}},
    {"report", {"qelhost --data shop report x"}},
    {"report x", {"qelhost --data shop report x", "qelhost --json --data shop report x"}},
    {"totals", {"qelhost --data shop totals", "qelhost --json --data shop totals"}},
    {"attributes", {"qelhost --data shop attributes", "qelhost --json --data shop attributes"}},
    {"clock", {"qelhost --data shop clock set \"2024-03-01 09:00:00\""}},
    {"clock set", {"qelhost --data shop clock set \"2024-03-01 09:00:00\"", "qelhost --data shop clock set"}},
    {"taxes", {"qelhost --data shop taxes program"}},
    {"taxes program", {"qelhost --data shop taxes program", "qelhost --json --data shop taxes program"}},
    {"tenders", {"qelhost --data shop tenders check"}},
    {"tenders check", {"qelhost --data shop tenders check"}},
    {"printer", {"qelhost --data shop printer status", "qelhost --data shop printer captions"}},
    {"printer captions", {"qelhost --data shop printer captions"}},
    {"printer status", {"qelhost --data shop printer status", "qelhost --json --data shop printer status"}},
    {"tape", {"qelhost --data shop tape --last 3", "qelhost --data shop tape --png sale.png --last 2"}},
    {"sale",
     {"qelhost --data shop sale \"Milk\" 2x45.90:-5 \"Bread\" 1x32.50 --pay cash 150",
      "qelhost --lang ru --data shop sale \"Сыр\" 0.35x620 --unit кг --pay visa 217",
      "qelhost --data shop sale \"Milk\" 2x45.90 --template 1 --pay visa 91.80 --card 4276123456789012=2512 "
      "--auth 123456 --card-attr RRN=000123456789"}},
    {"return",
     {"qelhost --data shop return \"Milk\" 1x45.90", "qelhost --data shop return \"Tea\" 3x89.90 --pay visa 269.70",
      "qelhost --data shop return \"Milk\" 1x45.90 --template 1"}},
    {"text",
     {"qelhost --data shop text \"Order 17\" \"Table 4: two coffees\"",
      "qelhost --lang ru --data shop text \"Заказ 17\""}},
    {"annul", {"qelhost --data shop annul 1", "qelhost --json --data shop annul 1"}},
    {"cash", {"qelhost --data shop cash in 1000", "qelhost --data shop cash out 200 --tender cash"}},
    {"documents", {"qelhost --data shop documents", "qelhost --json --data shop documents"}},
    {"run",
     {"qelhost --data shop run scenarios/day.json",
      "qelhost --json --data shop run scenarios/faults.json | jq -c 'select(.expected == false)'"}},
    {"config", {"qelhost --data shop config show", "qelhost --data shop config set GENERAL.TIMEMATCHDELTA=5"}},
    {"config show", {"qelhost --data shop config show", "qelhost --json --data shop config show"}},
    {"config set",
     {"qelhost --data shop config set \"HEADERLINES.LINE1=Shop on the corner\" GENERAL.TIMEMATCHDELTA=5"}},
    {"config password",
     {"qelhost --data shop config password operator", "echo 30 | qelhost --data shop config password admin"}},
    {"properties",
     {"qelhost --data shop properties --screenshot pictures",
      "qelhost --data shop properties --set eHeaderLine1=\"Corner shop\" --press ok",
      "qelhost --data shop properties --set lbQELTenders=Наличные --set tvQELToOrvex=НАЛИЧНЫМИ --set btnToOrvex=click "
      "--press ok"}},
    {"template", {"qelhost --data shop template add templates/shop_slip_en.tpl", "qelhost --data shop template list"}},
    {"template list", {"qelhost --data shop template list", "qelhost --lang ru --data shop template list"}},
    {"template add", {"qelhost --data shop template add templates/shop_slip_en.tpl"}},
    {"template update", {"qelhost --data shop template update 1 templates/shop_slip_ru.tpl"}},
    {"template export", {"qelhost --data shop template export 1 slip_ru.tpl --lang ru"}},
    {"template delete", {"qelhost --answer yes --data shop template delete 1"}},
};

// The subcommand named by its words, or nullptr.
CLI::App* FindCommand(CLI::App& app, const std::string& words) {
  // The walk starts at the program itself, so empty words return &app. For "shift open" the first
  // pass takes characters 0 to 4 and looks below app, the second takes 6 to 9 and looks below
  // shift; start then becomes 11, past the end, and the loop stops.
  CLI::App* at = &app;
  size_t start = 0;
  while (at && start < words.size()) {
    size_t end = words.find(' ', start);
    // The last word has no space after it and runs to the end of the string.
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    // With a filter, get_subcommands searches all registered subcommands, parsed or not, which is
    // what is needed before the parse. Without one it returns only those the user typed, as
    // ChosenCommand relies on.
    const auto found = at->get_subcommands([&](const CLI::App* sub) { return sub->get_name() == word; });
    // An unknown word sets at to nullptr, which ends the loop and becomes the result, even if more
    // words follow.
    at = found.empty() ? nullptr : found.front();
    start = end + 1;
  }
  return at;
}

// Sets the text CLI11 prints below the help of each command listed in kExamples. All commands have
// to be registered by then.
void AddExamples(CLI::App& app) {
  for (const Examples& e : kExamples) {
    CLI::App* command = FindCommand(app, e.command);
    if (!command) continue;
    std::string footer = "Examples:";
    for (const char* line : e.lines) footer += std::string("\n  ") + line;
    // Only the entry with the empty key, the program itself, gets the extra paragraph. The address
    // of this function tells ModuleDirectoryOf which loaded binary is meant, so the folder named
    // in the help is worked out at run time and not fixed in the text.
    if (!*e.command)
      footer +=
          "\n\nEvery command takes --json and shows examples of its own with COMMAND --help; the files they "
          "name lie in scenarios/ and templates/ of " +
          KitDataDirectory(platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&AddExamples))) + ".";
    command->footer(footer);
  }
}

}  // namespace

// Follows the subcommands the parse has recorded, from the program down to the deepest one. It
// gives an empty string before the parse or when no command was typed. For "config show" the first
// step adds "config", the second " show", and show has no parsed child, so the loop returns.
std::string ChosenCommand(CLI::App& app) {
  std::string words;
  for (CLI::App* level = &app;;) {
    const std::vector<CLI::App*> chosen = level->get_subcommands();
    if (chosen.empty()) return words;
    // If several subcommands were parsed on one level, only the first is followed.
    level = chosen.front();
    words += (words.empty() ? "" : " ") + level->get_name();
  }
}

// Works on a copy, so the bound options keep what the parser wrote and the call can be repeated.
// Before the parse it would give just the defaults.
HostOptions HostArguments::Options() const {
  HostOptions parsed = options;
  // These are the Windows language identifiers for Russian (0x0419) and US English (0x0409). The
  // IsMember check on --lang admits only ru and en, so the second branch means en.
  parsed.language = lang == "ru" ? 0x0419 : 0x0409;
  // An empty string means that --answer was not given, and the answer in options stays as it was.
  // Otherwise yes becomes true and no becomes false.
  if (!answer.empty()) parsed.answer = answer == "yes";
  return parsed;
}

// CLI11 keeps references to the fields of `a` and writes to them during the parse, so `a` has to
// outlive the parse and must not be moved in between.
void RegisterHostOptions(CLI::App& app, HostArguments& a) {
  HostOptions& options = a.options;
  app.add_option("--module", options.modulePath, "path of the module (default: qelfpf beside qelhost)");
  app.add_option("--data", options.dataDir, "data directory (database, printer state, message files)")
      ->capture_default_str();
  app.add_option("--lang", a.lang, "language of the workstation")
      ->check(CLI::IsMember({"ru", "en"}))
      ->capture_default_str();
  // No default is shown or stored, since an empty answer is how Options() recognises that the
  // option is missing.
  app.add_option("--answer", a.answer, "answer every yes/no question (default: ask on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));
  app.add_flag("--quiet", options.quiet, "do not echo the paper tape and the operation log");
  app.add_flag("--json", options.json,
               "print one JSON object per step on standard output (JSON Lines) and nothing else; the usual "
               "account goes to standard error, and questions are answered by --answer or No");
  // This flag lives beside HostOptions, not in it; Options() does not carry it over, so the caller
  // reads it from HostArguments.
  app.add_flag("--trace", a.trace, "show the module's driver trace");
  // Zero passes this check and the one on --bits-per-pixel; a negative number fails the parse.
  app.add_option("--shell-width", options.shellWidth,
                 "shell width in pixels the dialogs are laid out for (default: the screen's on Windows, else 1024)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--bits-per-pixel", options.bitsPerPixel,
                 "colour depth of the dialogs (default: the screen's on Windows, else 32)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--touch-screen", options.touchScreen, "touch-screen mode: the dialogs show their button row");
}

// `chosen` is captured by reference in the callbacks, so it must live at least until the parse is
// over. It keeps its earlier content if no command is picked.
void RegisterCommands(CLI::App& app, Command& chosen) {
  // The parser writes into these fields after this function has returned, so a local object would
  // be gone by then. The run functions hold copies of the pointer and keep the object alive, both
  // inside the app's callbacks and in the chosen Command.
  auto args = std::make_shared<Arguments>();
  // The callback fires during the parse and only records the choice. That lets the caller look at
  // needsModule and prepare the Host before anything runs. `run` is captured by value because the
  // parameter ends with this call.
  auto pick = [&chosen](CLI::App* sub, bool needsModule, std::function<int(Host&)> run) {
    sub->callback([&chosen, needsModule, run] { chosen = Command{needsModule, run}; });
  };

  pick(app.add_subcommand("demo",
                          "a day at the cash desk: shift open, sales, a return, an annulment, cash in and out, a "
                          "slip by the shop's template, a text document, X-report, Z-report, then a summary"),
       true, Demo);
  pick(app.add_subcommand("log", "show the stored operation log"), false, ShowLog);
  pick(app.add_subcommand("shop", "seed the demonstration shop if the data is empty; list tenders and taxes"), false,
       Shop);

  CLI::App* shift = app.add_subcommand("shift", "open or close the fiscal shift");
  // A group such as shift has no callback of its own. Requiring exactly one subcommand makes a
  // bare "shift" a parse error, where it would otherwise be accepted without setting `chosen`. The
  // other groups below follow the same rule.
  shift->require_subcommand(1);
  CLI::App* open = shift->add_subcommand("open", "open a shift; prints the FiscalSessionID the printer gave");
  open->add_option("--user", args->userId, "host user who opens the shift")->capture_default_str();
  // The lambda captures the pointer, not the number: userId is read when the command runs. Copying
  // the value here would freeze it at 1, whatever --user says.
  pick(open, true, [args](Host& host) { return ShiftOpen(host, args->userId); });
  pick(shift->add_subcommand("close", "close the shift with a Z-report (the FiscalSessionID kept at opening)"), true,
       ShiftClose);

  CLI::App* report = app.add_subcommand("report", "print a report");
  report->require_subcommand(1);
  pick(report->add_subcommand("x", "X-report: the shift's report without closing it"), true, XReport);

  pick(app.add_subcommand("totals", "shift totals: the cash amount per host tender"), true, ShiftTotals);
  pick(app.add_subcommand("attributes", "the printer's taxpayer, machine and serial number and description"), true,
       PrinterAttributes);

  CLI::App* clock = app.add_subcommand("clock", "the printer clock");
  clock->require_subcommand(1);
  CLI::App* clockSet = clock->add_subcommand(
      "set",
      "set the printer clock to DATETIME (local time) or to the workstation clock; this is the emulator's own "
      "control, not an operation of the component");
  // Not required: when it is left out, dateTime stays empty, which asks ClockSet for the
  // workstation clock.
  clockSet->add_option("DATETIME", args->dateTime, "\"YYYY-MM-DD HH:MM:SS\"");
  pick(clockSet, true, [args](Host& host) { return ClockSet(host, args->dateTime); });

  CLI::App* taxes = app.add_subcommand("taxes", "the printer's tax table");
  taxes->require_subcommand(1);
  pick(taxes->add_subcommand("program", "write the host taxes of the tax groups into the printer, then show table 6"),
       true, TaxesProgram);

  CLI::App* tenders = app.add_subcommand("tenders", "host tenders and the printer's payment means");
  tenders->require_subcommand(1);
  pick(tenders->add_subcommand("check", "check that every host tender is paid through a payment mean"), true,
       TendersCheck);

  CLI::App* printer = app.add_subcommand("printer", "what the emulated printer holds (the emulator's own read-back)");
  printer->require_subcommand(1);
  pick(printer->add_subcommand("captions", "header (72-76), footer (69-71) and caption 77"), true, PrinterCaptions);
  pick(printer->add_subcommand("status", "mode, shift, document number, cash in the drawer"), true,
       PrinterStatusReport);

  CLI::App* tape = app.add_subcommand(
      "tape", "the last documents of the printer's paper tape, listed or drawn as a receipt picture");
  // Zero and negative counts fail the parse, so Tape gets at least 1 from the command line.
  tape->add_option("--last", args->last, "how many documents, the newest last")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  tape->add_option("--png", args->png, "draw them into this PNG file (the Linux build)");
  pick(tape, false, [args](Host& host) { return Tape(host, args->last, args->png); });

  CLI::App* sale = app.add_subcommand("sale", "print a sale receipt (DocType 1)");
  AddReceiptOptions(sale, args->receipt);
  pick(sale, true, [args](Host& host) { return Receipt(host, 1, args->receipt); });
  // The variable is `ret` because return is a keyword; the command word is still "return".
  CLI::App* ret = app.add_subcommand("return", "print a return receipt (DocType 3)");
  AddReceiptOptions(ret, args->receipt);
  pick(ret, true, [args](Host& host) { return Receipt(host, 3, args->receipt); });

  CLI::App* text = app.add_subcommand("text", "print a text document (DocType 7): its lines as they stand");
  text->add_option("LINE", args->lines, "a line of text; \"\" prints an empty line")->required();
  pick(text, true, [args](Host& host) { return TextDocument(host, args->lines); });

  CLI::App* annul = app.add_subcommand("annul", "annul a stored document (its items and ForeignID)");
  annul->add_option("DOCID", args->docId, "host DocID (see documents)")->required();
  pick(annul, true, [args](Host& host) { return Annul(host, args->docId); });

  CLI::App* cash = app.add_subcommand("cash", "cash in or out of the drawer (DocType 5 / 4)");
  // The check leaves only two possible values, which is why the choice between document types
  // below can treat everything but "in" as out: in gives 5, out gives 4.
  cash->add_option("DIRECTION", args->direction, "in or out")->required()->check(CLI::IsMember({"in", "out"}));
  cash->add_option("AMOUNT", args->amount, "amount")->required();
  cash->add_option("--tender", args->tender, "host tender ID or name")->capture_default_str();
  pick(cash, true,
       [args](Host& host) { return Cash(host, args->direction == "in" ? 5 : 4, args->amount, args->tender); });

  pick(app.add_subcommand("documents", "list the stored documents"), false, Documents);

  CLI::App* run = app.add_subcommand("run", "run a scenario file (JSON): steps, answers, expectations");
  run->add_option("FILE", args->file, "scenario file")->required();
  pick(run, true, [args](Host& host) { return RunScenario(host, args->file); });

  CLI::App* config = app.add_subcommand("config", "the component's stored configuration");
  config->require_subcommand(1);
  pick(config->add_subcommand("show", "show the stored configuration text (passwords masked)"), false, ConfigShow);
  CLI::App* set = config->add_subcommand("set", "change keys in place: SECTION.KEY=VALUE ...");
  set->add_option("ASSIGNMENT", args->assignments, "SECTION.KEY=VALUE")->required();
  pick(set, false, [args](Host& host) { return ConfigSet(host, args->assignments); });
  CLI::App* password = config->add_subcommand(
      "password", "store a printer password, read without echo from the terminal or from standard input");
  // Only which password is meant stands on the command line. The password itself is no argument,
  // so it does not end up in the shell history or the process list.
  password->add_option("WHICH", args->which, "operator or admin")
      ->required()
      ->check(CLI::IsMember({"operator", "admin"}));
  pick(password, false, [args](Host& host) { return ConfigPassword(host, args->which); });

  CLI::App* properties = app.add_subcommand(
      "properties", "open the component's property page (request mode 9) on the active component");
  properties->add_option("--screenshot", args->page.screenshotDir,
                         "write a PNG of every visible tab into DIR (offscreen), then press Cancel");
  // Edits are collected in the order typed, and that order matters: a list item has to be selected
  // before the button that acts on it is clicked, as in the tender example of kExamples.
  CLI::Option* sets = properties->add_option("--set", args->page.sets,
                                             "CONTROL=VALUE: edit a control by its name (a list or tree item by its "
                                             "text, a button with the value click), in order");
  CLI::Option* press = properties->add_option("--press", args->page.press, "close the page with ok or cancel")
                           ->check(CLI::IsMember({"ok", "cancel"}));
  // --set without --press is a parse error, so a script that edits the page also has to say
  // whether the edits are confirmed or dropped. --press may stand alone.
  sets->needs(press);
  pick(properties, true, [args](Host& host) { return Properties(host, args->page); });

  // The template commands have to be added before AddExamples; otherwise their entries in
  // kExamples would find no command and their help would lack examples.
  RegisterTemplateCommands(app, chosen);
  AddExamples(app);
}

}  // namespace qel::host
