// Return receipt: lines at their final amount, change netting, refunds.
#include <algorithm>

#include "print_fixture.h"

namespace qel::test {
namespace {

using ReturnTest = PrintTest;

// A return registers each line at its Total, so subtotal 12 with total 10 becomes Return 1000. The
// discount needs no command of its own because the 2 is already off that total.
TEST_F(ReturnTest, PrintsLinesAtTheirTotalAndNetsChange) {
  Doc doc(3);
  doc.Header().PK.DocID = 77;
  doc.Client(1, 500);  // clients and discounts are not part of a return
  doc.Sale(2, "Milk", 12, 10);
  doc.Discount(3, -2, {2});
  doc.Tender(4, kCash, 500);
  doc.Tender(5, kCard, 300);
  // A negative tender is change. It comes off the cash tender, 500 - 120 = 380, in the document as
  // well as on the printer, and the change item itself keeps -120 and is never sent.
  doc.Tender(6, kCash, -120);

  ExpectSuccess(Print(doc));

  EXPECT_EQ(Commands(), (std::vector<std::string>{"GetRegister 19", "GetStatus", "SetMode 1 30", "Return 1000 Milk",
                                                  "Payment 38000 0", "Payment 30000 1", "CloseCheck"}));
  EXPECT_EQ(doc.TenderAmounts(), (std::vector<double>{380, 300, -120}));
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_STREQ(doc.Header().ForeignID, "41");
  EXPECT_DOUBLE_EQ(doc.Header().FiscalizeDateTime, kNow);
  ASSERT_FALSE(LogMessages().empty());
  EXPECT_EQ(LogMessages().front(), "Repayment DocID: 77");
}

// In the first case 100 - 150 falls below 0, so the voucher takes the change: 200 - 150 = 50, sent
// as type 2.
TEST_F(ReturnTest, ChangeGoesToTheFirstTenderThatStaysPositive) {
  const struct {
    std::vector<double> amounts;  // host order; kCash, kCard, kVoucher, ... in turn
    std::vector<double> after;
    std::vector<std::string> payments;
  } cases[] = {
      {{100, -150, 200}, {100, -150, 50}, {"Payment 10000 0", "Payment 5000 2"}},
      {{100, -150}, {100, -150}, {"Payment 10000 0"}},  // no partner: nothing changes
      {{50, -50, 80}, {50, -50, 30}, {"Payment 5000 0", "Payment 3000 2"}},  // 50 - 50 is not above 0
      {{10, 20, 30, 40, 50, 60},
       {10, 20, 30, 40, 50, 60},
       {"Payment 1000 0", "Payment 2000 1", "Payment 3000 2", "Payment 4000 3", "Payment 5000 0", "Payment 6000 1"}},
  };
  // Tenders take these ids in turn, so index 4 is kCash again with payment type 0. The case with
  // six tenders shows that a return is not held to the four a sale accepts.
  const int32_t tenderIds[] = {kCash, kCard, kVoucher, kBonus};
  for (const auto& c : cases) {
    driver.ClearCalls();
    Doc doc(3);
    doc.Sale(1, "Milk", 10);
    for (size_t i = 0; i < c.amounts.size(); ++i)
      doc.Tender(static_cast<int32_t>(10 + i), tenderIds[i % 4], c.amounts[i]);
    ExpectSuccess(Print(doc));
    EXPECT_EQ(doc.TenderAmounts(), c.after);
    std::vector<std::string> payments;
    for (const std::string& command : Printed())
      if (command.rfind("Payment", 0) == 0) payments.push_back(command);
    EXPECT_EQ(payments, c.payments);
  }
}

// Change is given in cash: a cash tender (payment type 0) that can absorb it
// takes it before a card listed earlier; without one the first tender that
// stays above 0 does.
TEST_F(ReturnTest, ChangeGoesToACashTenderFirst) {
  const struct {
    const char* name;
    // The card of 5 could absorb 4.5 and is listed first, yet the cash goes from 20 to 15.5. In
    // the second case cash of 2 cannot cover 10, so the card drops to 90.
    std::vector<std::pair<int32_t, double>> tenders;  // host order
    std::vector<double> after;
  } cases[] = {
      {"card before cash", {{kCard, 5}, {kCash, 20}, {kCash, -4.5}}, {5, 15.5, -4.5}},
      {"the cash cannot absorb it", {{kCard, 100}, {kCash, 2}, {kCash, -10}}, {90, 2, -10}},
      {"no cash at all", {{kVoucher, 30}, {kCard, 50}, {kCash, -10}}, {20, 50, -10}},
      {"the second cash tender", {{kCard, 50}, {kCash, 3}, {kCash, 40}, {kCash, -10}}, {50, 3, 30, -10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(3);
    doc.Sale(1, "Milk", 10);
    int32_t id = 10;
    for (const auto& [tender, amount] : c.tenders) doc.Tender(id++, tender, amount);
    ExpectSuccess(Print(doc));
    EXPECT_EQ(doc.TenderAmounts(), c.after);
  }
}

// A return checks its tenders before any driver call, whereas a sale refuses the same tender only
// after reading register 19.
TEST_F(ReturnTest, AnUnmappedTenderIsRefusedBeforeThePrinterIsTouched) {
  Doc doc(3);
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kUnmapped, 10);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, 0xB0001, kClassBoundary);
  EXPECT_STREQ(request.Error.Text, "Tender not mapped: 7.");
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_EQ(doc.Header().Fiscalized, 0);
}

TEST_F(ReturnTest, AFailureCancelsTheReceiptAndKeepsTheNetting) {
  FailMethod("Payment", {5});
  Doc doc(3);
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kCash, 30);
  doc.Tender(3, kCash, -20);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, 0xB0023, kClassBoundary);
  EXPECT_TRUE(Called("CancelCheck"));
  EXPECT_TRUE(CancelMessageShown());
  // Netting is done before payments are sent, so 30 - 20 = 10 stays in the document although the
  // receipt was cancelled.
  EXPECT_EQ(doc.TenderAmounts(), (std::vector<double>{10, -20}));
  EXPECT_EQ(doc.Header().Fiscalized, 0);
}

// GetStatus goes out before SetMode and the first line, yet its failure already leads to
// CancelCheck.
TEST_F(ReturnTest, AStatusFailureIsInsideTheReceipt) {
  FailMethod("GetStatus", {5});
  Doc doc(3);
  doc.Sale(1, "Milk", 10);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, 0xB0003, kClassBoundary);
  EXPECT_TRUE(CancelMessageShown());
  EXPECT_TRUE(Called("CancelCheck"));
}

TEST_F(ReturnTest, AClosingThatHappenedIsNotCancelled) {
  FailMethod("CloseCheck", {0x4E});
  // The number moves from 41 to 42 during CloseCheck, which shows that the receipt closed despite
  // the failing result. ForeignID keeps 41, the number from before the closing.
  OnMethod("CloseCheck", [this] { driver.SetLong("get_DocNumber", 42); });
  Doc doc(3);
  doc.Sale(1, "Milk", 10);
  ExpectSuccess(Print(doc));
  EXPECT_FALSE(Called("CancelCheck"));
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_STREQ(doc.Header().ForeignID, "41");
}

}  // namespace
}  // namespace qel::test
