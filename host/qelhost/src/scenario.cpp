// Scenario files: a day written down as steps, with the answers to the
// module's questions and what each step should come to. One component
// session runs the whole file.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "commands.h"
#include "data_and_texts.h"
#include "documents.h"
#include "emulator_control.h"
#include "qel/platform/text.h"
#include "session.h"

namespace qel::host {
namespace {

using json = nlohmann::json;

// Strings alone are accepted: a JSON true becomes the empty text and is refused like any other
// word.
std::vector<bool> AnswersFromJson(const json& list) {
  if (!list.is_array()) throw std::runtime_error("answers must be a list of \"yes\" / \"no\"");
  std::vector<bool> answers;
  for (const json& a : list) {
    const std::string text = a.is_string() ? a.get<std::string>() : std::string();
    if (text != "yes" && text != "no") throw std::runtime_error("an answer is \"yes\" or \"no\"");
    answers.push_back(text == "yes");
  }
  return answers;
}

// A code as a number or as hexadecimal text ("0xB001A").
uint32_t CodeFromJson(const json& value) {
  // A negative number wraps to its 32-bit pattern: -1 becomes 0xFFFFFFFF.
  if (value.is_number_integer()) return static_cast<uint32_t>(value.get<int64_t>());
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    // Base 0 reads the prefix: "0xB001A" is 720922, "10" is ten and "010" is eight. The check of
    // end refuses text with anything left over, such as "12z".
    const unsigned long code = std::strtoul(text.c_str(), &end, 0);
    if (!text.empty() && end && *end == '\0') return static_cast<uint32_t>(code);
  }
  throw std::runtime_error("code must be a number or a text such as \"0xB001A\"");
}

// A field left unset is not checked, except result: without it the step must succeed.
struct Expectation {
  std::optional<int32_t> result;
  std::optional<uint32_t> code;
  std::optional<bool> fiscalized;
  std::optional<bool> annulled;
  // The tape the step printed (UTF-8): texts that some line holds, and the
  // whole tape line by line.
  std::vector<std::string> tapeContains;
  // Optional, so that an empty list, which demands that nothing was printed, differs from no
  // demand at all.
  std::optional<std::vector<std::string>> tapeEquals;
};

// The `what` argument names the offending key in the message, as one check serves both tape lists.
std::vector<std::string> TextsFromJson(const json& list, const char* what) {
  if (!list.is_array()) throw std::runtime_error(std::string(what) + " must be a list of texts");
  std::vector<std::string> texts;
  for (const json& text : list) {
    if (!text.is_string()) throw std::runtime_error(std::string(what) + " must be a list of texts");
    texts.push_back(text.get<std::string>());
  }
  return texts;
}

// Parsed before the step runs, so a malformed expectation stops the step instead of failing after
// something was printed. A value of the wrong type makes get throw, and RunScenarioText catches
// that too.
Expectation ExpectationFromJson(const json& step) {
  Expectation e;
  if (!step.contains("expect")) return e;
  const json& x = step.at("expect");
  if (!x.is_object()) throw std::runtime_error("expect must be an object {result, code, fiscalized, annulled, tape}");
  if (x.contains("result")) e.result = x.at("result").get<int32_t>();
  if (x.contains("code")) e.code = CodeFromJson(x.at("code"));
  if (x.contains("fiscalized")) e.fiscalized = x.at("fiscalized").get<bool>();
  if (x.contains("annulled")) e.annulled = x.at("annulled").get<bool>();
  if (x.contains("tape")) {
    const json& tape = x.at("tape");
    // A misspelt key would pass every step unchecked.
    if (!tape.is_object()) throw std::runtime_error("expect.tape must be an object {contains, equals}");
    for (const auto& [key, value] : tape.items()) {
      if (key == "contains")
        e.tapeContains = TextsFromJson(value, "expect.tape.contains");
      else if (key == "equals")
        e.tapeEquals = TextsFromJson(value, "expect.tape.equals");
      else
        throw std::runtime_error("expect.tape takes contains and equals, not \"" + key + "\"");
    }
  }
  return e;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The first line where the tape differs from the lines expected, numbered
// from 1, and how long each is when the lengths differ; empty when equal.
std::string TapeDifference(const std::vector<std::string>& tape, const std::vector<std::string>& expected) {
  std::string difference;
  for (size_t i = 0; i < std::max(tape.size(), expected.size()); ++i) {
    const std::string line = "tape line " + std::to_string(i + 1);
    if (i >= tape.size())
      difference = line + " missing, expected " + Quoted(expected[i]);
    else if (i >= expected.size())
      difference = line + " " + Quoted(tape[i]) + " not expected";
    else if (tape[i] != expected[i])
      difference = line + " is " + Quoted(tape[i]) + ", expected " + Quoted(expected[i]);
    if (!difference.empty()) break;
  }
  if (!difference.empty() && tape.size() != expected.size())
    difference += " (the step printed " + std::to_string(tape.size()) + " lines, expected " +
                  std::to_string(expected.size()) + ")";
  return difference;
}

// What differs from the expectation; empty when the step came out as expected.
// Without an expectation of the result the step must succeed.
std::string Compare(const Expectation& e, const StepResult& r, const std::optional<StoredDocument>& stored,
                    const std::vector<std::string>& tape) {
  // Collects every difference instead of stopping at the first, joined with "; ".
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
  if (e.result) {
    if (r.block.Result != *e.result)
      add("Result " + std::to_string(r.block.Result) + ", expected " + std::to_string(*e.result));
  } else if (!r.Ok()) {
    add("Result " + std::to_string(r.block.Result) + ", expected success");
  }
  if (e.code && r.block.ErrorCode != *e.code) add("ErrorCode " + Hex(r.block.ErrorCode) + ", expected " + Hex(*e.code));
  // A step that left no stored document fails this check whether true or false was expected; the
  // annulled check below works the same way.
  if (e.fiscalized && (!stored || stored->fiscalized != *e.fiscalized))
    add(std::string("document ") + (stored && stored->fiscalized ? "fiscalised" : "not fiscalised") + ", expected " +
        (*e.fiscalized ? "fiscalised" : "not fiscalised"));
  if (e.annulled && (!stored || stored->annulled != *e.annulled))
    add(std::string("document ") + (stored && stored->annulled ? "annulled" : "not annulled") + ", expected " +
        (*e.annulled ? "annulled" : "not annulled"));
  // Each text has to lie within a single tape line; one that runs over a line break is not found.
  // Several texts may match the same line, and their order does not matter.
  for (const std::string& text : e.tapeContains)
    if (std::none_of(tape.begin(), tape.end(), [&](const std::string& line) { return line.find(text) != line.npos; }))
      add("no tape line contains " + Quoted(text));
  if (e.tapeEquals) {
    const std::string difference = TapeDifference(tape, *e.tapeEquals);
    if (!difference.empty()) add(difference);
  }
  return problems;
}

// The outcome of a step of the file that could not run: a refusal of the
// host's with the reason.
StepResult NotRun(const std::string& problem) {
  // Shaped like an answer of the module so that it can be recorded like one. The reason is
  // converted to CP1251 and cut to fit the Text field.
  StepResult result;
  result.block.Result = -2;
  std::snprintf(result.block.Text, sizeof result.block.Text, "host: %s", platform::Utf8ToCp1251(problem).c_str());
  return result;
}

// Runs one step; `name` gets what it was.
StepResult RunStep(Host& host, ComponentSession& session, const json& step, std::string* name,
                   std::optional<StoredDocument>* stored) {
  // The keys are tried in a fixed order and the first one present decides, so a step holding both
  // "shift" and "document" runs the shift alone. The name is set before the work, so a step that
  // throws later is still reported by name; one that throws earlier is reported by its number.
  StepResult none;
  if (step.contains("shift")) {
    const std::string what = step.at("shift").get<std::string>();
    *name = "shift " + what;
    if (what == "open") return OpenShiftIn(host, session, step.value("user", 1));
    if (what == "close") return CloseShiftIn(host, session);
    throw std::runtime_error("shift is \"open\" or \"close\"");
  }
  if (step.contains("report")) {
    *name = "report " + step.at("report").get<std::string>();
    if (step.at("report") == "x") return XReportIn(session);
    throw std::runtime_error("report is \"x\" (the Z-report is \"shift\": \"close\")");
  }
  if (step.contains("template")) {
    // A template file stored for the documents after it ("template": "last").
    const std::string file = step.at("template").get<std::string>();
    *name = "template add " + file;
    // A relative path that is not found is one of the files beside qelhost.
    const std::string beside = host.ProgramDirectory() + file;
    // The path as given wins when it opens. The copy beside the program is taken if it alone can
    // be opened; when neither can, TemplateAdd gets the path as given.
    const bool useBeside = !std::ifstream(file, std::ios::binary) && std::ifstream(beside, std::ios::binary);
    none.returned = true;
    // TemplateAdd reports success as 0, which becomes Result 1 here, and any failure becomes -2,
    // so that expect.result can test this step like the others.
    none.block.Result = TemplateAdd(host, useBeside ? beside : file) == 0 ? 1 : -2;
    return none;
  }
  if (step.contains("document")) {
    // A copy, because "last" is replaced below by the id of the newest template and the scenario
    // itself stays as it was read.
    json document = step.at("document");
    if (document.is_object() && document.value("template", json()) == "last") {
      const std::optional<int32_t> last = LastTemplateId(host);
      if (!last) throw std::runtime_error("\"template\": \"last\" but no template is stored");
      document["template"] = *last;
    }
    const DocumentSpec spec = DocumentSpecFromJson(document);
    *name = "document " + DocTypeName(spec.docType);
    BuiltDocument built;
    std::string error;
    if (!BuildDocument(host, spec, &built, &error)) throw std::runtime_error(error);
    // The stored document is handed back beside the result, since Compare checks fiscalized and
    // annulled against it and not against the module's answer.
    DocumentOutcome outcome = PrintDocumentIn(host, session, built);
    *stored = outcome.stored;
    return outcome.result;
  }
  if (step.contains("annul")) {
    const json& annul = step.at("annul");
    // Takes the document directly or inside an object: 3, "last" and {"doc": 3} all work.
    const json& doc = annul.is_object() && annul.contains("doc") ? annul.at("doc") : annul;
    int32_t docId = -1;
    if (doc.is_number_integer()) {
      docId = doc.get<int32_t>();
    } else if (doc == "last") {
      // With no document stored the id is -1, and AnnulIn is still called with it.
      docId = host.store().LastDocumentId().value_or(-1);
    } else {
      throw std::runtime_error("annul names a host DocID or \"last\"");
    }
    *name = "annul " + std::to_string(docId);
    DocumentOutcome outcome = AnnulIn(host, session, docId);
    *stored = outcome.stored;
    return outcome.result;
  }
  if (step.contains("fault")) {
    const json& f = step.at("fault");
    // An empty fault object means kind "fail" for method "*", with count 1 and code 0. The code
    // may be hexadecimal text, as in an expectation.
    const std::string kind = f.value("kind", std::string("fail"));
    const std::string method = f.value("method", std::string("*"));
    *name = "fault " + kind + " " + method;
    if (!EmulatorFault(kind, method, f.value("count", 1), static_cast<int>(CodeFromJson(f.value("code", json(0))))))
      throw std::runtime_error("fault kind is fail, lose, always or clear");
    none.returned = true;
    none.block.Result = 1;
    return none;
  }
  throw std::runtime_error("a step is one of shift, report, document, annul, fault, template");
}

}  // namespace

// Returns 0 when every step came out as expected and the session opened and closed, else 1. The
// text is parsed before the shop is seeded, so a file that is not a scenario changes no data.
int RunScenarioText(Host& host, const std::string& jsonText, const std::string& name) {
  json scenario;
  try {
    scenario = json::parse(jsonText);
    if (!scenario.is_object() || !scenario.contains("steps") || !scenario.at("steps").is_array())
      throw std::runtime_error("a scenario is an object with a list of steps");
  } catch (const std::exception& e) {
    host.Print("scenario " + name + ": " + e.what());
    return 1;
  }
  if (!DataSeedDemo() || !StoreDemoConfiguration(host)) {
    host.Print("scenario " + name + ": the shop or its configuration could not be set up");
    return 1;
  }
  Terminal& terminal = host.terminal();
  // Kept so that the file's default_answer can be undone at the end of the run.
  const std::optional<bool> fixedBefore = terminal.FixedAnswer();
  int unexpected = 0, steps = 0;
  try {
    if (scenario.contains("default_answer")) {
      // The single answer is wrapped in a list to pass through the same check as the others.
      const std::vector<bool> d = AnswersFromJson(json::array({scenario.at("default_answer")}));
      terminal.SetFixedAnswer(d.front());
    }
    if (scenario.contains("answers")) terminal.QueueAnswers(AnswersFromJson(scenario.at("answers")));
  } catch (const std::exception& e) {
    host.Print("scenario " + name + ": " + e.what());
    return 1;
  }
  host.Print("scenario " + name + (scenario.contains("name") ? ": " + scenario.at("name").get<std::string>() : ""));
  // What the module's steps printed while one step of the file ran.
  int reported = 0;
  std::vector<std::string> tape;
  // Puts the earlier observer back on every way out, exceptions included. Without it the host
  // would keep a callback that refers to this function's dead locals.
  struct Observing {
    Host& host;
    Host::StepObserver before;
    ~Observing() { host.ObserveSteps(std::move(before)); }
  } observing{host, {}};
  // ObserveSteps hands back the observer it replaces. The new one counts the report and gathers
  // its tape, then passes it on, so whoever watched before still sees each step.
  observing.before = host.ObserveSteps([&](const StepReport& report) {
    ++reported;
    tape.insert(tape.end(), report.tape.begin(), report.tape.end());
    if (observing.before) observing.before(report);
  });
  {
    ComponentSession session(host);
    // A session that did not open counts as one unexpected outcome, and the loop below then runs
    // no step.
    if (!session.Active()) ++unexpected;
    for (const json& step : scenario.at("steps")) {
      // Checked before each step, because a step may end the session; those after it are neither
      // run nor counted.
      if (!session.Active()) break;
      ++steps;
      std::string stepName = "step " + std::to_string(steps);
      std::string problems, what;
      StepResult result;
      // One step of the file may cause several reports, whose tapes add up, so both are emptied
      // for each step.
      reported = 0;
      tape.clear();
      try {
        // Queued before the step runs, because the module asks its questions during it.
        if (step.contains("answers")) terminal.QueueAnswers(AnswersFromJson(step.at("answers")));
        const Expectation expectation = ExpectationFromJson(step);
        std::optional<StoredDocument> stored;
        result = RunStep(host, session, step, &what, &stored);
        stepName += " (" + what + ")";
        problems = Compare(expectation, result, stored, tape);
      } catch (const std::exception& e) {
        // A step that throws counts as unexpected, but the file goes on with the next one.
        problems = std::string("not run: ") + e.what();
        result = NotRun(problems);
      }
      // Every step of the file is one step of the JSON output, with its verdict.
      if (reported == 0) host.Record(what.empty() ? "step " + std::to_string(steps) : what, result);
      host.AddDetail("scenario_step", steps);
      host.AddDetail("expected", problems.empty());
      if (problems.empty()) {
        host.Print("=> " + stepName + ": as expected");
      } else {
        ++unexpected;
        host.AddDetail("problems", problems);
        host.Print("=> " + stepName + ": UNEXPECTED " + problems);
      }
    }
    // A failed close counts as well, so the summary can read "2 steps, 1 unexpected" although both
    // steps passed.
    if (!session.Close()) ++unexpected;
  }
  // Answers left over are mentioned but do not change the return value. They are counted before
  // ClearAnswers drops them.
  if (terminal.QueuedAnswers() > 0)
    host.Print("scenario " + name + ": " + std::to_string(terminal.QueuedAnswers()) + " answers were not asked for");
  terminal.ClearAnswers();
  terminal.SetFixedAnswer(fixedBefore);
  host.Print("scenario " + name + ": " + std::to_string(steps) + " steps, " +
             (unexpected == 0 ? std::string("all as expected") : std::to_string(unexpected) + " unexpected"));
  return unexpected == 0 ? 0 : 1;
}

// The path doubles as the scenario's name in the messages. The file is read whole and in binary,
// so the parser gets its bytes unchanged.
int RunScenario(Host& host, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    host.Print("scenario: cannot read " + path);
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return RunScenarioText(host, text.str(), path);
}

}  // namespace qel::host
