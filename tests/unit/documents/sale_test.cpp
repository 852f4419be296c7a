// Sale receipt: validation, the driver commands of a receipt, discounts,
// limits, failures and the closing that may have happened after all.
#include <algorithm>
#include <cctype>

#include "print_fixture.h"

namespace qel::test {
namespace {

// Adds one known client and one known policy to the print fixture. Tests use ids 500 and 77 when
// the lookup must succeed and 999 when it must fail.
class SaleTest : public PrintTest {
 protected:
  SaleTest() {
    clients[500] = ClientRecord("Иванов");
    policies[77] = "Праздник";
  }
  // Looks for an exact match in the full list of driver calls. Property writes such as
  // put_Quantity(1) do not show up in Commands(), so they have to be checked here.
  bool RawCall(const std::string& call) const {
    const std::vector<std::string> calls = driver.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(SaleTest, PrintsAWholeReceiptInPrintOrder) {
  Doc doc(1);
  doc.Client(30, 500);
  doc.Sale(1, "Milk", 12.5);
  DocumentItem& bread = doc.Sale(2, "Bread", 43);
  // 2 * 21.5 gives the 43 of the line. The printer still gets quantity 1 and the whole 4300; the
  // real quantity, unit and price are only text at the end of the name.
  bread.Sale.Quantity = 2;
  bread.Sale.Price = 21.5;
  SetFixedText(bread.Sale.Unit, Cp("шт"));
  doc.Discount(3, -4.3, {2});
  // Item 30 is the client, so this discount prints under the client caption, after all lines and
  // with a final 0.
  doc.Discount(4, -1, {30});
  // With no links the discount belongs to the whole receipt and prints under the name of policy
  // 77.
  doc.Discount(5, -2, {}, 77);
  doc.Tender(6, kCash, 50);
  doc.Tender(7, kCard, 20);
  doc.Tender(8, kCash, -5);  // change is not sent

  const PerformRequest request = Print(doc);

  ExpectSuccess(request);
  // Bread, 18 spaces and the nine characters of the quantity text fill exactly 32 characters. A
  // change in the padding or in the price format breaks this string.
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "GetRegister 19",
                            "GetStatus",
                            "SetMode 1 30",
                            "PrintString Клиент:  Иванов",
                            "Registration 1250 Milk",
                            "Registration 4300 Bread" + std::string(18, ' ') + "2шт*21.50",
                            "PrintString Скидка: 10.00%",
                            "SummDiscount 430 1",
                            "PrintString Скидка клиенту",
                            "SummDiscount 100 0",
                            "PrintString Праздник",
                            "SummDiscount 200 0",
                            "Payment 5000 0",
                            "Payment 2000 1",
                            "CloseCheck",
                        }));
  // Every position with quantity 1 in the operator's department.
  EXPECT_TRUE(RawCall("put_Quantity(1)"));
  EXPECT_TRUE(RawCall("put_Department(2)"));
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_STREQ(doc.Header().ForeignID, "41");
  EXPECT_DOUBLE_EQ(doc.Header().FiscalizeDateTime, kNow);
  EXPECT_TRUE(host.Dialogs().empty());
}

// The same 12.5 is sent as 1250 for point position 0, multiplied by 100, as 125000 for position 1,
// multiplied by 10000, and unscaled for position 2. Lines and payments must use the same factor.
TEST_F(SaleTest, PricesAreScaledByThePrintersDecimalPoint) {
  const struct {
    LONG point;
    const char* line;
    const char* payment;
  } cases[] = {{0, "Registration 1250 Milk", "Payment 1250 3"},
               {1, "Registration 125000 Milk", "Payment 125000 3"},
               {2, "Registration 12.5 Milk", "Payment 12.5 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    driver.ClearCalls();
    PointPosition(c.point);
    Doc doc(1);
    doc.Sale(1, "Milk", 12.5, 11);  // the sale registers Subtotal, not Total
    doc.Tender(2, kBonus, 12.5);
    ExpectSuccess(Print(doc));
    EXPECT_EQ(Printed(), (std::vector<std::string>{c.line, c.payment, "CloseCheck"}));
  }
}

// Each document is checked as a whole before the receipt starts. Only the read of register 19
// comes earlier, so there is nothing to cancel and no CancelCheck is expected.
TEST_F(SaleTest, RefusalsComeBeforeAnythingIsPrinted) {
  const struct {
    const char* name;
    std::function<void(Doc&)> build;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"more than 1000 sale and discount items",
       [](Doc& d) {
         // One item above the limit of 1000; this refusal carries a code but no text.
         for (int i = 1; i <= 1001; ++i) d.Sale(i, "x", 1);
       },
       0x1A6113, ""},
      {"a text line",
       [](Doc& d) {
         d.Sale(1, "Milk", 10);
         d.Item(kItemText, 2);
       },
       0xB0007, "ItemType: 1 Accceptable Item Types: 2, 3, 4, 5"},
      {"five paying tenders",
       [](Doc& d) {
         d.Sale(1, "Milk", 10);
         // Five payments of 2 add up to the 10 of the sale, so only their number is at odds with
         // the rules.
         for (int i = 0; i < 5; ++i) d.Tender(10 + i, kCash, 2);
       },
       0xB000A, "Number of tender items: 5."},
      {"a tender that no payment mean lists",
       [](Doc& d) {
         d.Sale(1, "Milk", 10);
         d.Tender(2, kCash, 5);
         // The unmapped tender comes after a good one. No Payment may be sent for the first before
         // the second has been checked.
         d.Tender(3, kUnmapped, 5);
       },
       0xB0001, "Tender not mapped: 7."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearCalls();
    Doc doc(1);
    c.build(doc);
    const PerformRequest request = Print(doc);
    ExpectFailure(request, c.code, kClassBoundary);
    EXPECT_STREQ(request.Error.Text, c.text);
    EXPECT_EQ(Commands(), std::vector<std::string>{"GetRegister 19"});
    EXPECT_EQ(doc.Header().Fiscalized, 0);
  }
  EXPECT_TRUE(host.Dialogs().empty());
}

// Change counts neither towards the limit of four tenders nor in the mapping check. The amounts
// balance: 4 * 11 - 4 = 40.
TEST_F(SaleTest, FourPayingTendersAndChangePrint) {
  Doc doc(1);
  doc.Sale(1, "Milk", 40);
  for (int i = 0; i < 4; ++i) doc.Tender(10 + i, kCash, 11);
  doc.Tender(20, kUnmapped, -4);  // change is never paid, mapped or not
  ExpectSuccess(Print(doc));
  const std::vector<std::string> printed = Printed();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), "Payment 1100 0"), 4);
}

TEST_F(SaleTest, OwnDiscountsAndSurchargesFollowTheirLine) {
  const struct {
    // The percent is the size of the amount against the subtotal, 10 / 200 = 5.00%, and the sign
    // picks SummDiscount or SummCharge. A linked amount of 0 prints nothing at all.
    double subtotal, amount;
    std::vector<std::string> expected;
  } cases[] = {
      {200, -10, {"Registration 20000 Milk", "PrintString Скидка: 5.00%", "SummDiscount 1000 1"}},
      {200, 10, {"Registration 20000 Milk", "PrintString Наценка: 5.00%", "SummCharge 1000 1"}},
      // A line of 0 with a discount: the percent is 0, not a division by zero.
      {0, -10, {"Registration 0 Milk", "PrintString Скидка: 0.00%", "SummDiscount 1000 1"}},
      {200, 0, {"Registration 20000 Milk"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtotal << " " << c.amount);
    driver.ClearCalls();
    Doc doc(1);
    doc.Sale(1, "Milk", c.subtotal);
    doc.Discount(2, c.amount, {1});
    ExpectSuccess(Print(doc));
    std::vector<std::string> expected = c.expected;
    expected.push_back("CloseCheck");
    EXPECT_EQ(Printed(), expected);
  }
}

// Lines of one receipt with the same, then another kind, then another percent.
TEST_F(SaleTest, EachLineGetsTheCaptionOfItsOwnDiscount) {
  Doc doc(1);
  doc.Sale(1, "Milk", 200);
  doc.Discount(2, -10, {1});
  doc.Sale(3, "Milk", 200);
  doc.Discount(4, -10, {3});
  doc.Sale(5, "Milk", 200);
  doc.Discount(6, 10, {5});
  doc.Sale(7, "Milk", 100);
  doc.Discount(8, -10, {7});
  ExpectSuccess(Print(doc));
  EXPECT_EQ(Printed(),
            (std::vector<std::string>{"Registration 20000 Milk", "PrintString Скидка: 5.00%", "SummDiscount 1000 1",
                                      "Registration 20000 Milk", "PrintString Скидка: 5.00%", "SummDiscount 1000 1",
                                      "Registration 20000 Milk", "PrintString Наценка: 5.00%", "SummCharge 1000 1",
                                      "Registration 10000 Milk", "PrintString Скидка: 10.00%", "SummDiscount 1000 1",
                                      "CloseCheck"}));
}

TEST_F(SaleTest, LinkedDiscountsAreSummedAndRounded) {
  Doc doc(1);
  doc.Sale(1, "Milk", 100);
  doc.Discount(2, -3.333, {1});
  doc.Discount(3, 1.111, {1});
  ExpectSuccess(Print(doc));
  EXPECT_EQ(Printed(), (std::vector<std::string>{"Registration 10000 Milk", "PrintString Скидка: 2.22%",
                                                 "SummDiscount 222 1", "CloseCheck"}));
}

TEST_F(SaleTest, ReceiptWideDiscountsPrintThePolicyName) {
  const struct {
    // Unlike a discount linked to a line, a receipt-wide amount of 0 is still printed, and it
    // counts as a surcharge.
    double amount;
    const char* command;
  } cases[] = {{-5, "SummDiscount 500 0"}, {5, "SummCharge 500 0"}, {0, "SummCharge 0 0"}};
  for (const auto& c : cases) {
    driver.ClearCalls();
    Doc doc(1);
    doc.Sale(1, "Milk", 10);
    doc.Discount(2, c.amount, {}, 77);
    ExpectSuccess(Print(doc));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Registration 1000 Milk", "PrintString Праздник", c.command,
                                                   "CloseCheck"}));
  }
}

// The lookup happens while the receipt is being printed and not in the checks before it, so a
// failed one has to cancel the receipt.
TEST_F(SaleTest, AClientOrPolicyTheHostCannotGiveFailsWithCode1) {
  const struct {
    const char* name;
    std::function<void(Doc&)> build;
  } cases[] = {
      {"client", [](Doc& d) { d.Client(1, 999); }},
      {"policy", [](Doc& d) { d.Discount(1, -1, {}, 999); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearCalls();
    Doc doc(1);
    c.build(doc);
    doc.Sale(2, "Milk", 10);
    const PerformRequest request = Print(doc);
    ExpectFailure(request, err::kFailed, kClassBoundary);
    EXPECT_TRUE(Called("CancelCheck"));
  }
}

TEST_F(SaleTest, AFailureInsideTheReceiptCancelsIt) {
  FailMethod("Payment", {5});
  Doc doc(1);
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kCash, 10);
  const PerformRequest request = Print(doc);

  ExpectFailure(request, 0xB0023, kClassBoundary);
  EXPECT_NE(std::string(request.Error.Text).find("Method name: ocPayment ResultCode: 5"), std::string::npos)
      << request.Error.Text;
  // The failed Payment is in the list because it did reach the driver. CancelCheck follows it and
  // CloseCheck is never sent.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"Registration 1000 Milk", "Payment 1000 0", "CancelCheck"}));
  const std::vector<SeenDialog> dialogs = host.Dialogs();
  // Two dialogs are expected: the retry question first, then the message about the cancelled
  // receipt.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].buttons, 12);  // the retry question, declined
  EXPECT_NE(dialogs[0].text.find("Failed to print discount/surcharge item."), std::string::npos);
  EXPECT_TRUE(CancelMessageShown());
  EXPECT_EQ(doc.Header().Fiscalized, 0);
  EXPECT_STREQ(doc.Header().ForeignID, "");
}

// When the line fails and the cancel fails too, the caller gets the code and text of the cancel,
// not those of the Registration that started it.
TEST_F(SaleTest, AFailedCancelReplacesTheCode) {
  FailMethod("Registration", {5});
  FailMethod("CancelCheck", {6});
  Doc doc(1);
  doc.Sale(1, "Milk", 10);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, 0xB0021, kClassBoundary);
  EXPECT_NE(std::string(request.Error.Text).find("ocCancelCheck"), std::string::npos);
}

// A failed line may have been registered all the same (its answer lost):
// sent again it could be on the receipt twice. Retried, or busy, the receipt
// is cancelled and printed again from its first line under its new number.
TEST_F(SaleTest, ARetriedStepPrintsTheReceiptAgainFromItsFirstLine) {
  const struct {
    const char* method;
    const char* operation;
    LONG code;
    // The list is empty for 0x50 because a busy printer restarts the receipt without asking. The
    // other two codes bring up the retry question, which needs a yes.
    std::vector<int32_t> answers;
  } cases[] = {
      {"Registration", "ocSale", 5, {kAnswerYes}},
      {"SummDiscount", "ocDiscount", 0x50, {}},
      {"Payment", "ocPayment", 0x72, {kAnswerYes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    driver.ClearCalls();
    FailMethod(c.method, {c.code});
    // Cancelling moves the document number from 41 to 42. The second pass must read register 19
    // again, or ForeignID would name the cancelled receipt.
    OnMethod("CancelCheck", [this] { driver.SetLong("get_DocNumber", 42); });
    for (int32_t answer : c.answers) host.QueueAnswers({answer});
    Doc doc(1);
    doc.Sale(1, "Milk", 10);
    doc.Discount(2, -1, {1});
    doc.Tender(3, kCash, 9);
    ExpectSuccess(Print(doc));
    const std::vector<std::string> receipt = {"GetStatus",           "SetMode 1 30",       "Registration 1000 Milk",
                                              "PrintString Скидка: 10.00%", "SummDiscount 100 1", "Payment 900 0"};
    std::vector<std::string> expected = {"GetRegister 19"};
    // Finds the step that fails by the method name at the start of its command, so one list serves
    // all three cases.
    const auto failed = std::find_if(receipt.begin(), receipt.end(),
                                     [&](const std::string& command) { return command.rfind(c.method, 0) == 0; });
    // The end of the range is failed + 1 because the failing command was sent as well. For
    // Registration the first pass is GetStatus, SetMode and the line itself.
    expected.insert(expected.end(), receipt.begin(), failed + 1);
    expected.insert(expected.end(), {"CancelCheck", "GetRegister 19"});
    expected.insert(expected.end(), receipt.begin(), receipt.end());
    expected.push_back("CloseCheck");
    EXPECT_EQ(Commands(), expected);
    EXPECT_STREQ(doc.Header().ForeignID, "42") << "the number of the receipt that closed";
    EXPECT_FALSE(CancelMessageShown());
    EXPECT_TRUE(Logged(std::string(c.operation) + " answered"));
    // Puts the number back to 41, so that the next case starts as this one did and its 42 again
    // means a new receipt.
    driver.SetLong("get_DocNumber", 41);
  }
}

// The closing fails or its answer is lost: the printer is asked whether the
// receipt closed before anything is cancelled.
struct ClosingCase {
  const char* name;
  bool answerLost;   // the driver call failed and the command was given up
  LONG numberAfter;  // document number after the closing
  LONG checkState;   // receipt state after the closing
  // The expected verdict. It is true only in the rows where the number has moved on from 41 and no
  // receipt is open; either sign alone is not enough, as the fourth row shows with 42 and state 1.
  bool closed;
};
const ClosingCase kClosingCases[] = {
    {"closed although the driver reported a failure", false, 42, 0, true},
    {"closed but the answer was lost", true, 42, 0, true},
    {"not closed: the number did not move", false, 41, 0, false},
    {"not closed: a receipt is still open", false, 42, 1, false},
    {"answer lost and not closed", true, 41, 1, false},
};

class SaleClosingTest : public SaleTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(SaleClosingTest, AFailedClosingIsCheckedWithThePrinter) {
  const ClosingCase& c = GetParam();
  if (c.answerLost) {
    // Here the driver call itself fails, so there is no result code to judge. The queued Yes gives
    // the command up, and the printer is then asked in the same way as after a failing result.
    driver.FailCall("CloseCheck", E_FAIL);
    questions.Queue({platform::QuestionAnswer::Yes});  // give the command up
  } else {
    FailMethod("CloseCheck", {0x4E});
  }
  // The new state appears only when CloseCheck runs. Reads made earlier in the receipt still see
  // the old number, which is what the later read is compared with.
  OnMethod("CloseCheck", [&] {
    driver.SetLong("get_DocNumber", c.numberAfter);
    driver.SetLong("get_CheckState", c.checkState);
  });
  Doc doc(1);
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kCash, 10);
  const PerformRequest request = Print(doc);

  const std::vector<std::string> commands = Commands();
  const auto close = std::find(commands.begin(), commands.end(), "CloseCheck");
  // Has to stop the test when CloseCheck is missing, since close + 1 below would step past the end
  // of the vector.
  ASSERT_NE(close, commands.end());
  const std::vector<std::string> after(close + 1, commands.end());
  if (c.closed) {
    ExpectSuccess(request);
    // These two commands are the question to the printer: register 19 for the number and GetStatus
    // for the receipt state. No cancel may follow once they show a closed receipt.
    EXPECT_EQ(after, (std::vector<std::string>{"GetRegister 19", "GetStatus"}));
    EXPECT_EQ(doc.Header().Fiscalized, 1);
    // The register already says 42, but the receipt that closed was printed under 41.
    EXPECT_STREQ(doc.Header().ForeignID, "41");
    EXPECT_FALSE(CancelMessageShown());
    EXPECT_TRUE(Logged("ocCloseReceipt took effect although it answered"));
  } else {
    ExpectFailure(request, 0xB001A, kClassBoundary);
    // CancelCheck comes last, only after both answers have shown that the receipt did not close.
    EXPECT_EQ(after, (std::vector<std::string>{"GetRegister 19", "GetStatus", "CancelCheck"}));
    EXPECT_EQ(doc.Header().Fiscalized, 0);
    EXPECT_TRUE(CancelMessageShown());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaleClosingTest, testing::ValuesIn(kClosingCases),
                         [](const testing::TestParamInfo<ClosingCase>& info) {
                           std::string name;
                           // Test names may not contain spaces or punctuation, so only letters and
                           // digits are kept. Two case names that differ only in punctuation would
                           // collide.
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace qel::test
