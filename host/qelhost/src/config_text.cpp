/*
 * Reads, completes and writes the component's configuration, an INI text in cp1251 kept in the
 * host's store. ConfigAccess::Load gives the stored text or builds one from the defaults, callers
 * edit it, and ConfigAccess::Store seals clear passwords before saving. One credential protector,
 * created in the constructor, serves sealing and opening alike. The free functions at the end read
 * and write the payment mean sections of such a text and do not touch the store.
 */
#include "config_text.h"

#include <stdexcept>

#include "commands.h"
#include "host.h"
#include "qel/platform/credentials.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"

namespace qel::host {
namespace {

// Both password keys, PASSWORD and SAPASSWORD, lie in this section.
constexpr const char* kGeneral = "GENERAL";

// The module's installation settings: the default printer passwords.
constexpr const char* kInstallationFileName = "qelfpf.ini";

// The index counts from 0, as in the default text: 0 gives PAYMENTMEAN0.
std::string PaymentMeanSection(int index) { return "PAYMENTMEAN" + std::to_string(index); }

}  // namespace

// cp1251: КАРТА 1..4, Добро пожаловать!, Приходите ещё!, Кассир.
const char* const kDefaultConfigurationText =
    "[VERSION]\r\nMAJORVERSION=1\r\nMINORVERSION=0\r\n"
    "[PAYMENTMEAN0]\r\nNAME=\xCA\xC0\xD0\xD2\xC0 1\r\nTYPE=0\r\nQELTENDERSCOUNT=0\r\n"
    "[PAYMENTMEAN1]\r\nNAME=\xCA\xC0\xD0\xD2\xC0 2\r\nTYPE=1\r\nQELTENDERSCOUNT=0\r\n"
    "[PAYMENTMEAN2]\r\nNAME=\xCA\xC0\xD0\xD2\xC0 3\r\nTYPE=1\r\nQELTENDERSCOUNT=0\r\n"
    "[PAYMENTMEAN3]\r\nNAME=\xCA\xC0\xD0\xD2\xC0 4\r\nTYPE=1\r\nQELTENDERSCOUNT=0\r\n"
    "[HEADERLINES]\r\n"
    "LINE0=\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC!\r\nLINE0BOLD=0\r\n"
    "LINE1=\r\nLINE1BOLD=0\r\nLINE2=\r\nLINE2BOLD=0\r\nLINE3=\r\nLINE3BOLD=0\r\n"
    "LINE4=\r\nLINE4BOLD=0\r\nLINE5=\r\nLINE5BOLD=0\r\n"
    "[FOOTERLINES]\r\n"
    "LINE0=\xCF\xF0\xE8\xF5\xEE\xE4\xE8\xF2\xE5 \xE5\xF9\xB8!\r\nLINE0BOLD=0\r\n"
    "LINE1=\r\nLINE1BOLD=0\r\nLINE2=\r\nLINE2BOLD=0\r\n"
    "[GENERAL]\r\nSYNCHMODE=0\r\nSALEITEMSPLIT=90000000\r\nCHECKTIMEMATCH=0\r\nTIMEMATCHDELTA=5\r\n"
    "PRINTEMPTYRECEIPTOPENSESSION=1\r\nENABLEFOOTER=1\r\nCUTCHECK=0\r\nATOLDEVICENUMBER=1\r\nPASSWORD=\r\n"
    "CASHIERID=\xCA\xE0\xF1\xF1\xE8\xF0\r\nPOSID=1\r\nSAPASSWORD=\r\nTIMEOUT=50\r\nBAUDRATE=6\r\nDEPARTMENT=1\r\n"
    "[TAXES]\r\nTAXID0=0\r\nTAXID1=0\r\nTAXID2=0\r\nTAXID3=0\r\n";

// The installation file is optional: if it cannot be read, both default passwords stay empty. The
// file name is appended directly, so ModuleDirectory() has to end with a separator.
ConfigAccess::ConfigAccess(Host& host)
    : host_(host), protector_(platform::CreateCredentialProtector(host.InfDirectory())) {
  std::string bytes;
  if (platform::ReadWholeFile(host.ModuleDirectory() + kInstallationFileName, &bytes)) {
    const platform::IniText installation(bytes);
    operatorDefault_ = installation.ReadString("DEFAULTS", "OPERATORPASSWORD", "");
    adminDefault_ = installation.ReadString("DEFAULTS", "ADMINPASSWORD", "");
  }
}

// `stored` may be null; otherwise it tells whether the text came from the store. A stored but
// empty text counts as nothing stored. The defaults are only returned, not saved, and the call
// throws if a default password cannot be protected.
std::string ConfigAccess::Load(bool* stored) {
  const auto text = host_.store().LoadConfig(kComponentObjectId);
  if (stored) *stored = text && !text->empty();
  if (text && !text->empty()) return *text;
  // What the component starts from when the host holds nothing; an empty
  // password stays empty, as the component saves it.
  platform::IniText defaults(kDefaultConfigurationText);
  // With only an operator default, PASSWORD gets the protected text and SAPASSWORD stays empty.
  if (!operatorDefault_.empty()) defaults.WriteString(kGeneral, "PASSWORD", Protect(operatorDefault_));
  if (!adminDefault_.empty()) defaults.WriteString(kGeneral, "SAPASSWORD", Protect(adminDefault_));
  return defaults.Save();
}

// Can be applied repeatedly, since values already protected are left alone. It throws rather than
// return a text in which a password is still clear.
std::string SealClearPasswords(const std::string& text, platform::CredentialProtector* protector) {
  platform::IniText ini(text);
  bool sealed = false;
  for (const char* key : {"PASSWORD", "SAPASSWORD"}) {
    const std::string stored = ini.ReadString(kGeneral, key, "");
    // Protecting a protected value again would bury the password under a second layer, and opening
    // it once would not give it back.
    if (stored.empty() || platform::IsProtectedText(stored)) continue;
    std::string protectedText, problem = "no credential protector";
    if (!platform::ProtectText(stored, protector, &protectedText, &problem))
      throw std::runtime_error("The printer password cannot be stored protected: " + problem);
    ini.WriteString(kGeneral, key, protectedText);
    sealed = true;
  }
  // When nothing was sealed the input is returned as it came, not rewritten by IniText.
  return sealed ? ini.Save() : text;
}

// Sealing happens before SaveConfig is called, so if it throws, the stored configuration stays as
// it was.
bool ConfigAccess::Store(const std::string& text) {
  // An edit of a configuration stored by an earlier version seals its clear passwords too.
  return host_.store().SaveConfig(kComponentObjectId, SealClearPasswords(text, protector_.get()));
}

std::string ConfigAccess::Protect(const std::string& plain) const {
  std::string stored, problem = "no credential protector";
  if (!platform::ProtectText(plain, protector_.get(), &stored, &problem))
    throw std::runtime_error("The printer password cannot be stored protected: " + problem);
  return stored;
}

// The installation default is the fallback for the key, so the value handed to UnprotectText may
// come from either place. The result tells whether `plain` can be used.
bool ConfigAccess::OpenPassword(const std::string& text, bool admin, std::string* plain) const {
  const std::string stored = platform::IniText(text).ReadString(kGeneral, admin ? "SAPASSWORD" : "PASSWORD",
                                                                admin ? adminDefault_ : operatorDefault_);
  return platform::UnprotectText(stored, protector_.get(), plain, nullptr);
}

int32_t FirstTenderOfPaymentMean(const std::string& configText, int index) {
  const platform::IniText ini(configText);
  const std::string section = PaymentMeanSection(index);
  // The count decides, not the presence of TENDERID0, which may be left from an earlier
  // assignment. -1 stands for no tender.
  if (ini.ReadInteger(section, "QELTENDERSCOUNT", 0) < 1) return -1;
  return ini.ReadInteger(section, "TENDERID0", -1);
}

// Changes only the IniText in memory; the caller has to save it. The name is written as given, so
// it must already be in cp1251.
void SetPaymentMean(platform::IniText& config, int index, const std::string& name,
                    const std::vector<int32_t>& tenders) {
  const std::string section = PaymentMeanSection(index);
  config.WriteString(section, "NAME", name);
  config.WriteInteger(section, "QELTENDERSCOUNT", static_cast<int32_t>(tenders.size()));
  // Tenders {3, 5} give QELTENDERSCOUNT=2, TENDERID0=3 and TENDERID1=5. A later call with {3} sets
  // the count to 1 and does not remove TENDERID1, so readers must stop at the count.
  for (size_t j = 0; j < tenders.size(); ++j) config.WriteInteger(section, "TENDERID" + std::to_string(j), tenders[j]);
}

}  // namespace qel::host
