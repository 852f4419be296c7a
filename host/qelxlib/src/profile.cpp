/*
 * Reads INI text into sections of key and value strings and looks values up without regard to
 * case. Load reads the whole file and hands it to Parse, which works line by line; Value goes
 * through FindSection to the entries. Parsing and lookup share one comparison, so names differing
 * only in case are the same name in both.
 */
#include "qelxlib/profile.h"

#include <cstdio>

namespace qel::host {
namespace {

// Lower case for ASCII and cp1251 without the C locale: in both ranges the small letter lies 32
// above the capital (0xC0 becomes 0xE0), while 0xA8 needs its own pair.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);  // cp1251 А..Я
  if (c == 0xA8) return 0xB8;                                             // Ё
  return c;
}

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Removes one matching pair only; as it runs after Trim, blanks inside the quotes survive.
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

Profile Profile::Parse(std::string_view text) {
  Profile profile;
  Section* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header without its bracket is skipped and the section before it stays current.
      if (close == std::string_view::npos) continue;
      std::string_view name = Trim(line.substr(1, close - 1));
      current = nullptr;
      // A repeated header reopens the earlier section, so its entries are merged.
      for (auto& s : profile.sections_)
        if (EqualNoCase(s.Name, name)) current = &s;
      if (!current) {
        profile.sections_.push_back({std::string(name), {}});
        // push_back may move the sections, so the pointer is taken afresh.
        current = &profile.sections_.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    bool duplicate = false;
    for (auto& entry : current->Entries)
      if (EqualNoCase(entry.first, key)) duplicate = true;
    // The first of several equal keys wins.
    if (!duplicate) current->Entries.emplace_back(std::string(key), std::string(Unquote(Trim(line.substr(eq + 1)))));
  }
  return profile;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

std::optional<Profile> Profile::Load(const std::string& path) {
  auto text = ReadFile(path);
  if (!text) return std::nullopt;
  return Parse(*text);
}

const Profile::Section* Profile::FindSection(std::string_view name) const {
  for (auto& s : sections_)
    if (EqualNoCase(s.Name, name)) return &s;
  return nullptr;
}

std::optional<std::string> Profile::Value(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  for (auto& entry : s->Entries)
    if (EqualNoCase(entry.first, key)) return entry.second;
  return std::nullopt;
}

}  // namespace qel::host
