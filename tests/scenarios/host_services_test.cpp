// What the reference host gives the module's dialogs: mark-up on the
// terminal.
#include "scenario_support.h"
#include "terminal.h"

namespace qel::host::scenario {
namespace {

TEST(TerminalMarkup, RendersTheModulesMarkup) {
  const struct {
    const char* cp1251;
    bool ansi;
    const char* utf8;
  } cases[] = {
      {"/L/BError: /bFailed./n/n/G/SDate//Time", true, "\x1b[1mError: \x1b[22mFailed.\n\nDate/Time"},
      {"/L/BError: /bFailed./n/n/G/SDate//Time", false, "Error: Failed.\n\nDate/Time"},
      {"/BOpen/Nnext", true, "\x1b[1mOpen\x1b[22m\nnext"},
      {"/B\xCE\xF8\xE8\xE1\xEA\xE0", true, "\x1b[1m\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\x1b[22m"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderMarkup(c.cp1251, c.ansi), c.utf8) << c.cp1251;
}

}  // namespace
}  // namespace qel::host::scenario
