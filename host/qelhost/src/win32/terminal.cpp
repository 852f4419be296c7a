/*
 * Answers from the C runtime and the Win32 console whether input is a terminal, switches its echo,
 * and rereads the arguments as UTF-8.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "terminal.h"

namespace qel::host {
bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
// The Windows console of this lane is not assumed to understand ANSI colours.
bool StdoutTakesAnsi() { return false; }

bool SetStdinEcho(bool on) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, which gives the false for input that is no terminal.
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
  mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return SetConsoleMode(input, mode) != 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // If the wide list fails or differs in count, argv is used as it stands.
  if (!wide || count != argc) {
    if (wide) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    // The size includes the terminator: "ab" gives 3, cut to 2 below. A failed conversion gives an
    // empty argument, keeping positions.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(text.size() - 1);
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}
}  // namespace qel::host
