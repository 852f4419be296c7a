#include "commands.h"

#include <CLI/CLI.hpp>

#include "host.h"
#include "links.h"

namespace qel::host {
namespace {

constexpr int32_t kDemoObjectId = 1;

int Demo(Host& host) {
  DataSeedDemo();
  bool ok = true;
  // Each step only runs while the previous ones succeeded, except clean-up.
  bool created = host.Report("create", host.Create(kDemoObjectId));
  ok = ok && created;
  if (created) {
    const bool active = host.Report("activate", host.Init(kDemoObjectId, 5));
    ok = ok && active;
    ok = host.Report("deactivate", host.Init(kDemoObjectId, 6)) && ok;
    ok = host.Report("destroy", host.Init(kDemoObjectId, 2)) && ok;
  }
  host.PrintLog();
  return ok ? 0 : 1;
}

int ShowLog(Host& host) {
  host.PrintLog();
  return 0;
}

}  // namespace

void RegisterCommands(CLI::App& app, Command& chosen) {
  app.add_subcommand("demo", "create a component, activate, deactivate and destroy it, then show the log")
      ->callback([&chosen] { chosen = Command{true, Demo}; });
  app.add_subcommand("log", "show the stored operation log")->callback([&chosen] {
    chosen = Command{false, ShowLog};
  });
}

}  // namespace qel::host
