#pragma once
// The component's settings: the printer's four payment means, receipt header
// and footer, tax group assignment, printer access and the stored options.
//
// The object takes no lock. Operation handlers only read it; the component
// replaces or reloads it only between operations (inside a request mode,
// under the component's request lock).
//
// There is deliberately no operator<< or dump: the passwords must never reach
// a log, trace, result text or box. Use MaskedPassword() for display.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/installation_defaults.h"

namespace qel::platform {
class CredentialProtector;
}

namespace qel {

class CTenders;
class CTaxes;

// Largest QELTENDERSCOUNT that is read; a larger count in a damaged
// configuration loads the first kMaxTendersPerMean tender IDs.
inline constexpr int32_t kMaxTendersPerMean = 1000;
inline constexpr int kPaymentMeanCount = 4;
inline constexpr int kHeaderLineCount = 6;
inline constexpr int kFooterLineCount = 3;

class TPaymentMeanInfo {
 public:
  uint8_t State = 0;  // 2 once the property page has read the name from the printer
  uint8_t Type = 0;   // 1: card payment
  std::string Name;   // cp1251, as the printer prints it
  std::vector<int32_t> TenderIDs;
  int32_t Index = 0;  // 0..3, also the printer's payment type
};

// A receipt header or footer entry.
struct CTextLine {
  std::string Text;  // cp1251
  bool Bold = false;
  bool operator==(const CTextLine&) const = default;
};

class CQELFPCfg {
 public:
  // defaults: the installation's default passwords; protector: opens and
  // seals the stored passwords (may be shared with other settings objects).
  CQELFPCfg(InstallationDefaults defaults, std::shared_ptr<platform::CredentialProtector> protector);
  virtual ~CQELFPCfg();
  CQELFPCfg(const CQELFPCfg&) = default;
  CQELFPCfg& operator=(const CQELFPCfg&) = default;

  // Four means "КАРТА 1".."КАРТА 4", one header and one footer line, the
  // default passwords; every other stored member back to its construction
  // value. Tenders, Taxes, PrinterDateTime, DeviceChanged, TaxRates and
  // TaxNames are not stored and stay as they are.
  void ResetToDefaults();

  // Reads the configuration text. Lenient as the profile functions: missing
  // keys and non-numbers take their defaults. Passwords in the protected form
  // that do not open load as empty and set CredentialsUnreadable(). A failure
  // (out of memory) stops the load where it happened, the rest keeping its
  // previous values.
  void LoadFromText(const std::string& bytes);
  // The existing text updated in place with every stored member, in the
  // stored order. Throws Exception when a password cannot be protected; no
  // text is produced then.
  std::string SaveToText(const std::string& existingText) const;

  // True when the last load met a protected password that did not open
  // (stored on another machine or damaged); the password is then empty.
  bool CredentialsUnreadable() const { return credentialsUnreadable_; }
  const InstallationDefaults& Defaults() const { return defaults_; }

  TPaymentMeanInfo* PaymentMeanByIndex(int32_t index);
  const TPaymentMeanInfo* PaymentMeanByIndex(int32_t index) const;
  // The first mean, in list order, paying this host tender; nullptr if none.
  const TPaymentMeanInfo* PaymentMeanByTenderID(int32_t tenderId) const;
  // Printer tax group 1..4 that this host tax ID is assigned to, -1 if none.
  int32_t TaxGroupOfTaxID(int32_t taxId) const;

  std::vector<CTextLine>& HeaderList() { return HeaderLines; }
  std::vector<CTextLine>& FooterList() { return FooterLines; }
  const std::vector<CTextLine>& HeaderList() const { return HeaderLines; }
  const std::vector<CTextLine>& FooterList() const { return FooterLines; }

  static std::string MaskedPassword(const std::string& password) { return password.empty() ? "" : "******"; }

  // Absent lists are empty: nothing is stored in them until a reset or a load.
  std::vector<TPaymentMeanInfo> PaymentMeans;
  CTenders* Tenders = nullptr;  // the component's lists, not owned
  CTaxes* Taxes = nullptr;
  double PrinterDateTime = 0;
  bool DeviceChanged = false;
  std::string Password;
  std::string CashierID;
  int32_t POSID = 1;
  std::string SAPassword;
  std::vector<CTextLine> HeaderLines;
  std::vector<CTextLine> FooterLines;
  uint16_t BaudRate = 6;
  uint16_t Timeout = 50;
  uint16_t Department = 1;
  bool EnableFooter = true;
  std::array<int32_t, 4> TaxIDs{};
  std::array<int32_t, 4> TaxRates{};
  std::array<std::string, 4> TaxNames;
  bool CheckTimeMatch = false;
  int32_t TimeMatchDelta = 5;
  bool SynchMode = false;
  bool PrintEmptyReceiptOpenSession = true;
  bool CutCheck = false;
  int32_t AtolDeviceNumber = 1;
  int32_t SaleItemSplit = 90000000;

 private:
  void SetConstructionValues();

  InstallationDefaults defaults_;
  std::shared_ptr<platform::CredentialProtector> protector_;
  bool credentialsUnreadable_ = false;
};

}  // namespace qel
