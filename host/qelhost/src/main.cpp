// qelhost: the reference POS host of the fiscal printer module.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
#include "host.h"
#include "qel/platform/text.h"

namespace {
bool g_trace = false;

// The words of the command chosen, e.g. "config show".
std::string ChosenCommand(CLI::App& app) {
  std::string words;
  for (CLI::App* level = &app;;) {
    const std::vector<CLI::App*> chosen = level->get_subcommands();
    if (chosen.empty()) return words;
    level = chosen.front();
    words += (words.empty() ? "" : " ") + level->get_name();
  }
}
}  // namespace

// The module's debugger output ("=== FELIX === " lines) lands here on POSIX;
// shown with --trace, as a debugger would show it.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char* text) {
  if (g_trace && text) std::cerr << "  trace| " << qel::platform::Cp1251ToUtf8(text) << std::endl;
}

int main(int argc, char** argv) {
  using namespace qel::host;
  CLI::App app{"qelhost - reference POS host for the qelfpf fiscal printer module"};
  app.require_subcommand(1);
  HostOptions options;
  std::string lang = "en";
  std::string answer;
  app.add_option("--module", options.modulePath, "path of the module (default: qelfpf beside qelhost)");
  app.add_option("--data", options.dataDir, "data directory (database, printer state, message files)")
      ->capture_default_str();
  app.add_option("--lang", lang, "language of the workstation")->check(CLI::IsMember({"ru", "en"}))
      ->capture_default_str();
  app.add_option("--answer", answer, "answer every yes/no question (default: ask on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));
  app.add_flag("--quiet", options.quiet, "do not echo the paper tape and the operation log");
  app.add_flag("--json", options.json,
               "print one JSON object per step on standard output (JSON Lines) and nothing else; the usual "
               "account goes to standard error, and questions are answered by --answer or No");
  app.add_flag("--trace", g_trace, "show the module's driver trace");
  app.add_option("--shell-width", options.shellWidth,
                 "shell width in pixels the dialogs are laid out for (default: the screen's on Windows, else 1024)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--bits-per-pixel", options.bitsPerPixel,
                 "colour depth of the dialogs (default: the screen's on Windows, else 32)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--touch-screen", options.touchScreen, "touch-screen mode: the dialogs show their button row");
  Command chosen;
  RegisterCommands(app, chosen);
  CLI11_PARSE(app, argc, argv);

  options.language = lang == "ru" ? 0x0419 : 0x0409;
  if (!answer.empty()) options.answer = answer == "yes";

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
