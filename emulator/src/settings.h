#pragma once
// The emulator's own settings, from fprnemu.ini beside the library. Texts are
// Windows-1251 (the file itself is UTF-8 for whoever edits it).
#include <string>

#include "result_codes.h"

namespace qel::emulator {

struct Settings {
  std::string operatorPassword = "1";
  std::string administratorPassword = "30";
  std::string serialNumberPrefix = "00107";
  std::string machineNumber = "0000000000012345";
  std::string inn = "7701234567";
  std::string description;  // cp1251; the built-in default is set in LoadSettings
  int lineWidth = 32;
  int maxCaptionLength = 32;
  int pointPosition = 2;
  Language language = Language::Russian;
  std::string stateDirectory;  // absolute, or empty
};

// Parse the INI text (UTF-8, read with the profile rules of the platform's
// reader); keys the text lacks and integers that are no number keep their defaults.
// baseDirectory resolves a relative state directory.
Settings ParseSettings(const std::string& utf8Text, const std::string& baseDirectory);
// Settings from fprnemu.ini in the given directory; defaults if it is missing.
Settings LoadSettings(const std::string& directory);

}  // namespace qel::emulator
