// Injected faults: transient, persistent, answers lost after the work, and
// calls that hang until the test lets them go.
#include "emulator_fixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace qel::emulator::test {
namespace {

class FaultsTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(), kOk);
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  }
  // An open sale of 10.00, fully paid.
  void PaidReceipt() {
    ASSERT_EQ(d.Sale(10.0), kOk);
    ASSERT_EQ(d.Pay(10.0), kOk);
  }
  Driver d;
};

TEST_F(FaultsTest, TransientFaultFailsTheNextCallsWithoutEffect) {
  PaidReceipt();
  const int docBefore = FprnEmuGetDocNumber(1);
  FprnEmuFailNext("CloseCheck", 2, kBusy);
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kBusy);
  EXPECT_EQ(d.Description(), W("Идет печать предыдущей команды"));
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kBusy);
  EXPECT_EQ(FprnEmuGetCheckState(1), 1) << "a refused close leaves the receipt open";
  EXPECT_EQ(FprnEmuGetDocNumber(1), docBefore);
  EXPECT_EQ(d.Status(), kOk) << "other methods are not affected";
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(1), 0);
}

TEST_F(FaultsTest, PersistentFaultLastsUntilCleared) {
  FprnEmuFailAlways("GetStatus", kOutOfPaper);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Status(), kOutOfPaper);
  EXPECT_EQ(d.Description(), W("Нет бумаги"));
  FprnEmuClearFaults();
  EXPECT_EQ(d.Status(), kOk);
}

TEST_F(FaultsTest, LostAnswerTakesEffectButReportsFailure) {
  PaidReceipt();
  const int docBefore = FprnEmuGetDocNumber(1);
  FprnEmuLoseAnswer("CloseCheck", 1, -1);
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), -1);
  EXPECT_EQ(FprnEmuGetCheckState(1), 0) << "the receipt was closed all the same";
  EXPECT_EQ(FprnEmuGetDocNumber(1), docBefore + 1);
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kReceiptClosed) << "a retry finds nothing to close";
}

TEST_F(FaultsTest, WildcardAndOrderOfRules) {
  FprnEmuFailNext("*", 1, kBusy);
  FprnEmuFailNext("GetStatus", 1, kOutOfPaper);
  EXPECT_EQ(d.Status(), kBusy) << "the oldest matching rule answers first";
  EXPECT_EQ(d.Status(), kOutOfPaper);
  EXPECT_EQ(d.Status(), kOk);
  FprnEmuFailNext("DeviceEnabled", 1, kNotEnabled);
  Driver other;
  EXPECT_EQ(other.Enable(1), kNotEnabled);
  EXPECT_EQ(other.Status(), kNotEnabled) << "a failed enable leaves the port closed";
  EXPECT_EQ(other.Enable(1), kOk);
  EXPECT_EQ(other.Status(), kOk);
}

// Polls until `count` calls are stalled; gives up after a generous real time
// and lets everything go, so that a broken stall fails the test instead of
// hanging it.
bool StalledBecomes(int count) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FprnEmuStalledCalls() != count) {
    if (std::chrono::steady_clock::now() > giveUp) {
      FprnEmuReleaseStalls();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(FaultsTest, StalledCallWaitsWithoutTheLockAndTakesEffectWhenReleased) {
  FprnEmuStallNext("Registration", 1);
  std::future<LONG> sale = std::async(std::launch::async, [this] { return d.Sale(10.0, "Stalled"); });
  ASSERT_TRUE(StalledBecomes(1));
  // The model stays usable: the control API and another device answer.
  EXPECT_EQ(FprnEmuGetCheckState(1), 0) << "nothing done yet";
  Driver other;
  EXPECT_EQ(other.Enable(2), kOk);
  EXPECT_EQ(other.Status(), kOk);

  FprnEmuReleaseStalls();
  EXPECT_EQ(sale.get(), kOk);
  EXPECT_EQ(FprnEmuStalledCalls(), 0);
  EXPECT_EQ(FprnEmuGetCheckState(1), 1) << "the stalled registration opened the receipt";
  EXPECT_NE(FprnEmuGetTapeLines(1, 5, nullptr, 0), 0);
  EXPECT_EQ(d.Sale(5.0), kOk) << "a rule of one call stalls one call";
}

TEST_F(FaultsTest, ClearingFaultsLetsEveryStalledCallGoAndEndsTheRule) {
  FprnEmuStallNext("GetStatus", 3);
  Driver other;
  ASSERT_EQ(other.Enable(1), kOk);
  std::future<LONG> first = std::async(std::launch::async, [this] { return d.Status(); });
  std::future<LONG> second = std::async(std::launch::async, [&other] { return other.Status(); });
  ASSERT_TRUE(StalledBecomes(2));
  FprnEmuClearFaults();
  EXPECT_EQ(first.get(), kOk);
  EXPECT_EQ(second.get(), kOk);
  EXPECT_EQ(FprnEmuStalledCalls(), 0);
  EXPECT_EQ(d.Status(), kOk) << "the third stall went with the clearing";
}

TEST_F(FaultsTest, UnknownCodesGetAGenericDescription) {
  FprnEmuFailNext("GetStatus", 1, 4321);
  EXPECT_EQ(d.Status(), 4321);
  EXPECT_NE(d.Description().find("4321"), std::string::npos);
}

}  // namespace
}  // namespace qel::emulator::test
