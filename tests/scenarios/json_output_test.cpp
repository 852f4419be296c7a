// qelhost --json: one JSON object per step on the standard output, read
// back with a JSON parser as a vendor's acceptance script reads them, and
// the command line's help examples.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "commands.h"
#include "documents.h"
#include "fprnemu/control.h"
#include "scenario_support.h"

namespace qel::host::scenario {
namespace {

using nlohmann::json;

// The emulated printer whose counters and receipt state the tests read directly.
constexpr int kDevice = 1;

// Runs within one test share the data directory and the printer, so a shift opened or a document
// stored by one run is there for the next.
class JsonOutput : public HostDataTest {};

// One item of 40, so the amount paid picks the outcome: "50" leaves change of 10, "40" is exact,
// and "10" is too little and the sale is refused.
ReceiptArguments Water(const std::string& paid) {
  ReceiptArguments sale;
  sale.goods = {"Вода", "1x40"};
  sale.payments = {"cash", paid};
  return sale;
}

// Matches only at the start of a line, since rfind from position 0 cannot look further on. An
// empty tape gives false, and an element that is not a string throws.
bool AnyLineStartsWith(const json& lines, const std::string& start) {
  for (const json& line : lines)
    if (line.get<std::string>().rfind(start, 0) == 0) return true;
  return false;
}

TEST_F(JsonOutput, SaleIsOneObjectPerStepWithItsTapeAndStoredDocument) {
  OpenFirstShift();
  const JsonRunResult r = RunJson("sale", [](Host& host) { return Receipt(host, kDocSale, Water("50")); });
  ASSERT_EQ(r.status, 0) << r.diagnostics;
  // The command's own step sits between the steps that set the module up and take it down, and
  // each of them has an object too.
  EXPECT_EQ(r.StepNames(), (std::vector<std::string>{"create", "activate", "sale 1", "deactivate", "destroy"}));

  const json& sale = r.Step("sale 1");
  EXPECT_EQ(sale["ok"], true);
  EXPECT_EQ(sale["Result"], 1);
  EXPECT_EQ(sale["ErrorCode"], 0);
  EXPECT_EQ(sale["Text"], "");
  const json& tape = sale["tape"];
  EXPECT_TRUE(AnyLineStartsWith(tape, "Вода")) << tape;
  EXPECT_TRUE(AnyLineStartsWith(tape, "ИТОГ")) << tape;
  // The change line is there because 50 was paid for 40.
  EXPECT_TRUE(AnyLineStartsWith(tape, "СДАЧА")) << tape;
  const json& document = sale["document"];
  EXPECT_EQ(document["DocID"], 1);
  EXPECT_EQ(document["DocType"], kDocSale);
  EXPECT_EQ(document["Total"], 40.0);
  EXPECT_EQ(document["Fiscalized"], true);
  // The sale was the last thing printed, so the printer's current number is still the sale's.
  EXPECT_EQ(document["ForeignID"], std::to_string(FprnEmuGetDocNumber(kDevice)));
  EXPECT_TRUE(document["FiscalizeDateTime"].is_string());
  EXPECT_TRUE(document["AnnulDateTime"].is_null());
  // The other steps printed nothing and stored no document.
  for (const char* step : {"create", "activate", "deactivate", "destroy"}) {
    EXPECT_TRUE(r.Step(step)["tape"].empty()) << step;
    EXPECT_FALSE(r.Step(step).contains("document")) << step;
  }
  // The account for a person, the tape echo with it, went to the diagnostics.
  ExpectInOrder(r.diagnostics, {"tape | Вода", "ok   sale 1: Result 1", "document 1 sale total 40.00"});
}

TEST_F(JsonOutput, FailedStepCarriesTheModulesErrorAndAsksNothing) {
  OpenFirstShift();
  // Only one closing fails, so a retry would succeed: had the "yes" input been read, the sale
  // would end fiscalised and the checks below would fail.
  FprnEmuFailNext("CloseCheck", 1, 0x72);  // out of paper: the module asks whether to retry
  // A terminal that would answer yes: with --json it is not asked.
  const JsonRunResult r = RunJson(
      "sale", [](Host& host) { return Receipt(host, kDocSale, Water("40")); }, std::nullopt, "yes\nyes\n", true);
  EXPECT_EQ(r.status, 1);
  const json& sale = r.Step("sale 1");
  EXPECT_EQ(sale["ok"], false);
  EXPECT_EQ(sale["Result"], -2);
  EXPECT_EQ(sale["ErrorCode"], 0xB001A);
  const std::string text = sale["Text"];
  EXPECT_FALSE(text.empty());
  EXPECT_NE(r.diagnostics.find("Text \"" + text + "\""), std::string::npos) << text << "\n" << r.diagnostics;
  // The question still appears in the diagnostics, with the answer "no" given for it.
  EXPECT_NE(r.diagnostics.find("[yes/no] no"), std::string::npos) << r.diagnostics;
  EXPECT_EQ(sale["document"]["Fiscalized"], false);
  EXPECT_EQ(sale["document"]["ForeignID"], "");
  EXPECT_EQ(sale["document"]["state"], "failed");
  // No receipt may stay open on the printer after the declined retry.
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);

  // A step the host refuses itself names its reason in the same fields.
  const JsonRunResult annul = RunJson("annul", [](Host& host) { return Annul(host, 99); });
  EXPECT_EQ(annul.status, 1);
  EXPECT_EQ(annul.Step("annul 99")["Result"], -2);
  EXPECT_EQ(annul.Step("annul 99")["Text"], "host: no stored document 99");
}

// A Russian workstation gets the printer's texts in UTF-8.
TEST_F(JsonOutput, TextsAreUtf8) {
  language_ = 0x0419;
  OpenFirstShift();
  // Paying 10 for 40 makes the printer refuse, which brings its own text into the step.
  const JsonRunResult r = RunJson("sale", [](Host& host) { return Receipt(host, kDocSale, Water("10")); });
  EXPECT_EQ(r.status, 1);
  const std::string text = r.Step("sale 1")["Text"];
  EXPECT_NE(text.find("Вносимая сумма меньше суммы чека"), std::string::npos) << text;
}

TEST_F(JsonOutput, CommandWithoutStepsIsOneObjectOfItsOwn) {
  OpenFirstShift();
  // Stores document 1, printed, and then document 2, refused for too small a payment; the listing
  // below must show them in that order.
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Water("40")); }).status, 0);
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Water("10")); }).status, 1);

  const JsonRunResult listed = RunJson("documents", Documents);
  ASSERT_EQ(listed.status, 0);
  ASSERT_EQ(listed.objects.size(), 1u);
  const json& documents = listed.Step("documents");
  EXPECT_EQ(documents["ok"], true);
  EXPECT_EQ(documents["Result"], 1);
  ASSERT_EQ(documents["documents"].size(), 2u);
  const json& printed = documents["documents"][0];
  const json& refused = documents["documents"][1];
  EXPECT_EQ(printed["DocID"], 1);
  EXPECT_EQ(printed["Fiscalized"], true);
  // The refused sale used up a printer number as well, so the printed one is one behind: if the
  // printer now stands at 8, document 1 has 7.
  EXPECT_EQ(printed["ForeignID"], std::to_string(FprnEmuGetDocNumber(kDevice) - 1));
  EXPECT_EQ(printed["state"], "fiscalised");
  EXPECT_EQ(refused["DocID"], 2);
  EXPECT_EQ(refused["Fiscalized"], false);
  EXPECT_EQ(refused["state"], "failed");
  EXPECT_FALSE(documents["lines"].empty()) << "the table a person sees";

  // A command of the host's own that fails says why in Text.
  const JsonRunResult set = RunJson("config set", [](Host& host) { return ConfigSet(host, {"NOSECTION"}); });
  EXPECT_EQ(set.status, 1);
  ASSERT_EQ(set.objects.size(), 1u);
  EXPECT_EQ(set.Step("config set")["Result"], -2);
  EXPECT_EQ(set.Step("config set")["Text"], "config set: expected SECTION.KEY=VALUE, got \"NOSECTION\"");
}

TEST_F(JsonOutput, ScenarioStepsCarryTheirVerdict) {
  const char* text = R"({"steps":[
      {"shift":"open"},
      {"fault":{"kind":"fail","method":"CloseCheck","count":1,"code":"0x72"}},
      {"document":{"type":"sale","items":[{"kind":"goods","name":"a","price":10},{"kind":"tender","tender":"cash"}]},
       "expect":{"fiscalized":true}},
      {"document":{"type":"sale","items":[{"kind":"tender","tender":"nosuch"}]}}]})";
  const JsonRunResult r = RunJson(
      "run", [&](Host& host) { return RunScenarioText(host, text, "t"); }, false);
  EXPECT_EQ(r.status, 1);
  // The last document fails before it becomes a numbered sale, so its step is called "document
  // sale" and not "sale 2". The failed steps do not stop the run: deactivate and destroy still
  // follow.
  EXPECT_EQ(r.StepNames(), (std::vector<std::string>{"create", "activate", "shift open", "fault fail CloseCheck",
                                                     "sale 1", "document sale", "deactivate", "destroy"}));
  // Steps count from 1 in the scenario's order. Step 3 fails its expectation because the fault of
  // step 2 hits its closing; step 4 names a tender the host does not have.
  const struct {
    const char* step;
    int scenarioStep;
    bool expected;
    const char* problem;  // part of the problems of a step not as expected
  } cases[] = {
      {"shift open", 1, true, ""},
      {"fault fail CloseCheck", 2, true, ""},
      {"sale 1", 3, false, "document not fiscalised, expected fiscalised"},
      {"document sale", 4, false, "not run: no host tender named \"nosuch\""},
  };
  for (const auto& c : cases) {
    const json& step = r.Step(c.step);
    EXPECT_EQ(step["scenario_step"], c.scenarioStep) << c.step;
    EXPECT_EQ(step["expected"], c.expected) << c.step;
    // "problems" exists only on a step that went wrong. The empty default lets a missing key fail
    // the check with the step printed, instead of throwing.
    if (c.expected)
      EXPECT_FALSE(step.contains("problems")) << step;
    else
      EXPECT_NE(step.value("problems", "").find(c.problem), std::string::npos) << step;
  }
  // The host's own steps carry no scenario number, which tells them from the scenario's.
  EXPECT_FALSE(r.Step("create").contains("scenario_step"));
  EXPECT_EQ(r.Step("document sale")["Result"], -2);
}

// --- the command line

// The examples at the end of each help, as a shell would hand them over:
// from the program's name to a pipe or a redirection.
std::vector<std::string> ExampleCommands(const std::string& footer) {
  std::vector<std::string> commands;
  size_t at = 0;
  while ((at = footer.find("qelhost ", at)) != std::string::npos) {
    // npos is the largest size_t, so a delimiter that is not found never wins the minimum.
    // "qelhost documents | more" is cut to "qelhost documents"; with no delimiter left, the rest
    // of the footer is taken.
    const size_t end = std::min({footer.find('\n', at), footer.find(" | ", at), footer.find(" > ", at)});
    commands.push_back(footer.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // Skips the 8 characters of "qelhost ", or the search would find the same place forever.
    at += 8;
  }
  return commands;
}

// Checks one command's help and then, recursively, those of its subcommands. words is the path to
// the command, such as "config set", and is empty for the program itself.
void ExpectExamplesParse(CLI::App& command, const std::string& words) {
  const std::string footer = command.get_footer();
  EXPECT_EQ(footer.rfind("Examples:", 0), 0u) << "qelhost " << words << " --help ends without examples";
  const std::vector<std::string> examples = ExampleCommands(footer);
  EXPECT_FALSE(examples.empty()) << words;
  for (const std::string& example : examples) {
    // A new parser and command for each example, so that nothing chosen by an earlier one can
    // satisfy the checks of the next.
    CLI::App app;
    app.require_subcommand(1);
    HostArguments arguments;
    Command chosen;
    RegisterHostOptions(app, arguments);
    RegisterCommands(app, chosen);
    try {
      // The flag says that the text begins with the program's name, which is then not taken for a
      // subcommand.
      app.parse(example, true);
    } catch (const CLI::Error& e) {
      ADD_FAILURE() << "\"" << example << "\" does not parse: " << e.what();
      continue;
    }
    // A prefix is enough: an example of "config set" also serves the help of "config", and the
    // program's own help may show any command.
    EXPECT_EQ(ChosenCommand(app).rfind(words, 0), 0u) << example << " is not an example of " << words;
    EXPECT_TRUE(chosen.run) << example;
  }
  // The filter accepts everything because get_subcommands without one returns only the subcommands
  // that were parsed, and command itself has parsed nothing.
  for (CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
    ExpectExamplesParse(*sub, (words.empty() ? "" : words + " ") + sub->get_name());
}

TEST(CommandLine, EveryHelpEndsWithExamplesThatParse) {
  CLI::App app;
  HostArguments arguments;
  Command chosen;
  RegisterHostOptions(app, arguments);
  RegisterCommands(app, chosen);
  // The empty path starts at the root, so a newly registered command is checked without being
  // listed here.
  ExpectExamplesParse(app, "");
}

}  // namespace
}  // namespace qel::host::scenario
