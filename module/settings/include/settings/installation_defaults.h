#pragma once
// The two default printer passwords belong to the installation, not to the
// code: they are read from "qelfpf.ini" beside the module, section [DEFAULTS].
#include <string>

namespace qel {

inline constexpr const char* kInstallationFileName = "qelfpf.ini";

struct InstallationDefaults {
  std::string OperatorPassword;  // OPERATORPASSWORD
  std::string AdminPassword;     // ADMINPASSWORD
  bool Complete = false;         // false: file or a key missing; Problem says which
  std::string Problem;
};

// Reads directory/qelfpf.ini. A missing file or key leaves that password empty
// and is reported in Problem; nothing is made up in its place.
InstallationDefaults LoadInstallationDefaults(const std::string& directory);

// The same, from the directory of the loaded module.
InstallationDefaults LoadInstallationDefaultsOfModule();

}  // namespace qel
