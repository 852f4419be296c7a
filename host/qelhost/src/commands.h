#pragma once
// The host's commands. Each adds its (sub)command to the command line and
// names what runs when it is chosen; new ones (shift, report, sale, config,
// printer) slot in the same way.
#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace qel::host {

class Host;

struct Command {
  bool needsModule = true;          // false: only the host's data is opened
  std::function<int(Host&)> run;    // runs on the operation thread
};

// Registers every command; `chosen` receives the one the user picked.
void RegisterCommands(CLI::App& app, Command& chosen);

}  // namespace qel::host
