#pragma once
// The component's stored configuration as the host edits it: the text the
// component would start from, the module's settings object over it, and the
// protected form of a password (the key lives in the host's information
// directory, as the component's does).
#include <memory>
#include <string>

#include "settings/installation_defaults.h"
#include "settings/settings.h"

namespace qel::platform {
class CredentialProtector;
}

namespace qel::host {

class Host;

class ConfigAccess {
 public:
  explicit ConfigAccess(Host& host);

  // The stored text, or the component's defaults when none is stored
  // (*stored tells which). Throws Exception when a default password cannot
  // be protected.
  std::string Load(bool* stored);
  // Stores the text with any password still in the clear sealed. Throws
  // Exception when one cannot be protected.
  bool Store(const std::string& text);
  CQELFPCfg Settings(const std::string& text) const;
  // Throws Exception when the platform cannot protect it.
  std::string Protect(const std::string& plain) const;

 private:
  Host& host_;
  std::shared_ptr<platform::CredentialProtector> protector_;
  InstallationDefaults defaults_;
};

}  // namespace qel::host
