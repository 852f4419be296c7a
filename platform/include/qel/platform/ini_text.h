#pragma once
// An INI text read and updated in memory the way the Windows profile
// functions treat a file: section and key names compare case-insensitively
// (ASCII and cp1251 Cyrillic), values are trimmed and lose one pair of
// matching quotes, a write replaces the first matching key in place, a new key
// goes after the last entry of its section and a new section at the end.
// Everything else (unknown keys, comments, their order and line ends) is kept
// byte for byte. The first matching section and key win.
//
// The one reader of INI texts in this system: the module's configuration and
// templates, the host libraries' message and settings files, the emulator's
// settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel::platform {

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view bytes) { Load(bytes); }

  // The text ends at the first NUL byte (a host block may be zero-terminated).
  void Load(std::string_view bytes);
  std::string Save() const;

  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const;
  // Names as written, in text order, the first of each name once (what the
  // reads can reach).
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal with an optional sign, or 0x hexadecimal (up to 32 bits, taken as
  // signed); anything else, or a missing key, gives def.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
  }

  // CR, LF and NUL in a value become spaces (a value cannot add lines); a value
  // that trimming or quote removal would change on reading is written quoted.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
  }

  static bool ParseInteger(std::string_view text, int32_t* value);

 private:
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n", "\r" or "" for a last line without one
    std::string keyUpper;  // upper-case key name; empty when the line is no key
    size_t valueStart = 0;  // offset of the raw value in text
  };
  struct Section {
    bool hasHeader = false;  // the part before the first header has none
    Line header;
    std::string name;  // as written, trimmed
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> keys;  // first line of each key
  };

  const Line* Find(std::string_view section, std::string_view key) const;
  Section& SectionForWrite(std::string_view section);
  void EndLastLine();

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // first section of each name
};

}  // namespace qel::platform
