// Injected faults: transient, persistent, answers lost after the work, and
// calls that hang until the test lets them go.
#include "emulator_fixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace qel::emulator::test {
namespace {

// Injects faults through the FprnEmu control functions, then drives a driver object and checks two
// things: the code the caller gets and the state the printer is left in. Both are needed because a
// fault can stop the work or only spoil its answer. A rule has to be in place before the call it
// should hit. Calls meant to stall run on a second thread, so that the test thread stays free to
// release or drop them.
class FaultsTest : public EmulatorTest {
 protected:
  // The driver object is built with the fixture, before SetUp runs, so the base SetUp has to come
  // before its first use. If an ASSERT fails here, GoogleTest skips the test body.
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(), kOk);
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  }
  // An open sale of 10.00, fully paid.
  void PaidReceipt() {
    // An ASSERT that fails in a helper returns from the helper only; the calling test runs on.
    ASSERT_EQ(d.Sale(10.0), kOk);
    ASSERT_EQ(d.Pay(10.0), kOk);
  }
  Driver d;
};

TEST_F(FaultsTest, TransientFaultFailsTheNextCallsWithoutEffect) {
  PaidReceipt();
  // Read after the payment, so that only the close itself can move the number.
  const int docBefore = FprnEmuGetDocNumber(1);
  // A count of 2 covers the next two closes; the third one below finds the rule used up and does
  // its work.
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
  // Repeating the call shows that no count runs down, unlike a rule made by FprnEmuFailNext.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Status(), kOutOfPaper);
  EXPECT_EQ(d.Description(), W("Нет бумаги"));
  FprnEmuClearFaults();
  EXPECT_EQ(d.Status(), kOk);
}

TEST_F(FaultsTest, LostAnswerTakesEffectButReportsFailure) {
  PaidReceipt();
  const int docBefore = FprnEmuGetDocNumber(1);
  // The code -1 is also the value of kNotEnabled, so the answer alone does not tell whether the
  // work was done. The check state and the document number do.
  FprnEmuLoseAnswer("CloseCheck", 1, -1);
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), -1);
  EXPECT_EQ(FprnEmuGetCheckState(1), 0) << "the receipt was closed all the same";
  EXPECT_EQ(FprnEmuGetDocNumber(1), docBefore + 1);
  // The rule covered one call, so this answer is the printer's own.
  EXPECT_EQ(d.Call(&IFprnM45::CloseCheck), kReceiptClosed) << "a retry finds nothing to close";
}

TEST_F(FaultsTest, WildcardAndOrderOfRules) {
  // Both rules match GetStatus. The wildcard is older and spends its single count on the first
  // call; the second rule keeps its count until the next one.
  FprnEmuFailNext("*", 1, kBusy);
  FprnEmuFailNext("GetStatus", 1, kOutOfPaper);
  EXPECT_EQ(d.Status(), kBusy) << "the oldest matching rule answers first";
  EXPECT_EQ(d.Status(), kOutOfPaper);
  EXPECT_EQ(d.Status(), kOk);
  FprnEmuFailNext("DeviceEnabled", 1, kNotEnabled);
  Driver other;
  EXPECT_EQ(other.Enable(1), kNotEnabled);
  // The rule of one call was spent on the enable, so this refusal comes from the closed port and
  // not from a fault.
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
      // The release has to come before the return: the future of a std::async task waits in its
      // destructor, so a caller leaving through a failed ASSERT would hang on a call still
      // stalled.
      FprnEmuReleaseStalls();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(FaultsTest, StalledCallWaitsWithoutTheLockAndTakesEffectWhenReleased) {
  FprnEmuStallNext("Registration", 1);
  // The async policy forces a thread of its own. A deferred task would start only in get(), and
  // the wait for the stall would run out.
  std::future<LONG> sale = std::async(std::launch::async, [this] { return d.Sale(10.0, "Stalled"); });
  ASSERT_TRUE(StalledBecomes(1));
  // The model stays usable: the control API and another device answer.
  EXPECT_EQ(FprnEmuGetCheckState(1), 0) << "nothing done yet";
  Driver other;
  EXPECT_EQ(other.Enable(2), kOk);
  EXPECT_EQ(other.Status(), kOk);

  // Must come before get(), which would otherwise wait for a call that nobody lets go.
  FprnEmuReleaseStalls();
  EXPECT_EQ(sale.get(), kOk);
  EXPECT_EQ(FprnEmuStalledCalls(), 0);
  EXPECT_EQ(FprnEmuGetCheckState(1), 1) << "the stalled registration opened the receipt";
  EXPECT_NE(FprnEmuGetTapeLines(1, 5, nullptr, 0), 0);
  EXPECT_EQ(d.Sale(5.0), kOk) << "a rule of one call stalls one call";
}

TEST_F(FaultsTest, ClearingFaultsLetsEveryStalledCallGoAndEndsTheRule) {
  FprnEmuStallNext("GetStatus", 3);
  // Declared before the futures and so destroyed after them; their destructors wait for the
  // threads that still use it.
  Driver other;
  ASSERT_EQ(other.Enable(1), kOk);
  std::future<LONG> first = std::async(std::launch::async, [this] { return d.Status(); });
  std::future<LONG> second = std::async(std::launch::async, [&other] { return other.Status(); });
  ASSERT_TRUE(StalledBecomes(2));
  FprnEmuClearFaults();
  EXPECT_EQ(first.get(), kOk);
  EXPECT_EQ(second.get(), kOk);
  EXPECT_EQ(FprnEmuStalledCalls(), 0);
  // Of the three stalls only two were used. Were the third still in force, this call would hang
  // the test thread.
  EXPECT_EQ(d.Status(), kOk) << "the third stall went with the clearing";
}

TEST_F(FaultsTest, AnAnswerDelayHoldsEveryCallUntilReset) {
  constexpr int kDelayMs = 30;
  FprnEmuSetAnswerDelay(kDelayMs);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(d.Status(), kOk);
  EXPECT_EQ(d.Sale(10.0), kOk) << "the call still takes effect";
  // Two calls at 30 ms each make at least 60 ms. Only a lower bound is checked, since a busy
  // machine can make the calls slower but not faster.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(2 * kDelayMs));
  FprnEmuSetAnswerDelay(5000);
  FprnEmuReset();
  ASSERT_EQ(d.Enable(), kOk);
  // The clock is read after the enable, so only GetStatus is timed. The limit of 4 s lies below
  // the delay of 5 s, so a delay that outlived the reset would show.
  const auto after = std::chrono::steady_clock::now();
  EXPECT_EQ(d.Status(), kOk);
  EXPECT_LT(std::chrono::steady_clock::now() - after, std::chrono::seconds(4)) << "a reset answers at once again";
}

TEST_F(FaultsTest, UnknownCodesGetAGenericDescription) {
  FprnEmuFailNext("GetStatus", 1, 4321);
  EXPECT_EQ(d.Status(), 4321);
  // Looks only for the digits of the code, so the wording around them is free to change.
  EXPECT_NE(d.Description().find("4321"), std::string::npos);
}


// ---- the call log, faults aimed at one call, and the journal

std::string CallLog() {
  // The first call passes no buffer and gets the length without the terminating zero.
  // "GetStatus\nRegistration\n" has 23 characters: the buffer takes 24, and the resize drops the
  // zero again.
  std::string text(static_cast<size_t>(FprnEmuGetCallLog(nullptr, 0)) + 1, '\0');
  FprnEmuGetCallLog(text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

std::string Journal(int device = 1) {
  // Same two steps as in CallLog; the length counts bytes, which matters for the Cyrillic item
  // names.
  std::string text(static_cast<size_t>(FprnEmuGetJournal(device, nullptr, 0)) + 1, '\0');
  FprnEmuGetJournal(device, text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

TEST_F(FaultsTest, TheCallLogCountsTheCallsThatReachThePrinter) {
  // SetUp has already called the printer, so the count must start afresh.
  FprnEmuClearCallLog();
  EXPECT_EQ(d.Status(), kOk);
  d->put_Price(5.0);  // a property write reaches no printer
  EXPECT_EQ(d.Sale(10.0), kOk);
  EXPECT_EQ(FprnEmuCallCount(), 2);
  EXPECT_EQ(CallLog(), "GetStatus\nRegistration\n");
  FprnEmuClearCallLog();
  EXPECT_EQ(FprnEmuCallCount(), 0);
  EXPECT_EQ(CallLog(), "");
}

TEST_F(FaultsTest, AFaultAimedAtACallHitsThatCallWhateverItsMethod) {
  const struct {
    const char* name;
    int kind;
    int code;
    LONG answer;
    int checkStateAfter;  // the aimed call is a registration of a new receipt
  } cases[] = {
      {"fail", FPRNEMU_FAULT_FAIL, kBusy, kBusy, 0},
      {"lose", FPRNEMU_FAULT_LOSE, kOutOfPaper, kOutOfPaper, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round needs a closed receipt, and the cancel has to precede the clearing of the log, or
    // it would itself be call 1. GetStatus is then call 1 and the sale call 2, the one aimed at.
    ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
    FprnEmuClearCallLog();
    FprnEmuFaultAtCall(2, c.kind, c.code);
    EXPECT_EQ(d.Status(), kOk) << "call 1 is not hit";
    EXPECT_EQ(d.Sale(10.0), c.answer);
    EXPECT_EQ(FprnEmuGetCheckState(1), c.checkStateAfter);
    EXPECT_EQ(d.Status(), kOk) << "one call only";
  }
  // A rule by method name waits while an aimed fault answers.
  FprnEmuClearCallLog();
  // Set before the aimed fault, yet it answers second: age decides between rules by name, not
  // against an aimed fault.
  FprnEmuFailNext("GetStatus", 1, kWrongMode);
  FprnEmuFaultAtCall(1, FPRNEMU_FAULT_FAIL, kBusy);
  EXPECT_EQ(d.Status(), kBusy);
  EXPECT_EQ(d.Status(), kWrongMode);
  // Clearing the faults drops an aimed fault not yet used.
  FprnEmuFaultAtCall(FprnEmuCallCount() + 1, FPRNEMU_FAULT_FAIL, kBusy);
  FprnEmuClearFaults();
  EXPECT_EQ(d.Status(), kOk);
}

TEST_F(FaultsTest, AnAimedStallEndsReleasedWithEffectOrDroppedWithout) {
  const struct {
    const char* name;
    bool drop;
    LONG answer;
    int checkStateAfter;
  } cases[] = {{"released", false, kOk, 1}, {"dropped", true, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
    FprnEmuClearCallLog();
    FprnEmuFaultAtCall(1, FPRNEMU_FAULT_STALL, 0);
    std::future<LONG> sale = std::async(std::launch::async, [this] { return d.Sale(10.0); });
    ASSERT_TRUE(StalledBecomes(1));
    EXPECT_EQ(FprnEmuGetCheckState(1), 0);
    // A drop carries the code the caller gets, here -1; a release carries none, and the sale
    // reports its own result.
    if (c.drop)
      FprnEmuDropStalls(-1);
    else
      FprnEmuReleaseStalls();
    EXPECT_EQ(sale.get(), c.answer);
    EXPECT_EQ(FprnEmuGetCheckState(1), c.checkStateAfter);
  }
}

TEST_F(FaultsTest, DroppingEndsStallsByMethodNameToo) {
  // One of the two stalls is used before the drop. The last Cash below runs on the test thread and
  // would hang if the other were left.
  FprnEmuStallNext("CashIncome", 2);
  std::future<LONG> cash = std::async(std::launch::async, [this] { return d.Cash(true, 300.0); });
  ASSERT_TRUE(StalledBecomes(1));
  FprnEmuDropStalls(kBusy);
  EXPECT_EQ(cash.get(), kBusy);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 0.0) << "a dropped call changes nothing";
  EXPECT_EQ(d.Cash(true, 300.0), kOk) << "the rest of the rule went with the drop";
}

TEST_F(FaultsTest, TheJournalTellsWhatThePrinterFinished) {
  FprnEmuClearJournal();
  ASSERT_EQ(d.Cash(true, 300.0), kOk);  // opens the shift (number 1)
  // Two at 100.00 make 200.00. The discount of 10.00 with destination 1 lowers the item to 190.00,
  // and the charge of 5.00 with destination 0 becomes the receipt's adjustment, giving 195.00.
  ASSERT_EQ(d.Sale(100.0, W("Хлеб"), 2.0), kOk);
  ASSERT_EQ(d.Discount(10.0, 1), kOk);
  ASSERT_EQ(d.Discount(5.0, 0, true), kOk);
  ASSERT_EQ(d.Pay(150.0), kOk);
  ASSERT_EQ(d.Pay(50.0, 1), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CloseCheck), kOk);
  ASSERT_EQ(d.Sale(7.0), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  // The caller sees -1, but the journal still lists the cash out as #4, and the X-report after it
  // gets #5.
  FprnEmuLoseAnswer("CashOutcome", 1, -1);
  ASSERT_EQ(d.Cash(false, 25.5), -1);  // done all the same
  ASSERT_EQ(d.SetMode(2, kAdminPassword), kOk);
  d->put_ReportType(2);
  ASSERT_EQ(d.Call(&IFprnM45::Report), kOk);
  ASSERT_EQ(d.SetMode(3, kAdminPassword), kOk);
  d->put_ReportType(1);
  ASSERT_EQ(d.Call(&IFprnM45::Report), kOk);
  EXPECT_EQ(Journal(),
            "shift 1 opened\n"
            "cash in #1 300.00\n"
            "receipt #2 sale | Хлеб 100.00 x2 = 190.00 | adjustment 5.00 | total 195.00"
            " | paid 150.00 50.00 0.00 0.00\n"
            "cancelled #3 sale\n"
            "cash out #4 25.50\n"
            "X-report #5\n"
            "Z-report #6 shift 1\n");
  EXPECT_EQ(Journal(2), "") << "each device has its own";
  FprnEmuClearJournal();
  EXPECT_EQ(Journal(), "");
}

}  // namespace
}  // namespace qel::emulator::test
