/*
 * Shows cp1251 messages as UTF-8 boxes on the output stream and settles yes/no questions. A
 * question is first printed as a message, then answered by the queue, the fixed answer, a typed
 * reply or a plain No, in that order. Typed replies and secrets come from the same input stream,
 * so each line read is gone for the next reader.
 */
#include "terminal.h"

#include <iostream>

#include "qel/platform/markup.h"
#include "qel/platform/text.h"

namespace qel::host {

std::string RenderMarkup(std::string_view cp1251, bool ansi) {
  std::string plain;
  bool bold = false;
  for (const platform::MarkupRun& run : platform::ParseMarkup(cp1251)) {
    // Escapes are written only where boldness changes, so two bold runs in a row share one pair.
    if (ansi && run.style.bold != bold) plain += run.style.bold ? "\x1b[1m" : "\x1b[22m";
    bold = run.style.bold;
    plain += run.lineBreak ? std::string("\n") : run.text;
  }
  if (ansi && bold) plain += "\x1b[22m";
  // Converting last is fine for the escapes: they are ASCII, which cp1251 and UTF-8 encode alike.
  return platform::Cp1251ToUtf8(plain);
}

Terminal::Terminal(std::ostream& out, std::istream& in, bool interactive, bool ansi, std::optional<bool> answer)
    : out_(out), in_(in), interactive_(interactive), ansi_(ansi), answer_(answer) {}

void Terminal::Line(std::string_view utf8) { out_ << utf8 << '\n' << std::flush; }

void Terminal::Message(std::string_view caption, std::string_view cp1251Text) {
  out_ << "+-- " << RenderMarkup(caption, false) << '\n';
  out_ << RenderMarkup(cp1251Text, ansi_) << '\n';
  out_ << "+--" << std::endl;
}

void Terminal::QueueAnswers(const std::vector<bool>& answers) {
  queued_.insert(queued_.end(), answers.begin(), answers.end());
}

void Terminal::ClearAnswers() { queued_.clear(); }

bool Terminal::AskYesNo(std::string_view caption, std::string_view cp1251Text) {
  Message(caption, cp1251Text);
  // Queued answers win over the fixed one: with yes, no queued and a fixed yes, three questions
  // get yes, no, yes.
  if (!queued_.empty()) {
    const bool answer = queued_.front();
    queued_.pop_front();
    out_ << "[yes/no] " << (answer ? "yes" : "no") << " (scripted)" << std::endl;
    return answer;
  }
  if (answer_) {
    out_ << "[yes/no] " << (*answer_ ? "yes" : "no") << " (--answer)" << std::endl;
    return *answer_;
  }
  if (!interactive_) {
    out_ << "[yes/no] no (no terminal)" << std::endl;
    return false;
  }
  for (;;) {
    out_ << "[yes/no] " << std::flush;
    std::string reply;
    if (!std::getline(in_, reply)) return false;
    if (reply == "y" || reply == "yes" || reply == "Y" || reply == "Yes") return true;
    // Matching is exact, so "YES" prompts again, while a bare Enter means No.
    if (reply == "n" || reply == "no" || reply == "N" || reply == "No" || reply.empty()) return false;
  }
}

std::optional<std::string> Terminal::ReadSecret(std::string_view prompt) {
  if (interactive_) out_ << prompt << std::flush;
  const bool hidden = interactive_ && SetStdinEcho(false);
  std::string line;
  const bool got = static_cast<bool>(std::getline(in_, line));
  // Echo comes back before the end-of-input return below, or a failed read would leave the
  // terminal silent.
  if (hidden) {
    SetStdinEcho(true);
    out_ << std::endl;  // the Enter the terminal did not echo
  }
  if (!got) return std::nullopt;
  // getline removes only the \n, so a line ending in \r\n would otherwise keep its \r in the
  // secret.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace qel::host
