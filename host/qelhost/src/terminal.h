#pragma once
// Boxes and dialogs of the module, shown on the terminal.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host {

// The host's text mark-up (qel/platform/markup.h) turned into plain UTF-8:
// line breaks stay, bold is ANSI bold on a terminal, sizes and grey are
// dropped. Input is cp1251.
std::string RenderMarkup(std::string_view cp1251, bool ansi);

// Whether standard input and output are a terminal (backend per OS).
bool StdinIsTerminal();
bool StdoutTakesAnsi();
// Turns the echo of typed characters on a terminal off or on; false when
// standard input is no terminal.
bool SetStdinEcho(bool on);
// The program's arguments in UTF-8, as every command reads them. On Windows
// argv holds them in the ANSI code page, which loses any Cyrillic text of a
// Latin-1 workstation, so they are read again from the wide command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

class Terminal {
 public:
  // `answer` fixes every Yes/No answer; without it a terminal is asked and
  // anything else answers No.
  Terminal(std::ostream& out, std::istream& in, bool interactive, bool ansi, std::optional<bool> answer);

  void Message(std::string_view caption, std::string_view cp1251Text);
  // true for Yes (or OK).
  bool AskYesNo(std::string_view caption, std::string_view cp1251Text);
  void Line(std::string_view utf8);
  // Scripted answers, used in order before anything else answers; a
  // scenario sets them before each step.
  void QueueAnswers(const std::vector<bool>& answers);
  void ClearAnswers();
  size_t QueuedAnswers() const { return queued_.size(); }
  // Replaces the fixed answer (--answer); nullopt: ask or answer No.
  void SetFixedAnswer(std::optional<bool> answer) { answer_ = answer; }
  std::optional<bool> FixedAnswer() const { return answer_; }
  // A line typed without echo on a terminal, else the next line of input;
  // nullopt at the end of input. The text never goes to the output.
  std::optional<std::string> ReadSecret(std::string_view prompt);
  bool Interactive() const { return interactive_; }
  bool Ansi() const { return ansi_; }

 private:
  std::ostream& out_;
  std::istream& in_;
  bool interactive_;
  bool ansi_;
  std::optional<bool> answer_;
  std::deque<bool> queued_;
};

}  // namespace qel::host
