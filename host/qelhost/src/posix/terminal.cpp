/*
 * Answers whether standard input and output are terminals, switches the echo of typed input, and
 * copies the arguments unchanged.
 */
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

namespace qel::host {
bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StdoutTakesAnsi() { return isatty(STDOUT_FILENO) != 0; }

bool SetStdinEcho(bool on) {
  termios mode{};
  // The present mode is read first, so that ECHO is the one flag changed.
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode) != 0) return false;
  if (on)
    mode.c_lflag |= ECHO;
  else
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
}  // namespace qel::host
