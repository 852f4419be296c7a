#include <io.h>
#include <stdio.h>

#include "terminal.h"

namespace qel::host {
bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
// The Windows console of this lane is not assumed to understand ANSI colours.
bool StdoutTakesAnsi() { return false; }
}  // namespace qel::host
