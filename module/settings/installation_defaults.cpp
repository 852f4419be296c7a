/*
 * Reads the two default printer passwords from the [DEFAULTS] section of one small file in the
 * given directory. A missing file or key is not thrown but described in Problem, and the password
 * concerned stays empty; Complete is set only when both keys were found.
 */
#include "settings/installation_defaults.h"

#include <fstream>
#include <iterator>

#include "qel/platform/ini_text.h"

namespace qel {

InstallationDefaults LoadInstallationDefaults(const std::string& directory) {
  InstallationDefaults d;
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += kInstallationFileName;

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    d.Problem = "The installation settings file " + path + " is missing; the default printer passwords are empty.";
    return d;
  }
  // A few lines are expected; a larger file is not ours.
  std::string bytes;
  // The buffer is sized first and then cut to gcount(), so a short file leaves no trailing zero
  // bytes for the parser.
  bytes.resize(64 * 1024);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));

  platform::IniText ini(bytes);
  d.OperatorPassword = ini.ReadString("DEFAULTS", "OPERATORPASSWORD", "");
  d.AdminPassword = ini.ReadString("DEFAULTS", "ADMINPASSWORD", "");
  std::string missing;
  // Presence is what counts here, not the value.
  for (const char* key : {"OPERATORPASSWORD", "ADMINPASSWORD"})
    if (!ini.KeyExists("DEFAULTS", key)) missing += missing.empty() ? key : std::string(", ") + key;
  d.Complete = missing.empty();
  if (!d.Complete)
    d.Problem = "The installation settings file " + path + " has no [DEFAULTS] " + missing + "; that default is empty.";
  return d;
}

}  // namespace qel
