#pragma once
// INI-like text read with the rules of the Windows profile functions:
// section and key names case-insensitive, values trimmed, one pair of
// matching quotes removed, the first of duplicate keys wins. Used by both
// host libraries for message files and dialog settings files.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::host {

class Profile {
 public:
  struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;
  };

  static Profile Parse(std::string_view text);
  // Reads the whole file; nullopt if it cannot be read.
  static std::optional<Profile> Load(const std::string& path);

  const Section* FindSection(std::string_view name) const;
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

// Case-insensitive equality for cp1251 names (Latin and Cyrillic letters).
bool EqualNoCase(std::string_view a, std::string_view b);

// Reads a whole file in binary; nullopt if it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace qel::host
