/*
 * Builds the emulator's settings from INI text, starting from the defaults and overriding them key
 * by key. Loading reads the file as raw bytes and hands the text to the parser; a file that cannot
 * be opened is parsed as empty text, so both cases end with the same defaults. Texts become
 * Windows-1251 on the way in, except the state directory, which is handled as a path.
 */
#include "settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qel/platform/ini_text.h"
#include "qel/platform/text.h"

namespace qel::emulator {

Settings ParseSettings(const std::string& utf8Text, const std::string& baseDirectory) {
  Settings s;
  s.description = platform::Utf8ToCp1251("ФР Феликс-РК (эмулятор)");
  const platform::IniText ini(utf8Text);
  // Tests for the key rather than for a non-empty value, so an existing key with an empty value
  // replaces the default. Description below differs: when empty it keeps the built-in text.
  auto text = [&](const char* section, const char* key, std::string& value) {
    if (ini.KeyExists(section, key)) value = platform::Utf8ToCp1251(ini.ReadString(section, key, ""));
  };
  text("Passwords", "Operator", s.operatorPassword);
  text("Passwords", "Administrator", s.administratorPassword);
  text("Device", "SerialNumber", s.serialNumberPrefix);
  text("Device", "MachineNumber", s.machineNumber);
  text("Device", "INN", s.inn);
  const std::string description = ini.ReadString("Device", "Description", "");
  if (!description.empty()) s.description = platform::Utf8ToCp1251(description);
  // Raised to a minimum but not capped: LineWidth=5 becomes 16, while 48 stays 48.
  s.lineWidth = std::max(16, ini.ReadInteger("Device", "LineWidth", s.lineWidth));
  s.maxCaptionLength = std::max(1, ini.ReadInteger("Device", "MaxCaptionLength", s.maxCaptionLength));
  s.pointPosition = ini.ReadInteger("Device", "PointPosition", s.pointPosition);
  if (ini.KeyExists("Device", "Language")) {
    // Case is ignored, and a value other than "en" selects Russian.
    const bool english = platform::CompareNoCase(ini.ReadString("Device", "Language", ""), "en") == 0;
    s.language = english ? Language::English : Language::Russian;
  }
  const std::string stateDir = ini.ReadString("State", "Directory", "");
  if (!stateDir.empty()) {
    std::filesystem::path p(stateDir);
    if (p.is_relative() && !baseDirectory.empty()) p = std::filesystem::path(baseDirectory) / p;
    // Resolves "." and ".." in the text of the path alone; the directory need not exist yet.
    s.stateDirectory = p.lexically_normal().string();
  }
  return s;
}

Settings LoadSettings(const std::string& directory) {
  std::ifstream file(std::filesystem::path(directory) / "fprnemu.ini", std::ios::binary);
  if (!file) return ParseSettings(std::string(), directory);
  std::ostringstream text;
  text << file.rdbuf();
  std::string content = text.str();
  // A UTF-8 byte order mark would otherwise stay glued to the first line and could hide a section
  // header there.
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  return ParseSettings(content, directory);
}

}  // namespace qel::emulator
