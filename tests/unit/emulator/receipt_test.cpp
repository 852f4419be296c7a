// Shifts, receipts, discounts, payments, cash records and the paper tape.
#include <cstring>
#include <thread>
#include <vector>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

// Works the printer through the driver interface and checks the outcome from outside, through the
// control functions for the drawer, receipt state, journal and tape. Each test starts with an
// enabled driver on printer 1 and still has to enter a mode before it sells or reports. Values put
// on the driver stay there between calls, so the order of puts and calls matters. Refused
// operations are checked twice: by their code, and by the state they must leave for the steps that
// follow.
class ReceiptTest : public EmulatorTest {
 protected:
  // A failed assertion here keeps the test body from running, so no test goes on with a printer
  // that is not enabled.
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(), kOk);
  }
  // The assertion returns from this helper alone; the test itself runs on and fails at its first
  // sale.
  void Registration() { ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk); }
  LONG Close() { return d.Call(&IFprnM45::CloseCheck); }
  // The type has to go in before the call. It must also suit the current mode: 2 in mode 2 gives
  // the X-report, 1 in mode 3 the Z-report.
  LONG Report(int type) {
    d->put_ReportType(type);
    return d.Call(&IFprnM45::Report);
  }
  // Gives the last lines of printer 1, not the first, so a small count narrows a search to what
  // was printed last. The text can be compared with plain literals, while texts given to the
  // driver go through W.
  std::string Tape(int lines = 200) {
    char buffer[16384] = {};
    FprnEmuGetTapeLines(1, lines, buffer, sizeof buffer);
    return buffer;
  }
  // Starts from -1, so a getter that writes nothing is not mistaken for a sum of 0.
  double Summ() {
    double v = -1;
    d->get_Summ(&v);
    return v;
  }
  Driver d;
};

// The total is 190 + 105 = 295, less 15 on the whole receipt = 280. Payments are 100 of type 1 and
// 150 + 50 of type 0, which is cash, so 300 is paid and 20 goes back.
TEST_F(ReceiptTest, SaleWithAdjustmentsPaymentsAndChange) {
  Registration();
  ASSERT_EQ(d.Sale(200.0, W("Молоко")), kOk);
  // The second argument picks the target: 1 is the last position, 0 the whole receipt. Another
  // value is refused below.
  ASSERT_EQ(d.Discount(10.0, 1), kOk);                // 190 on the position
  ASSERT_EQ(d.Sale(50.0, "Bread", 2.0), kOk);         // 100
  ASSERT_EQ(d.Discount(5.0, 1, /*charge=*/true), kOk);  // 105
  ASSERT_EQ(d.Discount(15.0, 0), kOk);                // receipt: 280
  // A refused adjustment must leave the total alone; the short payment and the change further down
  // depend on it still being 280.
  EXPECT_EQ(d.Discount(1000.0, 0), kAdjustmentTooLarge);
  EXPECT_EQ(d.Discount(1.0, 2), kBadParameter);

  ASSERT_EQ(d.Pay(100.0, 1), kOk);
  EXPECT_EQ(d.Pay(1.0, 4), kBadParameter) << "payment types are 0..3";
  ASSERT_EQ(d.Pay(150.0, 0), kOk);
  EXPECT_EQ(Close(), kPaymentShort) << "250 of 280 paid";
  EXPECT_EQ(FprnEmuGetCheckState(1), 1) << "the receipt stays open";
  // A close refused for lack of money can be repeated after a further payment, with the earlier
  // payments kept.
  ASSERT_EQ(d.Pay(50.0, 0), kOk);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(1), 0);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 180.0) << "200 cash less 20 change";

  const std::string tape = Tape();
  for (const char* expected : {"Молоко", "ПРОДАЖА", "СКИДКА", "ИТОГ", "=280.00", "СДАЧА", "=20.00"}) {
    EXPECT_NE(tape.find(expected), std::string::npos) << expected << "\n" << tape;
  }
  // The arguments are the register, the receipt type and the payment type. For cash the register
  // holds the sum less change, 200 - 20 = 180; for type 1 it holds the full 100.
  ASSERT_EQ(d.Register(1, 1, 0), kOk);
  EXPECT_DOUBLE_EQ(Summ(), 180.0);
  LONG count = 0;
  d->get_Count(&count);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(d.Register(1, 1, 1), kOk);
  EXPECT_DOUBLE_EQ(Summ(), 100.0);
}

TEST_F(ReceiptTest, ZeroReceiptClosesWithoutPaymentAndNonCashCannotGiveChange) {
  Registration();
  ASSERT_EQ(d.Sale(0.0, W("Открытие смены")), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(d.Sale(10.0), kOk);
  // 15 against a total of 10 leaves 5 over, and without cash in the receipt there is nothing to
  // give change from. The payment is accepted and the close refuses it.
  ASSERT_EQ(d.Pay(15.0, 2), kOk);
  EXPECT_EQ(Close(), kNonCashExceeds);
  // The refused close left the receipt open, so it has to be cancelled before anything else can
  // start.
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(1), 0);
  EXPECT_NE(Tape(3).find("ЧЕК ОТМЕНЕН"), std::string::npos);
  EXPECT_EQ(d.Call(&IFprnM45::CancelCheck), kOk) << "nothing open: nothing to cancel";
  EXPECT_EQ(Close(), kReceiptClosed);
  EXPECT_EQ(d.Pay(1.0), kReceiptClosed);
}

TEST_F(ReceiptTest, ReceiptTypesDoNotMix) {
  Registration();
  ASSERT_EQ(d.Sale(10.0), kOk);
  // A return inside an open sale receipt is refused, and the sale receipt stays open until it is
  // cancelled.
  EXPECT_EQ(d.Call(&IFprnM45::Return), -3805);
  EXPECT_EQ(d.Cash(true, 1.0), kReceiptOpen);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  // This value is the type the next OpenCheck opens; the receipt state then reports the same
  // number, 2 for a return.
  d->put_Slot289(2);
  ASSERT_EQ(d.Call(&IFprnM45::OpenCheck), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(1), 2);
  EXPECT_EQ(d.Call(&IFprnM45::OpenCheck), kReceiptOpen);
  ASSERT_EQ(d.Call(&IFprnM45::Return), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  // Annulate with no receipt open starts one of its own, of type 3.
  EXPECT_EQ(d.Call(&IFprnM45::Annulate), kOk);
  EXPECT_EQ(FprnEmuGetCheckState(1), 3);
}

TEST_F(ReceiptTest, DrawerCannotPayOutMoreThanItHolds) {
  Registration();
  ASSERT_EQ(d.Cash(true, 100.0), kOk);
  EXPECT_EQ(d.Cash(false, 100.01), kDrawerShort);
  ASSERT_EQ(d.Cash(false, 40.0), kOk);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 60.0);
  EXPECT_EQ(d.Cash(true, 0.0), kBadParameter);

  // A cash refund beyond the drawer is refused at the close.
  d->put_Price(70.0);
  // The quantity stays set on the driver, so the second return below only needs a new price.
  d->put_Quantity(1.0);
  ASSERT_EQ(d.Call(&IFprnM45::Return), kOk);
  ASSERT_EQ(d.Pay(70.0, 0), kOk);
  // The drawer holds 100 - 40 = 60, which is less than the 70 to be given back. Cancelling leaves
  // the 60 untouched, so a refund of exactly 60 passes and empties the drawer.
  EXPECT_EQ(Close(), kDrawerShort);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  d->put_Price(60.0);
  ASSERT_EQ(d.Call(&IFprnM45::Return), kOk);
  ASSERT_EQ(d.Pay(60.0, 0), kOk);
  ASSERT_EQ(Close(), kOk);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 0.0);
  // Register 12 reads the cash in the drawer.
  ASSERT_EQ(d.Register(12), kOk);
  EXPECT_DOUBLE_EQ(Summ(), 0.0);
}

TEST_F(ReceiptTest, ShiftOpensOnceAndZClosesIt) {
  platform::Bstr caption{W("Открытие смены")};
  platform::Bstr admin{std::string(kAdminPassword)};
  d->put_Password(admin.Get());
  d->put_Slot178(0);
  d->put_Caption(caption.Get());
  ASSERT_EQ(d.Call(&IFprnM45::OpenSession), kOk);
  EXPECT_EQ(FprnEmuGetMode(1), 1) << "opening leaves the printer in registration";
  EXPECT_EQ(FprnEmuGetSessionNumber(1), 1);
  EXPECT_EQ(d.Call(&IFprnM45::OpenSession), -3806);

  // No mode change is needed before the sale, because opening the shift has already entered
  // registration.
  ASSERT_EQ(d.Sale(30.0), kOk);
  ASSERT_EQ(d.Pay(30.0), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(d.SetMode(2, kAdminPassword), kOk);
  ASSERT_EQ(Report(2), kOk);
  EXPECT_EQ(FprnEmuIsSessionOpen(1), 1) << "X leaves the shift open";
  EXPECT_NE(Tape().find("X-ОТЧЕТ"), std::string::npos);

  ASSERT_EQ(d.SetMode(3, kAdminPassword), kOk);
  ASSERT_EQ(Report(1), kOk);
  EXPECT_EQ(FprnEmuIsSessionOpen(1), 0);
  const std::string z = Tape(14);
  EXPECT_NE(z.find("Z-ОТЧЕТ"), std::string::npos) << z;
  EXPECT_NE(z.find("30.00"), std::string::npos) << z;
  EXPECT_NE(z.find("СМЕНА ЗАКРЫТА"), std::string::npos) << z;
  // A Z-report needs an open shift, and the first one has just closed it.
  EXPECT_EQ(Report(1), -3807);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 30.0) << "cash stays in the drawer over a Z";

  d->put_Password(admin.Get());
  ASSERT_EQ(d.Call(&IFprnM45::OpenSession), kOk);
  EXPECT_EQ(FprnEmuGetSessionNumber(1), 2);
}

// A non-fiscal document: lines in the X-report mode, ended by the footer. It
// lands on the tape between fiscal documents and changes no number, register,
// drawer or journal.
TEST_F(ReceiptTest, NonFiscalDocumentInTheXModeIsPaperOnly) {
  // Captions are set in mode 4, so this comes before registration. Purposes 69 and 71 are the two
  // footer lines.
  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  ASSERT_EQ(d.SetCaption(69, W("СПАСИБО")), kOk);
  ASSERT_EQ(d.SetCaption(71, W("ЖДЕМ ВАС СНОВА")), kOk);
  Registration();
  ASSERT_EQ(d.Sale(30.0), kOk);
  ASSERT_EQ(d.Pay(30.0), kOk);
  ASSERT_EQ(Close(), kOk);
  // Journal, next number and cash register are recorded before the slip is printed, to be compared
  // with the same reads after it.
  char journal[8192] = {};
  FprnEmuGetJournal(1, journal, sizeof journal);
  const std::string journalBefore = journal;
  ASSERT_EQ(d.Register(19), kOk);
  LONG next = 0;
  d->get_DocNumber(&next);
  ASSERT_EQ(d.Register(1, 1, 0), kOk);
  const double paidBefore = Summ();

  ASSERT_EQ(d.SetMode(2, kAdminPassword), kOk);
  for (const char* line : {"Slip 1205", "Bread     2 x 1.50"}) {
    platform::Bstr text{W(line)};
    d->put_Caption(text.Get());
    ASSERT_EQ(d.Call(&IFprnM45::PrintString), kOk);
  }
  ASSERT_EQ(d.Call(&IFprnM45::PrintFooter), kOk);
  // Captions are centred in 32 columns with the half space dropped: 7 letters give (32 - 7) / 2 =
  // 12 spaces, 14 give 9. Exactly five lines are compared, so an extra printed line would show.
  EXPECT_EQ(Tape(5), "Slip 1205\nBread     2 x 1.50\n" + std::string(12, ' ') + "СПАСИБО\n" +
                         std::string(9, ' ') + "ЖДЕМ ВАС СНОВА\n" + std::string(32, '-') + "\n")
      << "the lines as given, the footer captions centred, the tear line";
  EXPECT_EQ(FprnEmuGetMode(1), 2) << "the printer stays in the X-report mode";

  ASSERT_EQ(d.Register(19), kOk);
  LONG after = 0;
  d->get_DocNumber(&after);
  EXPECT_EQ(after, next) << "no document number taken";
  ASSERT_EQ(d.Register(1, 1, 0), kOk);
  EXPECT_DOUBLE_EQ(Summ(), paidBefore);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), 30.0);
  // Cleared so that text left from the first read cannot pass for the second.
  std::memset(journal, 0, sizeof journal);
  FprnEmuGetJournal(1, journal, sizeof journal);
  EXPECT_EQ(std::string(journal), journalBefore);
  // Without a buffer the call still returns the number of closed documents, here the one sale.
  EXPECT_EQ(FprnEmuGetClosedDocuments(1, 0, nullptr, 0), 1);

  // The next receipt follows with the number it would have had anyway.
  Registration();
  ASSERT_EQ(d.Sale(5.0), kOk);
  ASSERT_EQ(d.Register(19), kOk);
  d->get_DocNumber(&after);
  EXPECT_EQ(after, next);
}

TEST_F(ReceiptTest, PrintedLinesGoToTheSinkAndTheTapeFiles) {
  // A static member can be given as a plain function pointer with the required calling convention;
  // the vector travels through the context argument.
  struct Sink {
    static void QEL_CALL Take(void* context, int device, const char* line) {
      static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(device) + ":" + line);
    }
  };
  std::vector<std::string> lines;
  FprnEmuSetTapeSink(&Sink::Take, &lines);
  ASSERT_EQ(d.SetMode(2, kAdminPassword), kOk);
  platform::Bstr text{W("Привет, касса")};
  d->put_Caption(text.Get());
  // 1 wraps a long line and 0 cuts it. Forty letters give lines of 32 and 8 when wrapped, and one
  // line of 32 when cut.
  d->put_Slot374(1);
  ASSERT_EQ(d.Call(&IFprnM45::PrintString), kOk);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "1:Привет, касса");

  lines.clear();
  platform::Bstr longText{std::string(40, 'a')};
  d->put_Caption(longText.Get());
  ASSERT_EQ(d.Call(&IFprnM45::PrintString), kOk);
  EXPECT_EQ(lines.size(), 2u) << "a long line wraps at 32 characters";
  d->put_Slot374(0);
  lines.clear();
  ASSERT_EQ(d.Call(&IFprnM45::PrintString), kOk);
  ASSERT_EQ(lines.size(), 1u) << "without wrapping it is cut";
  EXPECT_EQ(lines[0], "1:" + std::string(32, 'a'));
  // The sink points at a local vector, so it is removed while that vector still exists.
  FprnEmuSetTapeSink(nullptr, nullptr);

  ASSERT_EQ(d.SetMode(4, kAdminPassword), kOk);
  ASSERT_EQ(d.SetCaption(72, W("ШАПКА")), kOk);
  ASSERT_EQ(d.SetCaption(69, W("СПАСИБО")), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::PrintHeader), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::PrintFooter), kOk);
  // Here, in mode 4, the caption itself is the last line of the footer, with no tear line after it
  // as in mode 2.
  EXPECT_NE(Tape(2).find("ШАПКА"), std::string::npos);
  EXPECT_NE(Tape(1).find("СПАСИБО"), std::string::npos);

  // Reads bytes unchanged. A file that cannot be opened gives an empty string, so the searches
  // below fail instead of crashing.
  auto read = [](const std::string& path) {
    std::string all;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
      std::fclose(f);
    }
    return all;
  };
  const std::string utf8 = read(stateDir_ + "/tape1.utf8.txt");
  const std::string cp1251 = read(stateDir_ + "/tape1.txt");
  EXPECT_NE(utf8.find("Привет, касса\n"), std::string::npos);
  EXPECT_NE(cp1251.find(W("Привет, касса\n")), std::string::npos);
}

// Four threads with 25 records of 1.00 must leave 100.00 and document number 100. A lost update
// would make either figure smaller.
TEST_F(ReceiptTest, DriverObjectsOnSeveralThreadsShareOnePrinterSafely) {
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread makes its own driver object, so the printer state behind them is what they
    // share.
    threads.emplace_back([] {
      Driver own;
      ASSERT_EQ(own.Enable(1), kOk);
      ASSERT_EQ(own.SetMode(1, kOperatorPassword), kOk);
      for (int i = 0; i < kEach; ++i) EXPECT_EQ(own.Cash(true, 1.0), kOk);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(1), kThreads * kEach);
  EXPECT_EQ(FprnEmuGetDocNumber(1), kThreads * kEach) << "every record numbered once";
}

}  // namespace
}  // namespace qel::emulator::test
