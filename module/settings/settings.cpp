/*
 * Converts the printer settings to and from INI text and looks up payment means and tax groups in
 * them. LoadFromText fills absent keys with defaults; SaveToText writes the same sections and keys
 * into the existing text, so the two must change together. Passwords pass through UnprotectText on
 * the way in and ProtectText on the way out. The constructor and ResetToDefaults share
 * SetConstructionValues, and the reset then adds the payment means, the receipt lines and the
 * admin password.
 */
#include "settings/settings.h"

#include <algorithm>

#include "qel/platform/credentials.h"
#include "qel/platform/ini_text.h"
#include "settings/protected_text.h"

namespace qel {

using platform::IniText;

namespace {

// cp1251 texts of the defaults.
constexpr const char* kCardNames[kPaymentMeanCount] = {"\xCA\xC0\xD0\xD2\xC0 1", "\xCA\xC0\xD0\xD2\xC0 2",
                                                       "\xCA\xC0\xD0\xD2\xC0 3", "\xCA\xC0\xD0\xD2\xC0 4"};
constexpr const char* kWelcome = "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC!";  // Добро пожаловать!
constexpr const char* kComeAgain = "\xCF\xF0\xE8\xF5\xEE\xE4\xE8\xF2\xE5 \xE5\xF9\xB8!";  // Приходите ещё!
constexpr const char* kCashier = "\xCA\xE0\xF1\xF1\xE8\xF0";  // Кассир

constexpr const char* kGeneral = "GENERAL";

// Numbered("LINE", 2, "BOLD") gives LINE2BOLD.
std::string Numbered(const char* prefix, int n, const char* suffix = "") {
  return prefix + std::to_string(n) + suffix;
}

// A narrow member keeps the low bits of the stored integer, as the profile
// functions' integer stored into the member does, so that every reader of
// the same configuration text sees the same value.
template <typename T>
T ReadNarrow(const IniText& ini, const char* section, const std::string& key, T def) {
  // Out-of-range values wrap and are not clamped: a TIMEOUT of 65586 loads as 50, and -1 as 65535.
  return static_cast<T>(static_cast<uint32_t>(ini.ReadInteger(section, key, def)));
}

}  // namespace

CQELFPCfg::CQELFPCfg(InstallationDefaults defaults, std::shared_ptr<platform::CredentialProtector> protector)
    : defaults_(std::move(defaults)), protector_(std::move(protector)) {
  // Has to run after defaults_ is initialised, because Password is taken from it.
  SetConstructionValues();
}

CQELFPCfg::~CQELFPCfg() = default;

// These values repeat the member initializers in the class and the defaults given to the reads in
// LoadFromText, so a changed default has to be changed in all three places. SAPassword stays empty
// here until a reset or a load fills it.
void CQELFPCfg::SetConstructionValues() {
  PaymentMeans.clear();
  HeaderLines.clear();
  FooterLines.clear();
  Password = defaults_.OperatorPassword;
  CashierID = kCashier;
  POSID = 1;
  SAPassword.clear();
  BaudRate = 6;
  Timeout = 50;
  Department = 1;
  EnableFooter = true;
  TaxIDs = {};
  CheckTimeMatch = false;
  TimeMatchDelta = 5;
  SynchMode = false;
  PrintEmptyReceiptOpenSession = true;
  CutCheck = false;
  AtolDeviceNumber = 1;
  SaleItemSplit = 90000000;
  credentialsUnreadable_ = false;
}

void CQELFPCfg::ResetToDefaults() {
  SetConstructionValues();
  // Index is kept equal to the list position, because PaymentMeanByIndex goes by position and
  // never looks at Index. The first mean is the one that is not a card payment.
  for (int i = 0; i < kPaymentMeanCount; ++i) {
    TPaymentMeanInfo mean;
    mean.Index = i;
    mean.Type = i == 0 ? 0 : 1;
    mean.Name = kCardNames[i];
    PaymentMeans.push_back(std::move(mean));
  }
  HeaderLines.push_back({kWelcome, false});
  FooterLines.push_back({kComeAgain, false});
  SAPassword = defaults_.AdminPassword;
}

void CQELFPCfg::LoadFromText(const std::string& bytes) {
  // Parsed before any member is touched, so a failure here leaves the settings as they were.
  const IniText ini(bytes);
  PaymentMeans.clear();
  HeaderLines.clear();
  FooterLines.clear();
  credentialsUnreadable_ = false;

  for (int n = 0; n < kPaymentMeanCount; ++n) {
    const std::string section = Numbered("PAYMENTMEAN", n);
    TPaymentMeanInfo mean;
    mean.Index = n;
    mean.Name = ini.ReadString(section, "NAME", "");
    mean.Type = ReadNarrow<uint8_t>(ini, section.c_str(), "TYPE", 0);
    // The clamp keeps a damaged count from asking for a negative or huge list: -5 loads no tenders
    // and 5000 loads 1000.
    const int32_t count = std::clamp(ini.ReadInteger(section, "QELTENDERSCOUNT", 0), 0, kMaxTendersPerMean);
    mean.TenderIDs.resize(static_cast<size_t>(count));
    // A missing ID becomes -1 but keeps its slot, so the later IDs hold their positions and the
    // next save writes the same count.
    for (int32_t j = 0; j < count; ++j) mean.TenderIDs[static_cast<size_t>(j)] = ini.ReadInteger(section, Numbered("TENDERID", j), -1);
    PaymentMeans.push_back(std::move(mean));
  }

  // Reads a password in either stored form. The default takes the same path, so a missing key
  // yields the installation's password. One that does not open sets the flag and comes back empty,
  // and the load goes on.
  auto readSecret = [&](const char* key, const std::string& def) {
    std::string plain;
    if (!UnprotectText(ini.ReadString(kGeneral, key, def), protector_.get(), &plain, nullptr))
      credentialsUnreadable_ = true;
    return plain;
  };
  SynchMode = ini.ReadBool(kGeneral, "SYNCHMODE", false);
  SaleItemSplit = ini.ReadInteger(kGeneral, "SALEITEMSPLIT", 90000000);
  CheckTimeMatch = ini.ReadBool(kGeneral, "CHECKTIMEMATCH", false);
  TimeMatchDelta = ini.ReadInteger(kGeneral, "TIMEMATCHDELTA", 5);
  PrintEmptyReceiptOpenSession = ini.ReadBool(kGeneral, "PRINTEMPTYRECEIPTOPENSESSION", true);
  EnableFooter = ini.ReadBool(kGeneral, "ENABLEFOOTER", true);
  CutCheck = ini.ReadBool(kGeneral, "CUTCHECK", false);
  AtolDeviceNumber = ini.ReadInteger(kGeneral, "ATOLDEVICENUMBER", 1);
  Password = readSecret("PASSWORD", defaults_.OperatorPassword);
  CashierID = ini.ReadString(kGeneral, "CASHIERID", kCashier);
  POSID = ini.ReadInteger(kGeneral, "POSID", 1);
  SAPassword = readSecret("SAPASSWORD", defaults_.AdminPassword);
  Timeout = ReadNarrow<uint16_t>(ini, kGeneral, "TIMEOUT", 50);
  BaudRate = ReadNarrow<uint16_t>(ini, kGeneral, "BAUDRATE", 6);
  Department = ReadNarrow<uint16_t>(ini, kGeneral, "DEPARTMENT", 1);

  auto readLines = [&](const char* section, int count, std::vector<CTextLine>& lines) {
    // A load produces the full number of entries, blank ones included, whereas a reset leaves a
    // single one in each list.
    for (int i = 0; i < count; ++i) {
      lines.push_back({ini.ReadString(section, Numbered("LINE", i), ""), false});
      lines.back().Bold = ini.ReadBool(section, Numbered("LINE", i, "BOLD"), false);
    }
  };
  readLines("HEADERLINES", kHeaderLineCount, HeaderLines);
  readLines("FOOTERLINES", kFooterLineCount, FooterLines);

  // Slot i stands for printer tax group i + 1, as TaxGroupOfTaxID counts them.
  for (int i = 0; i < 4; ++i) TaxIDs[static_cast<size_t>(i)] = ini.ReadInteger("TAXES", Numbered("TAXID", i), 0);
}

std::string CQELFPCfg::SaveToText(const std::string& existingText) const {
  // Seal first: a failure then leaves nothing half written.
  const std::string password = Password.empty() ? "" : ProtectText(Password, protector_.get());
  // An empty password is written as an empty value, so saving it needs no protector.
  const std::string saPassword = SAPassword.empty() ? "" : ProtectText(SAPassword, protector_.get());

  IniText ini(existingText);
  ini.WriteString("VERSION", "MAJORVERSION", "1");
  ini.WriteString("VERSION", "MINORVERSION", "0");
  for (const auto& mean : PaymentMeans) {
    // The section follows Index and not the list position; after a reset or a load the two agree.
    const std::string section = Numbered("PAYMENTMEAN", mean.Index);
    ini.WriteString(section, "NAME", mean.Name);
    ini.WriteInteger(section, "TYPE", mean.Type);
    // Nothing here removes TENDERID keys left from a longer list. Loading does not see them,
    // because it reads only as many as this count says.
    ini.WriteInteger(section, "QELTENDERSCOUNT", static_cast<int32_t>(mean.TenderIDs.size()));
    for (size_t j = 0; j < mean.TenderIDs.size(); ++j)
      ini.WriteInteger(section, Numbered("TENDERID", static_cast<int>(j)), mean.TenderIDs[j]);
  }
  // Fewer entries than the printer has (straight after a reset) are written
  // as empty, plain lines.
  auto writeLines = [&](const char* section, int count, const std::vector<CTextLine>& lines) {
    // Every slot is written, so lines from an earlier save do not survive in the existing text.
    for (int i = 0; i < count; ++i) {
      const bool have = static_cast<size_t>(i) < lines.size();
      ini.WriteString(section, Numbered("LINE", i), have ? lines[static_cast<size_t>(i)].Text : "");
      ini.WriteBool(section, Numbered("LINE", i, "BOLD"), have && lines[static_cast<size_t>(i)].Bold);
    }
  };
  writeLines("HEADERLINES", kHeaderLineCount, HeaderLines);
  writeLines("FOOTERLINES", kFooterLineCount, FooterLines);

  ini.WriteBool(kGeneral, "SYNCHMODE", SynchMode);
  ini.WriteInteger(kGeneral, "SALEITEMSPLIT", SaleItemSplit);
  ini.WriteBool(kGeneral, "CHECKTIMEMATCH", CheckTimeMatch);
  ini.WriteInteger(kGeneral, "TIMEMATCHDELTA", TimeMatchDelta);
  ini.WriteBool(kGeneral, "PRINTEMPTYRECEIPTOPENSESSION", PrintEmptyReceiptOpenSession);
  ini.WriteBool(kGeneral, "ENABLEFOOTER", EnableFooter);
  ini.WriteBool(kGeneral, "CUTCHECK", CutCheck);
  ini.WriteInteger(kGeneral, "ATOLDEVICENUMBER", AtolDeviceNumber);
  ini.WriteString(kGeneral, "PASSWORD", password);
  ini.WriteString(kGeneral, "CASHIERID", CashierID);
  ini.WriteInteger(kGeneral, "POSID", POSID);
  ini.WriteString(kGeneral, "SAPASSWORD", saPassword);
  ini.WriteInteger(kGeneral, "TIMEOUT", Timeout);
  ini.WriteInteger(kGeneral, "BAUDRATE", BaudRate);
  ini.WriteInteger(kGeneral, "DEPARTMENT", Department);

  for (int i = 0; i < 4; ++i) ini.WriteInteger("TAXES", Numbered("TAXID", i), TaxIDs[static_cast<size_t>(i)]);
  return ini.Save();
}

TPaymentMeanInfo* CQELFPCfg::PaymentMeanByIndex(int32_t index) {
  // With no reset or load yet the list is empty and every index gives nullptr. The pointer leads
  // into the vector, so it must not be kept across a reset or a load, which refill it.
  return index >= 0 && static_cast<size_t>(index) < PaymentMeans.size() ? &PaymentMeans[static_cast<size_t>(index)]
                                                                         : nullptr;
}

const TPaymentMeanInfo* CQELFPCfg::PaymentMeanByIndex(int32_t index) const {
  // The cast lets both overloads share one range check; the non-const one modifies nothing, and
  // the result is const again.
  return const_cast<CQELFPCfg*>(this)->PaymentMeanByIndex(index);
}

// A tender listed under means 0 and 2 is paid by mean 0.
const TPaymentMeanInfo* CQELFPCfg::PaymentMeanByTenderID(int32_t tenderId) const {
  for (const auto& mean : PaymentMeans)
    if (std::find(mean.TenderIDs.begin(), mean.TenderIDs.end(), tenderId) != mean.TenderIDs.end()) return &mean;
  return nullptr;
}

// With TaxIDs {5, 7, 8, 9}, tax 7 gives 2 and tax 6 gives -1. If an ID is in two slots, the lower
// group wins.
int32_t CQELFPCfg::TaxGroupOfTaxID(int32_t taxId) const {
  for (size_t i = 0; i < TaxIDs.size(); ++i)
    if (TaxIDs[i] == taxId) return static_cast<int32_t>(i) + 1;
  return -1;
}

}  // namespace qel
