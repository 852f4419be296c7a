// The stored configuration comes from the host as an opaque block: whatever it
// holds, loading must not crash or grow without bound, and what was loaded
// must survive a save and a second load unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "qel/platform/credentials.h"
#include "settings/settings.h"

namespace {

// Reversible stand-in, so that protected values round-trip without a key file.
class MirrorProtector final : public qel::platform::CredentialProtector {
 public:
  bool Protect(const std::string& plain, std::string* blob, std::string*) override {
    *blob = "M" + std::string(plain.rbegin(), plain.rend());
    return true;
  }
  bool Unprotect(const std::string& blob, std::string* plain, std::string*) override {
    if (blob.empty() || blob[0] != 'M') return false;
    plain->assign(blob.rbegin(), blob.rend() - 1);
    return true;
  }
};

bool SameStored(const qel::CQELFPCfg& a, const qel::CQELFPCfg& b) {
  if (a.PaymentMeans.size() != b.PaymentMeans.size()) return false;
  for (size_t i = 0; i < a.PaymentMeans.size(); ++i) {
    const auto &x = a.PaymentMeans[i], &y = b.PaymentMeans[i];
    if (x.Name != y.Name || x.Type != y.Type || x.TenderIDs != y.TenderIDs || x.Index != y.Index) return false;
  }
  return a.HeaderLines == b.HeaderLines && a.FooterLines == b.FooterLines && a.Password == b.Password &&
         a.SAPassword == b.SAPassword && a.CashierID == b.CashierID && a.POSID == b.POSID &&
         a.BaudRate == b.BaudRate && a.Timeout == b.Timeout && a.Department == b.Department &&
         a.EnableFooter == b.EnableFooter && a.TaxIDs == b.TaxIDs && a.CheckTimeMatch == b.CheckTimeMatch &&
         a.TimeMatchDelta == b.TimeMatchDelta && a.SynchMode == b.SynchMode &&
         a.PrintEmptyReceiptOpenSession == b.PrintEmptyReceiptOpenSession && a.CutCheck == b.CutCheck &&
         a.AtolDeviceNumber == b.AtolDeviceNumber && a.SaleItemSplit == b.SaleItemSplit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto protector = std::make_shared<MirrorProtector>();
  const qel::InstallationDefaults defaults{"1", "30", true, ""};
  const std::string text(reinterpret_cast<const char*>(data), size);

  qel::CQELFPCfg first(defaults, protector);
  first.LoadFromText(text);
  if (first.PaymentMeans.size() != 4 || first.HeaderLines.size() != 6 || first.FooterLines.size() != 3) std::abort();
  for (const auto& mean : first.PaymentMeans)
    if (mean.TenderIDs.size() > static_cast<size_t>(qel::kMaxTendersPerMean)) std::abort();

  const std::string saved = first.SaveToText(text);
  qel::CQELFPCfg second(defaults, protector);
  second.LoadFromText(saved);
  if (!SameStored(first, second)) std::abort();
  // Saving what was just loaded from our own output changes nothing.
  if (second.SaveToText(saved) != saved) std::abort();
  return 0;
}
