#include "settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int ToInt(const std::string& s, int fallback) {
  try {
    size_t used = 0;
    const int v = std::stoi(s, &used);
    return used == s.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

}  // namespace

Settings ParseSettings(const std::string& utf8Text, const std::string& baseDirectory) {
  Settings s;
  s.description = platform::Utf8ToCp1251("ФР Феликс-РК (эмулятор)");
  std::istringstream in(utf8Text);
  std::string line, section;
  std::string stateDir;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string text = platform::Utf8ToCp1251(value);
    if (section == "passwords") {
      if (key == "operator") s.operatorPassword = text;
      if (key == "administrator") s.administratorPassword = text;
    } else if (section == "device") {
      if (key == "serialnumber") s.serialNumberPrefix = text;
      if (key == "machinenumber") s.machineNumber = text;
      if (key == "inn") s.inn = text;
      if (key == "description" && !text.empty()) s.description = text;
      if (key == "linewidth") s.lineWidth = std::max(16, ToInt(value, s.lineWidth));
      if (key == "maxcaptionlength") s.maxCaptionLength = std::max(1, ToInt(value, s.maxCaptionLength));
      if (key == "pointposition") s.pointPosition = ToInt(value, s.pointPosition);
      if (key == "language") s.language = Lower(value) == "en" ? Language::English : Language::Russian;
    } else if (section == "state") {
      if (key == "directory") stateDir = value;
    }
  }
  if (!stateDir.empty()) {
    std::filesystem::path p(stateDir);
    if (p.is_relative() && !baseDirectory.empty()) p = std::filesystem::path(baseDirectory) / p;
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
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  return ParseSettings(content, directory);
}

}  // namespace qel::emulator
