#pragma once
// The component's stored configuration as the host edits it between runs.
// The host holds the text as the component stores it (an INI text) and edits
// it key by key with the platform's INI reader; it never runs the module's
// code for this. Passwords are kept in the protected form, with the key in the
// host's information directory, where the component finds it too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::platform {
class CredentialProtector;
class IniText;
}  // namespace qel::platform

namespace qel::host {

class Host;

// What a component saves when it starts without a stored configuration (its
// reset defaults), the two passwords left empty. The host edits this text
// when it holds none, so that an edit keeps every other default.
extern const char* const kDefaultConfigurationText;

class ConfigAccess {
 public:
  explicit ConfigAccess(Host& host);

  // The stored text, or the component's defaults with the installation's
  // default passwords protected when none is stored (*stored tells which).
  // Throws std::runtime_error when a default password cannot be protected.
  std::string Load(bool* stored);
  // Stores the text with any password still in the clear sealed. Throws
  // std::runtime_error when one cannot be protected.
  bool Store(const std::string& text);
  // Throws std::runtime_error when the platform cannot protect it.
  std::string Protect(const std::string& plain) const;
  // The operator's (PASSWORD) or the administrator's (SAPASSWORD) password in
  // text as the component reads it: a missing key gives the installation's
  // default; false when a protected value does not open.
  bool OpenPassword(const std::string& text, bool admin, std::string* plain) const;

 private:
  Host& host_;
  std::shared_ptr<platform::CredentialProtector> protector_;
  std::string operatorDefault_, adminDefault_;  // from qelfpf.ini beside the module
};

// The configuration text with every password an earlier version left in the
// clear (a plain PASSWORD or SAPASSWORD) sealed in place, everything else as
// it was; the text unchanged when there is none. Throws std::runtime_error
// when a password cannot be protected, so nothing is stored in the clear.
std::string SealClearPasswords(const std::string& text, platform::CredentialProtector* protector);

// The first host tender paid through printer payment mean `index`; -1 when
// the mean pays none.
int32_t FirstTenderOfPaymentMean(const std::string& configText, int index);
// Names printer payment mean `index` (cp1251) and the host tenders it pays.
void SetPaymentMean(platform::IniText& config, int index, const std::string& name, const std::vector<int32_t>& tenders);

}  // namespace qel::host
