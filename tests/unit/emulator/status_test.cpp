// What the status, attribute and register reads give back, the clock, tables.
#include <cmath>

#include "emulator_fixture.h"
#include "qel/platform/time.h"

namespace qel::emulator::test {
namespace {

using platform::ComPtr;

// Checks that a driver's properties show what the printer reported at the last status or register
// read. The usual path is to change the printer through the driver or a control function, call
// Status or Register, then read the properties. Until such a call is repeated they keep the old
// values. Clock offset and decimal point position are set from outside, which lets the tests reach
// a long shift or other scales without waiting or a second device.
class StatusTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(), kOk);
  }
  // Puts together the time of the last Status call, so that call has to come first. The result is
  // in days, which is why tolerances are written as seconds / 86400.
  double PrinterClock() {
    LONG day, month, year, hour, minute, second;
    d->get_Day(&day);
    d->get_Month(&month);
    d->get_Year(&year);
    d->get_Hour(&hour);
    d->get_Minute(&minute);
    d->get_Second(&second);
    return platform::EncodeOleDateTime({year, month, day, hour, minute, second, 0});
  }
  Driver d;
};

TEST_F(StatusTest, StatusOfAFreshPrinter) {
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Mode(), 0);
  EXPECT_EQ(d.CheckState(), 0);
  EXPECT_FALSE(d.SessionOpened());
  EXPECT_EQ(d.Ecr(), 0);
  LONG point = -1, advanced = -1;
  d->get_PointPosition(&point);
  d->get_AdvancedMode(&advanced);
  EXPECT_EQ(point, 2);
  EXPECT_EQ(advanced, 0);
  // Five seconds are allowed for the whole-second clock and the time between the two reads.
  EXPECT_NEAR(PrinterClock(), platform::LocalNow(), 5.0 / 86400);
  EXPECT_EQ(d.Text(&IFprnM45::get_SerialNumber), "0010701");
  EXPECT_EQ(d.Text(&IFprnM45::get_INN), "7701234567");
  EXPECT_EQ(d.Text(&IFprnM45::get_MachineNumber), "0000000000012345");
  EXPECT_EQ(d.Text(&IFprnM45::get_UDescription), W("ФР Феликс-РК (эмулятор)"));
  EXPECT_EQ(d.Call(&IFprnM45::GetDeviceMetrics), kOk);
  EXPECT_EQ(d.Text(&IFprnM45::get_ECRErrorDescription), W("Ошибок нет"));
}

TEST_F(StatusTest, StatusFollowsModeReceiptAndShift) {
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Sale(5.0), kOk);
  d->put_Mode(0);  // written value is replaced by what the printer reports
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Mode(), 1);
  EXPECT_EQ(d.CheckState(), 1);
  EXPECT_TRUE(d.SessionOpened()) << "the first receipt opens the shift";
  EXPECT_EQ(FprnEmuGetCheckState(1), 1);
  EXPECT_EQ(FprnEmuIsSessionOpen(1), 1);
}

TEST_F(StatusTest, ClockOffsetMovesThePrinterClock) {
  // 5 x 60 + 40 = 340 seconds behind the local clock.
  FprnEmuSetClockOffset(1, -(5 * 60 + 40));
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_NEAR(PrinterClock(), platform::LocalNow() - 340.0 / 86400, 3.0 / 86400);

  ComPtr<IQelFprnExtension> ext;
  ASSERT_EQ(d->QueryInterface(IID_IQelFprnExtension, ext.PutVoid()), S_OK);
  const double wanted = platform::LocalNow() + 2.0;  // two days ahead
  ASSERT_EQ(ext->SetDateTime(wanted), S_OK);
  EXPECT_EQ(d.Result(), kOk);
  double now = 0;
  ASSERT_EQ(ext->GetDateTime(&now), S_OK);
  // The wanted time is reached exactly as given: the earlier offset of -340 seconds is replaced,
  // not added to it.
  EXPECT_NEAR(now, wanted, 3.0 / 86400);
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_NEAR(PrinterClock(), wanted, 3.0 / 86400);
}

TEST_F(StatusTest, ShiftOlderThanADayIsOverdue) {
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Cash(true, 100.0), kOk);  // opens the shift
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Ecr(), 0);

  // The shift opened with no offset, so moving the clock 25 hours ahead makes it 25 hours old,
  // past the limit of 24.
  FprnEmuSetClockOffset(1, 25 * 3600);
  ASSERT_EQ(d.Status(), kOk) << "the status itself still succeeds";
  // The overdue shift is reported as a printer error beside a successful result, so a caller that
  // checks only the result would miss it.
  EXPECT_EQ(d.Ecr(), kShiftOverdue);
  EXPECT_EQ(d.Text(&IFprnM45::get_ECRErrorDescription), W("Смена превысила 24 часа"));
  EXPECT_EQ(d.Sale(1.0), kShiftOverdue);
  EXPECT_EQ(d.Cash(true, 1.0), kShiftOverdue);

  // Only the Z-report gets the printer going again.
  ASSERT_EQ(d.SetMode(3, kAdminPassword), kOk);
  d->put_ReportType(1);
  ASSERT_EQ(d.Call(&IFprnM45::Report), kOk);
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Ecr(), 0);
  EXPECT_FALSE(d.SessionOpened());
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  // The clock is still 25 hours ahead, but the new shift starts at that shifted time and so has no
  // age yet.
  EXPECT_EQ(d.Sale(1.0), kOk);
}

TEST_F(StatusTest, DocumentNumberRegisterGivesTheNextNumber) {
  ASSERT_EQ(d.Register(19), kOk);
  LONG doc = 0, count = -1;
  d->get_DocNumber(&doc);
  EXPECT_EQ(doc, 1);
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  // The receipt opens the shift without a document of its own: it gets the
  // number announced before it.
  ASSERT_EQ(d.Sale(10.0), kOk);
  ASSERT_EQ(d.Register(19), kOk);
  d->get_DocNumber(&doc);
  EXPECT_EQ(doc, 1) << "an open receipt reports its own number";
  ASSERT_EQ(d.Pay(10.0), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CloseCheck), kOk);
  // The control function gives the number of the last document, while register 19 gives the one to
  // come: 1 against 2.
  EXPECT_EQ(FprnEmuGetDocNumber(1), 1);
  ASSERT_EQ(d.Register(19), kOk);
  d->get_DocNumber(&doc);
  d->get_Count(&count);
  EXPECT_EQ(doc, 2);
  EXPECT_EQ(count, 1);
  // An unknown register is refused, and so is a known one with receipt type 0.
  EXPECT_EQ(d.Register(77), kBadParameter);
  EXPECT_EQ(d.Register(1, 0, 0), kBadParameter) << "register 1 needs a receipt type";
}

// The same 12.50 goes over the interface as 12.5 at position 2, 1250 at position 0 and 125000 at
// position 1. The scale does not grow evenly with the position.
TEST_F(StatusTest, AmountsFollowTheDecimalPointPosition) {
  struct Case {
    int position;
    double sent;  // for 12.50 roubles
  };
  for (const Case c : {Case{2, 12.5}, Case{0, 1250.0}, Case{1, 125000.0}}) {
    SCOPED_TRACE(c.position);
    // Empties the drawer, so each case holds its own 12.50 and not the sum of those before. The
    // driver goes on working after the reset without being enabled again.
    FprnEmuReset();
    ASSERT_EQ(FprnEmuSetPointPosition(1, c.position), 0);
    ASSERT_EQ(d.Status(), kOk);
    LONG point = -1;
    d->get_PointPosition(&point);
    EXPECT_EQ(point, c.position);
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
    ASSERT_EQ(d.Cash(true, c.sent), kOk);
    // The control function answers in roubles whatever the position; the register below answers in
    // the scale of the interface.
    EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 12.5);
    ASSERT_EQ(d.Register(12), kOk);
    double summ = 0;
    d->get_Summ(&summ);
    EXPECT_DOUBLE_EQ(summ, c.sent);
  }
}

TEST_F(StatusTest, TablesHoldPosNumberAndTaxGroups) {
  ComPtr<IQelFprnExtension> ext;
  ASSERT_EQ(d->QueryInterface(IID_IQelFprnExtension, ext.PutVoid()), S_OK);
  LONG number = -1;
  BSTR text = nullptr;
  ASSERT_EQ(ext->ReadTable(6, 1, 1, &number, &text), S_OK);
  EXPECT_EQ(d.Result(), kOk);
  EXPECT_EQ(number, 1800);
  platform::FreeBstr(text);

  platform::Bstr vat{W("НДС 20%")};
  // The entry takes a text and the number is passed as 0; the next write does the reverse, with a
  // number and no text.
  ASSERT_EQ(ext->WriteTable(6, 1, 2, 0, vat.Get()), S_OK);
  EXPECT_EQ(d.Result(), kOk);
  ASSERT_EQ(ext->WriteTable(1, 1, 1, 7, nullptr), S_OK);
  EXPECT_EQ(d.Result(), kOk);

  // A second object on the same printer must see both writes, which shows that tables belong to
  // the printer and not to the driver object.
  Driver other;
  ASSERT_EQ(other.Enable(1), kOk);
  ComPtr<IQelFprnExtension> otherExt;
  ASSERT_EQ(other->QueryInterface(IID_IQelFprnExtension, otherExt.PutVoid()), S_OK);
  ASSERT_EQ(otherExt->ReadTable(6, 1, 2, &number, &text), S_OK);
  EXPECT_EQ(platform::BstrToCp1251(text), W("НДС 20%"));
  platform::FreeBstr(text);
  ASSERT_EQ(otherExt->ReadTable(1, 1, 1, &number, &text), S_OK);
  EXPECT_EQ(number, 7);
  platform::FreeBstr(text);

  // The call itself still answers S_OK; the refusal is found in the driver's result.
  ASSERT_EQ(ext->ReadTable(6, 9, 1, &number, &text), S_OK);
  EXPECT_EQ(d.Result(), kBadParameter);
  platform::FreeBstr(text);
}

}  // namespace
}  // namespace qel::emulator::test
