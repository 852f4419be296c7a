#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "terminal.h"

namespace qel::host {
bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
// The Windows console of this lane is not assumed to understand ANSI colours.
bool StdoutTakesAnsi() { return false; }

bool SetStdinEcho(bool on) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
  mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return SetConsoleMode(input, mode) != 0;
}
}  // namespace qel::host
