#pragma once
// A fresh emulator with its state in a temporary directory of its own, and a
// thin wrapper that drives one driver object the way the module's commands do.
#include <gtest/gtest.h>

#include <string>

#include "fprnemu/control.h"
#include "qel/fprn.h"
#include "qel/platform/com.h"

namespace qel::emulator::test {

// Result codes the tests name (the emulator's own table).
constexpr LONG kOk = 0;
constexpr LONG kNotEnabled = -1;
constexpr LONG kBadParameter = -6;
constexpr LONG kNotSupported = -12;
constexpr LONG kBusy = 0x50;
constexpr LONG kOutOfPaper = 0x72;
constexpr LONG kWrongPassword = -3801;
constexpr LONG kWrongMode = -3802;
constexpr LONG kReceiptOpen = -3803;
constexpr LONG kReceiptClosed = -3804;
constexpr LONG kPaymentShort = -3808;
constexpr LONG kNonCashExceeds = -3809;
constexpr LONG kDrawerShort = -3810;
constexpr LONG kAdjustmentTooLarge = -3811;
constexpr LONG kShiftOverdue = -3822;

// The passwords of the fprnemu.ini shipped beside the library.
constexpr const char* kOperatorPassword = "1";
constexpr const char* kAdminPassword = "30";

// UTF-8 literal -> Windows-1251, as the module hands texts over.
std::string W(const char* utf8);

// The server's entry points, looked up by name in the library as COM does.
HRESULT EmuGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT EmuCanUnloadNow();

// A driver object made through DllGetClassObject.
platform::ComPtr<IFprnM45> NewDriver();

class Driver {
 public:
  Driver() : d_(NewDriver()) {}
  explicit Driver(platform::ComPtr<IFprnM45> d) : d_(std::move(d)) {}
  IFprnM45* operator->() const { return d_.Get(); }
  IFprnM45* get() const { return d_.Get(); }

  LONG Result() const;
  std::string Description() const;
  // DeviceNumber := device; DeviceEnabled := 1.
  LONG Enable(int device = 1);
  LONG Call(HRESULT (QEL_CALL IFprnM45::*method)(LONG*));
  LONG SetMode(int mode, const char* password);
  LONG Sale(double price, const std::string& name = "Item", double quantity = 1.0);
  LONG Pay(double sum, int type = 0);
  LONG Discount(double sum, int destination, bool charge = false);
  LONG Cash(bool income, double sum);
  LONG SetCaption(int purpose, const std::string& text);
  std::string GetCaption(int purpose, LONG* result = nullptr);
  LONG Register(int number, int slot289 = 0, int slot65 = 0);
  LONG Status();  // GetStatus
  LONG Mode() const;
  LONG CheckState() const;
  LONG Ecr() const;
  bool SessionOpened() const;
  std::string Text(HRESULT (QEL_CALL IFprnM45::*getter)(BSTR*)) const;

 private:
  platform::ComPtr<IFprnM45> d_;
};

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string stateDir_;
};

}  // namespace qel::emulator::test
