// Modes, passwords, the mode each method needs, and captions.
#include <functional>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

// Checks when a printer refuses a call, be it for a closed port, a wrong password, an unsuitable
// mode or an open receipt, and how captions are stored and read back. Calls go through driver
// objects, while the control API gives a second view of the mode and captions. The fixture only
// enables device 1, so a test that needs a mode has to enter it first.
class ModesTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(), kOk);
  }
  Driver d;
};

TEST_F(ModesTest, MethodsNeedAnEnabledDevice) {
  Driver off;
  EXPECT_EQ(off.Status(), kNotEnabled);
  EXPECT_EQ(off.SetMode(1, kOperatorPassword), kNotEnabled);
  EXPECT_FALSE(off.Description().empty());
  off->put_DeviceNumber(0);
  off->put_DeviceEnabled(1);
  // Writing the number 0 is not checked on its own; the refusal is read after the attempt to
  // enable the device.
  EXPECT_EQ(off.Result(), kBadParameter) << "device numbers start at 1";
  EXPECT_EQ(off.Enable(1), kOk);
  EXPECT_EQ(off.Status(), kOk);
  off->put_DeviceEnabled(0);
  EXPECT_EQ(off.Result(), kOk);
  EXPECT_EQ(off.Status(), kNotEnabled);
}

TEST_F(ModesTest, PasswordsOfEachMode) {
  struct Case {
    int mode;
    const char* password;
    LONG expected;
  };
  // The administrator's password opens modes 1 to 4, the operator's only mode 1. "300" shows that
  // a password merely starting with the right "30" is refused. Mode 5 is unsupported, while -1 is
  // a bad parameter.
  const Case cases[] = {
      {1, kOperatorPassword, kOk},   {1, kAdminPassword, kOk},      {1, "2", kWrongPassword},
      {1, "", kWrongPassword},       {2, kAdminPassword, kOk},      {2, kOperatorPassword, kWrongPassword},
      {3, kAdminPassword, kOk},      {3, kOperatorPassword, kWrongPassword}, {4, kAdminPassword, kOk},
      {4, "300", kWrongPassword},    {0, "", kOk},                  {5, kAdminPassword, kNotSupported},
      {-1, kAdminPassword, kBadParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " password '" << c.password << "'");
    // Starting each row from mode 0 makes a refused change visible: the mode must still be 0
    // afterwards.
    ASSERT_EQ(d.SetMode(0, ""), kOk);
    EXPECT_EQ(d.SetMode(c.mode, c.password), c.expected);
    EXPECT_FALSE(d.Description().empty());
    EXPECT_EQ(FprnEmuGetMode(1), c.expected == kOk ? c.mode : 0) << "a refused change keeps the mode";
  }
}

TEST_F(ModesTest, ModeChangesFreelyButNotOutOfAnOpenReceipt) {
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk) << "the same mode again";
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Sale(10.0), kOk);
  EXPECT_EQ(d.SetMode(4, kAdminPassword), kReceiptOpen);
  EXPECT_EQ(d.SetMode(0, ""), kReceiptOpen);
  // Asking for the mode already in force is allowed even with a receipt open.
  EXPECT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  EXPECT_EQ(FprnEmuGetMode(1), 1);
}

TEST_F(ModesTest, MethodsRefusedOutsideTheirMode) {
  // Both report lambdas drive the same object, so each sets the report type again just before its
  // call.
  auto z = [&] {
    d->put_ReportType(1);
    return d.Call(&IFprnM45::Report);
  };
  auto x = [&] {
    d->put_ReportType(2);
    return d.Call(&IFprnM45::Report);
  };
  auto caption = [&] { return d.SetCaption(72, "HEADER"); };
  auto sale = [&] { return d.Sale(1.0); };
  auto cashIn = [&] { return d.Cash(true, 5.0); };
  auto line = [&] {
    platform::Bstr text{std::string("LINE")};
    d->put_Caption(text.Get());
    return d.Call(&IFprnM45::PrintString);
  };
  struct Step {
    const char* what;
    std::function<LONG()> call;
    int mode;
    LONG expected;
  };
  // The order matters for the Z-report without a shift: the sales and the cash in before it are
  // all refused, so no shift has been opened. A successful sale or cash in placed above it would
  // change its answer.
  const Step steps[] = {
      {"sale in mode 0", sale, 0, kWrongMode},        {"sale in mode 2", sale, 2, kWrongMode},
      {"cash in in mode 4", cashIn, 4, kWrongMode},   {"caption in mode 1", caption, 1, kWrongMode},
      {"caption in mode 4", caption, 4, kOk},         {"X in mode 3", x, 3, kWrongMode},
      {"X in mode 2", x, 2, kOk},                     {"Z in mode 2", z, 2, kWrongMode},
      {"Z without a shift", z, 3, -3807},
      {"line in mode 0", line, 0, kWrongMode},       {"line in mode 1", line, 1, kOk},
      {"line in mode 2", line, 2, kOk},              {"line in mode 3", line, 3, kWrongMode},
      {"line in mode 4", line, 4, kWrongMode},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(d.SetMode(s.mode, s.mode == 1 ? kOperatorPassword : kAdminPassword), kOk);
    EXPECT_EQ(s.call(), s.expected);
  }
  d->put_ReportType(7);
  // The last step left mode 4, yet an unknown report type is answered as unsupported and not as a
  // wrong mode.
  EXPECT_EQ(d.Call(&IFprnM45::Report), kNotSupported);
  EXPECT_EQ(d.Call(&IFprnM45::ShowProperties), kNotSupported);
}

TEST_F(ModesTest, CaptionsRoundTripPerPurposeAndAreCutToTheirLength) {
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  // In Windows-1251 this is 23 bytes, one for each character and the tab, so it fits the limit of
  // 32 and must come back whole.
  const std::string header = W("ООО «Ромашка»\tг. Москва");
  ASSERT_EQ(d.SetCaption(72, header), kOk);
  LONG max = 0;
  ASSERT_EQ(d->get_MaxCaptionLength(&max), S_OK);
  EXPECT_EQ(max, 32);
  ASSERT_EQ(d.SetCaption(69, ""), kOk);
  // Longer than the limit on purpose: the call succeeds, and the first 32 of the 40 characters are
  // kept.
  ASSERT_EQ(d.SetCaption(70, std::string(40, 'x')), kOk);

  Driver other;  // another object on the same device sees the same printer
  ASSERT_EQ(other.Enable(1), kOk);
  // A value the read has to overwrite, so that the kOk below cannot be a leftover.
  LONG rc = -99;
  EXPECT_EQ(other.GetCaption(72, &rc), header);
  EXPECT_EQ(rc, kOk);
  EXPECT_EQ(other.GetCaption(69), "");
  EXPECT_EQ(other.GetCaption(70), std::string(static_cast<size_t>(max), 'x'));
  EXPECT_EQ(other.GetCaption(73), "") << "never set";
  char buffer[64] = {};
  EXPECT_EQ(FprnEmuGetCaption(1, 72, buffer, sizeof buffer), static_cast<int>(header.size()));
  EXPECT_EQ(std::string(buffer), header);

  other.GetCaption(0, &rc);
  EXPECT_EQ(rc, kBadParameter);
  EXPECT_EQ(d.SetCaption(100, "x"), kBadParameter);
}

TEST_F(ModesTest, PaymentTypesHaveNamesUntilTheirCaptionIsProgrammed) {
  // Purposes 65 to 68 stand for payment types 1 to 4, so 66 reads as type 2. Reading works before
  // mode 4 is entered; only the programming below needs it.
  EXPECT_EQ(d.GetCaption(65), W("НАЛИЧНЫМИ"));
  EXPECT_EQ(d.GetCaption(66), W("ТИП ОПЛАТЫ 2"));
  EXPECT_EQ(d.GetCaption(68), W("ТИП ОПЛАТЫ 4"));
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  ASSERT_EQ(d.SetCaption(66, W("КАРТОЙ")), kOk);
  // Accepted with kOk, but unlike purpose 69, which reads back empty, a payment type falls back to
  // its default name.
  ASSERT_EQ(d.SetCaption(67, ""), kOk);
  EXPECT_EQ(d.GetCaption(66), W("КАРТОЙ"));
  EXPECT_EQ(d.GetCaption(67), W("ТИП ОПЛАТЫ 3")) << "an empty caption keeps the default";
}

TEST_F(ModesTest, DevicesAreSeparatePrinters) {
  Driver second;
  ASSERT_EQ(second.Enable(2), kOk);
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  EXPECT_EQ(FprnEmuGetMode(2), 0);
  ASSERT_EQ(second.Status(), kOk);
  EXPECT_EQ(second.Mode(), 0);
  LONG rc = 0;
  ASSERT_EQ(d.SetCaption(72, "ONE"), kOk);
  // Purpose 72 was set on device 1 only, so device 2 must still read it as empty.
  EXPECT_EQ(second.GetCaption(72, &rc), "");
}

}  // namespace
}  // namespace qel::emulator::test
