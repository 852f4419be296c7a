// qelhost: the reference POS host of the fiscal printer module.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
#include "host.h"
#include "terminal.h"
#include "qel/platform/text.h"

namespace {
bool g_trace = false;
}

// The module's debugger output ("=== FELIX === " lines) lands here on POSIX;
// shown with --trace, as a debugger would show it.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char* text) {
  if (g_trace && text) std::cerr << "  trace| " << qel::platform::Cp1251ToUtf8(text) << std::endl;
}

int main(int argc, char** argv) {
  using namespace qel::host;
  CLI::App app{"qelhost - reference POS host for the qelfpf fiscal printer module"};
  app.require_subcommand(1);
  HostArguments arguments;
  RegisterHostOptions(app, arguments);
  Command chosen;
  RegisterCommands(app, chosen);
  std::vector<std::string> utf8 = Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& argument : utf8) utf8Argv.push_back(argument.data());
  CLI11_PARSE(app, static_cast<int>(utf8Argv.size()), utf8Argv.data());
  const HostOptions options = arguments.Options();
  g_trace = arguments.trace;

  Host host(options, std::cout, std::cin);
  std::string error;
  if (!host.Start(&error, chosen.needsModule)) {
    std::cerr << "qelhost: " << error << std::endl;
    return 2;
  }
  const int status = host.Run([&] { return chosen.run ? chosen.run(host) : 0; });
  host.EndCommand(ChosenCommand(app), status);
  host.Stop();
  return status;
}
