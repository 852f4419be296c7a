/*
 * Keeps an INI text in memory as sections of raw lines, so that it can be edited and saved with
 * its comments, spacing and line ends intact. Load splits the bytes and indexes the first section
 * of each name and the first key of each name in a section. Reads go through Find and these
 * indexes, with names trimmed and upper-cased in Windows-1251. Writes change or insert one line,
 * adding a section at the end if needed, and Save joins the stored lines again.
 */
#include "qel/platform/ini_text.h"

#include <limits>

#include "qel/platform/text.h"

namespace qel::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string UpperName(std::string_view s) {
  std::string out(Trim(s));
  for (auto& c : out) c = ToUpper1251(c);
  return out;
}

// Makes a value fit on one line and survive ReadString, which trims blanks and strips one pair of
// matching quotes. A value that would lose something there gets an extra pair: " a" is stored as
// "" a"" with the outer quotes removed on reading, while a plain 9100 stays bare.
std::string EncodeValue(std::string_view value) {
  std::string v(value);
  for (auto& c : v)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  const bool changedOnRead = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                            (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back()));
  if (!changedOnRead) return v;
  std::string quoted;
  quoted.reserve(v.size() + 2);
  quoted.append(1, '"').append(v).append(1, '"');
  return quoted;
}

}  // namespace

void IniText::Load(std::string_view bytes) {
  sections_.clear();
  sectionIndex_.clear();
  // Section 0 has no header and is not in sectionIndex_, so its lines are saved but cannot be
  // found by name. It also makes sections_.back() valid for the first line.
  sections_.emplace_back();  // lines before the first header
  if (auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);

  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    Line line;
    if (end == std::string_view::npos) {
      line.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      line.text = bytes.substr(pos, end - pos);
      // The exact line end is stored with each line: CR LF counts as one end, a lone CR or LF as
      // another. A last line without one keeps an empty eol.
      size_t eolLen = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
      line.eol = eolLen == 2 ? std::string("\r\n") : std::string(1, bytes[end]);
      pos = end + eolLen;
    }

    std::string_view body = Trim(line.text);
    if (!body.empty() && body.front() == '[') {
      // The last bracket closes the name, so [a]b] names the section a]b. A line with no closing
      // bracket falls through and is treated as an ordinary line.
      if (size_t close = body.rfind(']'); close != std::string_view::npos && close > 0) {
        Section s;
        s.hasHeader = true;
        s.header = std::move(line);
        s.name = Trim(body.substr(1, close - 1));
        std::string name = UpperName(s.name);
        // try_emplace keeps the first section of a name. A later duplicate is still stored for
        // Save, but lookups do not reach it.
        sectionIndex_.try_emplace(std::move(name), sections_.size());
        sections_.push_back(std::move(s));
        continue;
      }
    }
    Section& current = sections_.back();
    if (!body.empty() && body.front() != ';') {
      if (size_t eq = line.text.find('='); eq != std::string::npos) {
        std::string key = UpperName(std::string_view(line.text).substr(0, eq));
        if (!key.empty()) {
          // Offset of the value in the raw text, just after the equals sign: for "Port = 9100" eq
          // is 5 and valueStart is 6.
          line.valueStart = eq + 1;
          // The index is taken before the line is pushed, so it is the place the line is about to
          // get. With duplicate keys the first one wins.
          current.keys.try_emplace(key, current.lines.size());
          line.keyUpper = std::move(key);
        }
      }
    }
    current.lines.push_back(std::move(line));
  }
}

std::string IniText::Save() const {
  std::string out;
  for (const auto& s : sections_) {
    if (s.hasHeader) out += s.header.text + s.header.eol;
    for (const auto& l : s.lines) out += l.text + l.eol;
  }
  return out;
}

// The pointer goes into the section's line vector, so it holds only until the next Load or
// inserted line.
const IniText::Line* IniText::Find(std::string_view section, std::string_view key) const {
  auto si = sectionIndex_.find(UpperName(section));
  if (si == sectionIndex_.end()) return nullptr;
  const Section& s = sections_[si->second];
  auto ki = s.keys.find(UpperName(key));
  return ki == s.keys.end() ? nullptr : &s.lines[ki->second];
}

bool IniText::SectionExists(std::string_view section) const {
  return sectionIndex_.count(UpperName(section)) != 0;
}

bool IniText::KeyExists(std::string_view section, std::string_view key) const {
  return Find(section, key) != nullptr;
}

std::vector<std::string> IniText::SectionNames() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // The index points to the first section of each name, so comparing positions drops duplicates
    // and keeps file order.
    if (s.hasHeader && sectionIndex_.at(UpperName(s.name)) == i) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  auto si = sectionIndex_.find(UpperName(section));
  if (si == sectionIndex_.end()) return names;
  const Section& s = sections_[si->second];
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const Line& line = s.lines[i];
    // Lines without a key have an empty keyUpper; a repeated key fails the position test. The name
    // is cut from the raw text before the equals sign, so it keeps its original case.
    if (!line.keyUpper.empty() && s.keys.at(line.keyUpper) == i)
      names.emplace_back(Trim(std::string_view(line.text).substr(0, line.valueStart - 1)));
  }
  return names;
}

std::string IniText::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* line = Find(section, key);
  if (!line) return std::string(def);
  std::string_view v = Trim(std::string_view(line->text).substr(line->valueStart));
  if (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Accepts an optional sign and then decimal digits or 0x with one to eight hexadecimal digits, and
// nothing else but blanks around them. *value is written only on success.
bool IniText::ParseInteger(std::string_view text, int32_t* value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t magnitude = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.size() > 8) return false;
    uint32_t u = 0;
    for (char c : text) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      u = u * 16 + static_cast<uint32_t>(d);
    }
    // A hexadecimal value names the 32 bits, so 0xFFFFFFFF is -1.
    if (negative) u = 0u - u;
    *value = static_cast<int32_t>(u);
    return true;
  }
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checked at every digit, so a long number stops before int64_t can overflow. The extra 1 lets
    // -2147483648 through; the test after the loop refuses 2147483648 without a minus.
    if (magnitude > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (!negative && magnitude > std::numeric_limits<int32_t>::max()) return false;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t IniText::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  if (!Find(section, key)) return def;
  int32_t v;
  // A key that is present but empty or not a number gives the default, just as a missing key does.
  return ParseInteger(ReadString(section, key, ""), &v) ? v : def;
}

// Ends the last line of the whole text, so that a new header does not run on from it. Sections
// with neither lines nor a header are passed over.
void IniText::EndLastLine() {
  for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
    Line* last = !s->lines.empty() ? &s->lines.back() : (s->hasHeader ? &s->header : nullptr);
    if (last) {
      if (last->eol.empty()) last->eol = "\r\n";
      return;
    }
  }
}

// Finds the section or appends it. The reference is into sections_, so it holds only until another
// section is added.
IniText::Section& IniText::SectionForWrite(std::string_view section) {
  std::string name = UpperName(section);
  if (auto si = sectionIndex_.find(name); si != sectionIndex_.end()) return sections_[si->second];
  EndLastLine();
  Section s;
  s.hasHeader = true;
  s.name = Trim(section);
  s.header.text.append(1, '[').append(s.name).append(1, ']');
  s.header.eol = "\r\n";
  sectionIndex_.emplace(std::move(name), sections_.size());
  sections_.push_back(std::move(s));
  return sections_.back();
}

void IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = SectionForWrite(section);
  std::string keyUpper = UpperName(key);
  std::string encoded = EncodeValue(value);
  if (auto ki = s.keys.find(keyUpper); ki != s.keys.end()) {
    Line& line = s.lines[ki->second];
    // Cuts after the equals sign, so the key's spelling and the blanks before the sign stay: "Port
    // = 9100" set to 9200 becomes "Port =9200".
    line.text.resize(line.valueStart);
    line.text += encoded;
    return;
  }
  // After the last key of the section, so trailing comments and blank lines
  // stay in front of the next section.
  size_t at = 0;
  for (size_t i = s.lines.size(); i > 0; --i)
    if (!s.lines[i - 1].keyUpper.empty()) {
      at = i;
      break;
    }
  // With no key in the section the new line goes right under the header, which exists because
  // SectionForWrite returns only indexed sections.
  Line& before = at > 0 ? s.lines[at - 1] : s.header;
  if (before.eol.empty()) before.eol = "\r\n";
  Line line;
  line.text.append(Trim(key)).append(1, '=');
  line.valueStart = line.text.size();
  line.text += encoded;
  line.eol = "\r\n";
  line.keyUpper = keyUpper;
  // The insert position lies after every line with a key, so the indexes already in keys remain
  // right. Inserting before a key line would require shifting them.
  s.keys.emplace(std::move(keyUpper), at);
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniText::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace qel::platform
