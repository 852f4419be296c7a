// `qelhost properties`: the component's property page (request mode 9) on an
// active component, shown on the host thread as a POS host shows its
// dialogs; with a script it is edited, pictured and closed without a person.
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "page_automation.h"
#include "qel/platform/text.h"
#include "session.h"

namespace qel::host {

namespace {
constexpr int32_t kModeProperties = 9;
}  // namespace

int Properties(Host& host, const PageScript& script) {
  ComponentSession session(host);
  if (!session.Active()) return 1;
  StepResult result;
  std::string unavailable;
  std::vector<std::string> problems, pictures;
  bool saw = false;
  const bool ran = host.RunOnHostThread([&] {
    PageAutomation automation(script);
    unavailable = automation.Unavailable();
    if (!unavailable.empty()) return;
    result = host.Init(kComponentObjectId, kModeProperties);
    problems = automation.Problems();
    pictures = automation.Pictures();
    saw = automation.SawPage();
  });
  if (!ran) unavailable = "no host thread serves the page";
  if (!unavailable.empty()) {
    host.Print("properties: " + unavailable);
    return 1;
  }
  const bool shown = host.Report("properties", result);
  for (const std::string& picture : pictures) host.Print("  picture " + picture);
  for (const std::string& problem : problems) host.Print("properties: " + problem);
  host.AddDetail("pictures", nlohmann::ordered_json(pictures));
  if (script.Scripted() && !saw) host.Print("properties: the page did not show");
  const bool closed = session.Close();
  return shown && closed && problems.empty() && (saw || !script.Scripted()) ? 0 : 1;
}

}  // namespace qel::host
