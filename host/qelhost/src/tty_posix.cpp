/*
 * Answers the terminal questions by asking isatty about the standard descriptors.
 */
#include <unistd.h>

#include "terminal.h"

namespace qel::host {
bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StdoutTakesAnsi() { return isatty(STDOUT_FILENO) != 0; }
}  // namespace qel::host
