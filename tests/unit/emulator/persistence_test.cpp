// The printer as a restarted host finds it: state from the state directory.
#include <filesystem>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

// Has no driver member, because the tests decide for themselves when a driver object exists in
// relation to a reload.
class PersistenceTest : public EmulatorTest {};

TEST_F(PersistenceTest, ReloadFindsThePrinterAsItWas) {
  {
    // Lives in a block of its own, so this driver object is gone before the reload and the next
    // one starts with nothing but the saved state. Device 4 also shows that the state file is
    // named after the device.
    Driver d;
    ASSERT_EQ(d.Enable(4), kOk);
    ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
    ASSERT_EQ(d.SetCaption(72, W("Магазин №1")), kOk);
    // The caption needed mode 4; cash and sales need mode 1, which is also the mode expected after
    // the reload.
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
    ASSERT_EQ(d.Cash(true, 500.0), kOk);
    ASSERT_EQ(d.Sale(12.34, W("Сыр")), kOk);
    ASSERT_EQ(d.Discount(0.34, 1), kOk);
    ASSERT_EQ(d.Pay(5.0, 1), kOk);
  }
  FprnEmuSetClockOffset(4, 3600);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(stateDir_) / "device4.json"));
  const int doc = FprnEmuGetDocNumber(4);

  FprnEmuReload();

  Driver d;
  ASSERT_EQ(d.Enable(4), kOk);
  ASSERT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Mode(), 1);
  EXPECT_EQ(d.CheckState(), 1) << "the open receipt survives";
  EXPECT_TRUE(d.SessionOpened());
  EXPECT_EQ(FprnEmuGetDocNumber(4), doc);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(4), 500.0);
  EXPECT_EQ(d.GetCaption(72), W("Магазин №1"));
  // The receipt goes on where it stopped: 12.00 due, 5.00 paid by card.
  EXPECT_EQ(d.Pay(6.99, 0), kOk);
  // 5.00 and 6.99 make 11.99 against 12.34 - 0.34 = 12.00, so one hundredth is missing. The
  // payment of 0.01 settles it, which shows that the saved amounts are exact.
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kPaymentShort);
  EXPECT_EQ(d.Pay(0.01, 0), kOk);
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kOk);
  // 500.00 plus 6.99 and 0.01 in cash; the 5.00 paid under type 1 does not go into the drawer.
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(4), 507.0);

  FprnEmuReload();
  Driver again;
  ASSERT_EQ(again.Enable(4), kOk);
  ASSERT_EQ(again.Status(), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(4), 0);
  EXPECT_EQ(FprnEmuGetDocNumber(4), doc + 1);
}

// Both ways to a new printer: a reset clears mode, shift, drawer and the tape file, and a state
// file that cannot be parsed is treated as if there were none.
TEST_F(PersistenceTest, ResetGivesFreshPrintersAndAnUnreadableFileToo) {
  Driver d;
  ASSERT_EQ(d.Enable(1), kOk);
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Cash(true, 10.0), kOk);
  FprnEmuReset();
  EXPECT_EQ(FprnEmuGetMode(1), 0);
  EXPECT_EQ(FprnEmuIsSessionOpen(1), 0);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 0.0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(stateDir_) / "tape1.txt"));
  EXPECT_EQ(d.Status(), kOk) << "driver objects stay enabled over a reset";

  if (FILE* f = std::fopen((stateDir_ + "/device2.json").c_str(), "wb")) {
    std::fputs("{ not json", f);
    std::fclose(f);
  }
  // Makes the emulator look at the files again; device 2 then starts in mode 0 with document
  // number 0.
  FprnEmuReload();
  EXPECT_EQ(FprnEmuGetMode(2), 0);
  EXPECT_EQ(FprnEmuGetDocNumber(2), 0);
}

// Changing the directory changes the whole set of printers. Device 1 is in mode 0 under the new
// directory and in mode 2 again after the way back, so its state was kept in the first one.
TEST_F(PersistenceTest, StateDirectoriesAreSeparate) {
  Driver d;
  ASSERT_EQ(d.Enable(1), kOk);
  ASSERT_EQ(d.SetMode(2, kAdminPassword), kOk);
  const std::string other = stateDir_ + "/other";
  ASSERT_EQ(FprnEmuSetStateDirectory(other.c_str()), 0);
  EXPECT_EQ(FprnEmuGetMode(1), 0);
  ASSERT_EQ(FprnEmuSetStateDirectory(stateDir_.c_str()), 0);
  EXPECT_EQ(FprnEmuGetMode(1), 2);
}

}  // namespace
}  // namespace qel::emulator::test
