// Fiscal documents through the print-document and annulment operations, with
// documents laid out byte by byte as the host lays them out, on the emulator
// with a shift open; then the same documents with a fault injected into every
// driver command in turn, checking after each run that the printer and the
// host's document agree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fprnemu/control.h"
#include "host_document.h"
#include "qel/platform/text.h"
#include "qeldblib/host_api.h"
#include "test_host.h"

namespace qel::abitest {
namespace {

constexpr int kDevice = 1;

// Lines that begin with the text, centring blanks aside.
size_t CountLines(const std::vector<std::string>& tape, const std::string& start) {
  size_t n = 0;
  for (const auto& line : tape) {
    const size_t from = line.find_first_not_of(' ');
    if (from != std::string::npos && line.compare(from, start.size(), start) == 0) ++n;
  }
  return n;
}
bool HasLine(const std::vector<std::string>& tape, const std::string& text) {
  for (const auto& line : tape)
    if (line == text) return true;
  return false;
}
// Printed text with the printer's line breaks taken out: long lines wrap at 32.
std::string Unwrapped(const std::vector<std::string>& tape) {
  std::string all;
  for (const auto& line : tape) all += line;
  return all;
}
// A left text and a right text on one 32-character line, as the printer pairs them.
std::string Pair(const std::string& left, const std::string& right) {
  const size_t used = Cp1251(left.c_str()).size() + Cp1251(right.c_str()).size();
  return left + std::string(32 - used, ' ') + right;
}

// ---------------------------------------------------------------- fixture

class Documents : public AbiTest {
 protected:
  void SetUp() override {
    AbiTest::SetUp();
    if (HasFatalFailure()) return;
    // In memory: the loops below make thousands of driver calls.
    ASSERT_EQ(FprnEmuSetStateDirectory(""), 0);
    FprnEmuReset();
    FprnEmuSetTapeSink(&TapeSink, this);
    ASSERT_TRUE(QelDbSeedDemoShop()) << QelDbLastError();
    const std::string config =
        "[PAYMENTMEAN0]\r\nNAME=CASH\r\nTYPE=0\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
        "[PAYMENTMEAN1]\r\nNAME=VISA\r\nTYPE=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=2\r\n";
    SetStoredConfiguration(1, config);
    for (int32_t mode : {16, 27}) OnService(mode, [this](View request, View data) { return Dialog(request, data); });
    OnPerform([this](View, View) { return Dispatching(); });

    const Outcome active = CreateAndActivate(1);
    ASSERT_EQ(active.result, 1) << active.text;
    Record shift(56);
    const Outcome opened = Run(kOperationGuids[4], shift.bytes(), 56);
    ASSERT_EQ(opened.result, 1) << opened.text;
    ASSERT_EQ(FprnEmuIsSessionOpen(kDevice), 1);
    TakeTape();
  }
  void TearDown() override {
    FprnEmuSetTapeSink(nullptr, nullptr);
    AbiTest::TearDown();
  }

  // One component operation as the host sends it, by cashier 1.
  Outcome Run(const char* operationGuid, void* data, uint32_t size) {
    Record request(perform::Total);
    request.U32(perform::Size, perform::Total);
    request.U32(perform::Version, 1);
    request.I32(perform::ObjectID, 1);
    request.I32(perform::UserID, 1);
    request.I32(perform::OperationID, HostOperationId(operationGuid));
    request.U8(perform::PhaseFlags, 0x02);
    request.I32(perform::Block + block::ObjectID, -1);
    EXPECT_TRUE(perform_(request.bytes(), data, size));
    return BlockAt(request, perform::Block);
  }
  Outcome Print(Document& d) { return Run(kOperationGuids[7], d.data(), d.size()); }
  Outcome Annul(Document& d) { return Run(kOperationGuids[9], d.data(), d.size()); }

  std::vector<std::string> TakeTape() {
    std::lock_guard<std::mutex> lock(tapeMutex_);
    return std::move(tape_);
  }

  // Retry questions (Yes and No) are answered Yes this many times, then No.
  void AnswerYes(int times) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    yesLeft_ = times;
    questions_.clear();
  }
  std::vector<std::string> Questions() {
    std::lock_guard<std::mutex> lock(faultMutex_);
    return questions_;
  }
  // Arms FailNext("*", 1, code) just before the host runs driver command
  // number `at` (1-based) of what follows; 0 arms nothing.
  void FaultAtCommand(int at, int code) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    faultAt_ = at;
    faultCode_ = code;
    commands_ = 0;
  }
  int CommandsSent() {
    std::lock_guard<std::mutex> lock(faultMutex_);
    return commands_;
  }

 private:
  static void QEL_CALL TapeSink(void* context, int device, const char* utf8Line) {
    auto* self = static_cast<Documents*>(context);
    if (device != kDevice) return;
    std::lock_guard<std::mutex> lock(self->tapeMutex_);
    self->tape_.push_back(utf8Line);
  }
  std::optional<bool> Dialog(View request, View data) {
    int32_t answer = 1;
    if (data.I32(dialog::Buttons) == 12) {
      std::lock_guard<std::mutex> lock(faultMutex_);
      questions_.push_back(data.Text(dialog::Text, 1025));
      answer = yesLeft_ > 0 ? 3 : 4;
      if (yesLeft_ > 0) --yesLeft_;
    }
    data.I32(dialog::Answer, answer);
    request.I32(init::Block + block::Result, 1);
    return true;
  }
  std::optional<bool> Dispatching() {
    std::lock_guard<std::mutex> lock(faultMutex_);
    if (++commands_ == faultAt_) FprnEmuFailNext("*", 1, faultCode_);
    return std::nullopt;  // the host runs it as always
  }

  std::mutex tapeMutex_;
  std::vector<std::string> tape_;
  std::mutex faultMutex_;
  int yesLeft_ = 0;
  std::vector<std::string> questions_;
  int faultAt_ = 0, faultCode_ = 0, commands_ = 0;
};

// ------------------------------------------------------- documents printed

TEST_F(Documents, SaleWithDiscountsClientAndChangeIsPrintedAndFiscalized) {
  auto sale = DemoSale(501);
  const int before = FprnEmuGetDocNumber(kDevice);
  const Outcome out = Print(*sale);
  ASSERT_EQ(out.result, 1) << std::hex << out.code << " " << out.text;
  EXPECT_EQ(out.code, 0u);

  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  const int number = FprnEmuGetDocNumber(kDevice);
  EXPECT_EQ(number, before + 1);
  EXPECT_TRUE(sale->Fiscalized());
  EXPECT_EQ(sale->ForeignID(), std::to_string(number));
  EXPECT_GT(sale->FiscalizeDateTime(), 40000.0) << "a date of this century";

  const std::vector<std::string> tape = TakeTape();
  const std::string all = Unwrapped(tape);
  // Client line first, then the goods lines in print order with bread's own
  // discount, then the policies, the totals and the change.
  const size_t client = all.find("Клиент:  Постоянный Петров Иван Сергеевич");
  const size_t bread = all.find("Хлеб                   2шт*50.00");
  const size_t breadDiscount = all.find("Скидка: 10.00%");
  const size_t milk = all.find("Молоко");
  const size_t regular = all.find("Скидка постоянного покупателя");
  const size_t delivery = all.find("Наценка за доставку");
  for (size_t at : {client, bread, breadDiscount, milk, regular, delivery}) ASSERT_NE(at, std::string::npos) << all;
  EXPECT_LT(client, bread);
  EXPECT_LT(bread, breadDiscount);
  EXPECT_LT(breadDiscount, milk);
  EXPECT_LT(milk, regular);
  EXPECT_LT(regular, delivery);
  EXPECT_TRUE(HasLine(tape, Pair("СКИДКА", "-10.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("СКИДКА", "-5.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("НАДБАВКА", "+15.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("ИТОГ", "=180.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("НАЛИЧНЫМИ", "=150.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("ТИП ОПЛАТЫ 2", "=50.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("СДАЧА", "=20.00"))) << all;
  EXPECT_EQ(CountLines(tape, "ИТОГ"), 1u);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(kDevice), 130.0) << "150 in, 20 change out";
}

TEST_F(Documents, AnnulmentOfAPrintedSalePrintsAnAnnulmentReceipt) {
  auto sale = DemoSale(502);
  ASSERT_EQ(Print(*sale).result, 1);
  const std::string foreignId = sale->ForeignID();
  TakeTape();
  sale->SetAnnulDateTime(45000.5);

  const Outcome out = Annul(*sale);
  ASSERT_EQ(out.result, 1) << std::hex << out.code << " " << out.text;
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  EXPECT_EQ(sale->AnnulDateTime(), 0.0);
  EXPECT_TRUE(sale->Fiscalized()) << "flags are the host's to change";
  EXPECT_EQ(sale->ForeignID(), foreignId);
  const std::vector<std::string> tape = TakeTape();
  const std::string all = Unwrapped(tape);
  EXPECT_NE(all.find("АННУЛИРОВАНИЕ"), std::string::npos) << all;
  // Goods at their final amounts (90 + 80); the 20 change is netted into the cash.
  EXPECT_TRUE(HasLine(tape, Pair("ИТОГ", "=170.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("НАЛИЧНЫМИ", "=130.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("ТИП ОПЛАТЫ 2", "=50.00"))) << all;
  EXPECT_EQ(all.find("СКИДКА"), std::string::npos) << "no discounts on an annulment";
  EXPECT_DOUBLE_EQ(sale->TenderAmount(6), 130.0);
}

TEST_F(Documents, ReturnNetsTheChangeIntoTheCashRefund) {
  auto cashIn = DemoCash(5, 600, 500.0);
  ASSERT_EQ(Print(*cashIn).result, 1);
  TakeTape();
  auto refund = DemoReturn(601);
  const Outcome out = Print(*refund);
  ASSERT_EQ(out.result, 1) << std::hex << out.code << " " << out.text;
  EXPECT_TRUE(refund->Fiscalized());
  EXPECT_EQ(refund->ForeignID(), std::to_string(FprnEmuGetDocNumber(kDevice)));
  EXPECT_DOUBLE_EQ(refund->TenderAmount(2), 80.0);
  EXPECT_DOUBLE_EQ(refund->TenderAmount(3), -20.0) << "the change tender keeps its amount";
  const std::vector<std::string> tape = TakeTape();
  const std::string all = Unwrapped(tape);
  EXPECT_NE(all.find("ВОЗВРАТ ПРОДАЖИ"), std::string::npos) << all;
  EXPECT_TRUE(HasLine(tape, Pair("ИТОГ", "=80.00"))) << all;
  EXPECT_TRUE(HasLine(tape, Pair("НАЛИЧНЫМИ", "=80.00"))) << all;
  EXPECT_EQ(CountLines(tape, "СДАЧА"), 0u);
  EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(kDevice), 420.0);
}

TEST_F(Documents, CashInAndCashOutMoveTheDrawer) {
  const struct {
    int32_t type;
    double amount;
    const char* title;
    double drawerAfter;
  } cases[] = {
      {5, 300.0, "ВНЕСЕНИЕ", 300.0},
      {4, 120.5, "ВЫПЛАТА", 179.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto d = DemoCash(c.type, 700 + c.type, c.amount);
    const Outcome out = Print(*d);
    ASSERT_EQ(out.result, 1) << std::hex << out.code << " " << out.text;
    EXPECT_TRUE(d->Fiscalized());
    EXPECT_GT(d->FiscalizeDateTime(), 40000.0);
    EXPECT_EQ(d->ForeignID(), "") << "cash records do not number the document";
    const std::vector<std::string> tape = TakeTape();
    EXPECT_EQ(CountLines(tape, c.title), 1u) << Unwrapped(tape);
    char sum[32];
    std::snprintf(sum, sizeof sum, "=%.2f", c.amount);
    EXPECT_TRUE(HasLine(tape, Pair("СУММА", sum))) << Unwrapped(tape);
    EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(kDevice), c.drawerAfter);
  }
}

// ---------------------------------------------------------- with faults

struct FaultKind {
  const char* name;
  int code;
  int yes;         // retry questions answered Yes before the first No
  bool transient;  // a step with retry gets past it
};
const FaultKind kFaultKinds[] = {
    {"busy, then ready", 0x50, 0, true},
    {"waiting for continuation, then ready", 0x58, 0, true},
    {"out of paper, retry accepted", 0x72, 1, true},
    {"out of paper, retry declined", 0x72, 0, false},
    {"shift closed, retry declined", -3807, 0, false},
};

enum class Kind { Receipt, CashOut };

class DocumentFaults : public Documents {
 protected:
  void SetUp() override {
    Documents::SetUp();
    if (HasFatalFailure()) return;
    auto cashIn = DemoCash(5, 900, 100000.0);  // enough for every refund and payout below
    ASSERT_EQ(Print(*cashIn).result, 1);
    TakeTape();
  }

  // The invariants after one run, faulted or not: no receipt left open; the
  // document is Fiscalized exactly when the printer finished it, once; a
  // finished document is never reported as failed.
  void ExpectConsistent(const Outcome& out, const Document& d, Kind kind, int numberBefore) {
    EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0) << "a receipt was left open";
    const std::vector<std::string> tape = TakeTape();
    const size_t finished = CountLines(tape, kind == Kind::Receipt ? "ИТОГ" : "ВЫПЛАТА");
    EXPECT_LE(finished, 1u) << "printed twice:\n" << Unwrapped(tape);
    EXPECT_EQ(d.Fiscalized(), finished == 1) << Unwrapped(tape);
    EXPECT_EQ(out.result == 1, d.Fiscalized()) << std::hex << out.code << " " << out.text;
    if (out.result != 1) {
      EXPECT_EQ(out.result, -2);
      EXPECT_NE(out.code, 0u);
    }
    if (kind == Kind::Receipt) {
      // A receipt printed again after an uncertain failure follows its
      // cancelled first attempt; the document names the one that closed.
      if (d.Fiscalized()) {
        EXPECT_EQ(d.ForeignID(), std::to_string(FprnEmuGetDocNumber(kDevice)));
      } else {
        EXPECT_EQ(d.ForeignID(), "");
        // Nothing printed but cancelled receipts.
        EXPECT_EQ(FprnEmuGetDocNumber(kDevice) - numberBefore, static_cast<int>(CountLines(tape, "ЧЕК ОТМЕНЕН")));
      }
    }
  }

  // Fails the first, second, ... driver command of the document in turn,
  // with each kind of fault, until a run sends fewer commands than the
  // fault's position: that run went clean and must have succeeded.
  template <typename Make>
  void EveryCommandFails(Make make, Kind kind, int commands) {
    for (const FaultKind& fault : kFaultKinds) {
      int clean = 0;
      for (int at = 1; at < 200 && !clean; ++at) {
        SCOPED_TRACE(std::string(fault.name) + ", driver command " + std::to_string(at));
        auto d = make();
        AnswerYes(fault.yes);
        FaultAtCommand(at, fault.code);
        const int numberBefore = FprnEmuGetDocNumber(kDevice);
        const Outcome out = Print(*d);
        const bool hit = CommandsSent() >= at;
        FaultAtCommand(0, 0);
        FprnEmuClearFaults();
        ExpectConsistent(out, *d, kind, numberBefore);
        if (!hit) {
          clean = at;
          EXPECT_EQ(out.result, 1) << "a run without a fault";
        } else if (fault.transient) {
          // Only a step without retry gives up on a transient fault.
          if (out.result != 1) {
            EXPECT_EQ(out.code, 0xB0003u) << out.text;
          }
        } else {
          EXPECT_EQ(out.result, -2) << "a fault nobody retried";
        }
        if (fault.code == 0x72) {
          for (const std::string& q : Questions())
            EXPECT_NE(q.find("Fiscal printer is out of paper."), std::string::npos) << q;
        }
        if (HasFailure()) return;  // one broken run tells enough
      }
      EXPECT_EQ(clean - 1, commands) << fault.name << ": driver commands of a clean run";
    }
  }
};

TEST_F(DocumentFaults, SaleWithAFaultAtEveryCommand) {
  int32_t id = 1000;
  // 18, 2, 28; client line; bread, its discount text and discount; milk;
  // two policy names with their discount and surcharge; two payments; 11.
  EveryCommandFails([&] { return DemoSale(++id); }, Kind::Receipt, 15);
}

TEST_F(DocumentFaults, ReturnWithAFaultAtEveryCommand) {
  int32_t id = 2000;
  EveryCommandFails([&] { return DemoReturn(++id); }, Kind::Receipt, 6);
}

TEST_F(DocumentFaults, CashOutWithAFaultAtEveryCommand) {
  int32_t id = 3000;
  // 2, 28, the drawer, 15.
  EveryCommandFails([&] { return DemoCash(4, ++id, 25.0); }, Kind::CashOut, 4);
}

// The printer closes the receipt but its answer is lost: the document is
// fiscalized once, whatever the user answers to the retry question.
TEST_F(DocumentFaults, LostAnswerOfTheClosingStillFiscalizesOnce) {
  const struct {
    const char* name;
    int code;
    int yes;
  } cases[] = {
      {"busy, declined", 0x50, 0},
      {"out of paper, declined", 0x72, 0},
      {"out of paper, retried once", 0x72, 1},
      {"refused, declined", -3807, 0},
      {"refused, retried twice", -3807, 2},
  };
  int32_t id = 4000;
  for (const auto& c : cases) {
    for (bool sale : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (sale ? ", sale" : ", return"));
      auto d = sale ? DemoSale(++id) : DemoReturn(++id);
      AnswerYes(c.yes);
      FprnEmuLoseAnswer("CloseCheck", 1, c.code);
      const int numberBefore = FprnEmuGetDocNumber(kDevice);
      const Outcome out = Print(*d);
      FprnEmuClearFaults();
      EXPECT_EQ(out.result, 1) << std::hex << out.code << " " << out.text;
      ExpectConsistent(out, *d, Kind::Receipt, numberBefore);
      EXPECT_EQ(FprnEmuGetDocNumber(kDevice), numberBefore + 1);
    }
  }
}

}  // namespace
}  // namespace qel::abitest
