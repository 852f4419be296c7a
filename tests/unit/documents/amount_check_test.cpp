// Amounts the printer could not register as the host meant them are refused
// before anything is printed: numbers that are none (NaN, infinite), cash
// records below zero, and goods lines beyond the printer's 999 999.99.
#include <limits>

#include "print_fixture.h"

namespace qel::test {
namespace {

// NaN compares false with every number, so a plain "above the limit" test would let it through;
// that is why it is tried separately from the infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The values double as indexes into the test's array of document types, Sale at 0 up to CashOut at
// 4, so both orders must change together.
enum class Routine { Sale, Return, Annulment, CashIn, CashOut };

// One document that must be refused, with the exact error it must give.
struct RefusalCase {
  const char* name;
  Routine routine;
  // Fills a new document. Everything but one amount is acceptable, so the error can only come from
  // that amount.
  std::function<void(Doc&)> build;
  uint32_t code;
  // Compared in full with the text in the result block and looked for in the log as well.
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// What each routine sends before its checks.
std::vector<std::string> CommandsBeforeTheChecks(Routine routine) {
  switch (routine) {
    case Routine::Sale:
      return {"GetRegister 19"};
    case Routine::CashIn:
    case Routine::CashOut:
      return {"GetStatus", "SetMode 1 30"};
    default:
      // Return and annulment check their amounts before sending the printer anything.
      return {};
  }
}

// Shared by sale, return and annulment, so each case using it has to give the oversized line the
// number 2, whatever its position in the document.
const char* const kLimitText = "Sale item 2: amount 1000000.00 is above the printer's limit of 999999.99.";

const RefusalCase kRefusals[] = {
    {"sale: quantity NaN", Routine::Sale, [](Doc& d) { d.Sale(2, "Milk", 10).Sale.Quantity = kNaN; }, 0xB0041,
     "Item 2: Quantity NaN is not a valid amount."},
    {"sale: price infinite", Routine::Sale, [](Doc& d) { d.Sale(2, "Milk", 10).Sale.Price = kInf; }, 0xB0041,
     "Item 2: Price Infinity is not a valid amount."},
    {"sale: subtotal NaN", Routine::Sale, [](Doc& d) { d.Sale(2, "Milk", 10).Sale.Subtotal = kNaN; }, 0xB0041,
     "Item 2: Subtotal NaN is not a valid amount."},
    {"sale: total below minus infinity", Routine::Sale, [](Doc& d) { d.Sale(2, "Milk", 10, -kInf); }, 0xB0041,
     "Item 2: Total -Infinity is not a valid amount."},
    {"sale: discount NaN", Routine::Sale,
     [](Doc& d) {
       d.Sale(1, "Milk", 10);
       d.Discount(2, kNaN, {1});
     },
     0xB0041, "Item 2: DiscountAmount NaN is not a valid amount."},
    {"sale: tender infinite", Routine::Sale,
     [](Doc& d) {
       d.Sale(1, "Milk", 10);
       d.Tender(2, kCash, kInf);
     },
     0xB0041, "Item 2: Amount Infinity is not a valid amount."},
    {"sale: a line of 1 000 000.00", Routine::Sale,
     [](Doc& d) {
       d.Sale(1, "Milk", 10);
       d.Sale(2, "Car", 1000000.00);
       d.Discount(3, -100, {2});
     },
     0xB0040, kLimitText},
    {"return: total NaN", Routine::Return, [](Doc& d) { d.Sale(2, "Milk", 10, kNaN); }, 0xB0041,
     "Item 2: Total NaN is not a valid amount."},
    {"return: change NaN", Routine::Return,
     [](Doc& d) {
       d.Sale(1, "Milk", 10);
       d.Tender(2, kCash, kNaN);
     },
     0xB0041, "Item 2: Amount NaN is not a valid amount."},
    {"return: a line of 1 000 000.00 at its total", Routine::Return,
     [](Doc& d) {
       d.Sale(1, "Milk", 10);
       // The subtotal is 1 and only the total is too large, which shows that a return is checked
       // by its total.
       d.Sale(2, "Car", 1, 1000000.00);
     },
     0xB0040, kLimitText},
    {"annulment: price NaN", Routine::Annulment, [](Doc& d) { d.Sale(2, "Milk", 10).Sale.Price = kNaN; }, 0xB0041,
     "Item 2: Price NaN is not a valid amount."},
    {"annulment: a line of 1 000 000.00 at its total", Routine::Annulment,
     [](Doc& d) { d.Sale(2, "Car", 1, 1000000.00); }, 0xB0040, kLimitText},
    {"cash in: NaN", Routine::CashIn, [](Doc& d) { d.Tender(2, kCash, kNaN); }, 0xB0041,
     "Item 2: Amount NaN is not a valid amount."},
    {"cash in: below zero", Routine::CashIn,
     [](Doc& d) {
       d.Tender(1, kCash, 100);
       // The record of 100 before it is valid, yet no cash command is expected: the whole document
       // is checked before the first record is made.
       d.Tender(2, kCash, -5);
     },
     0xB0041, "Item 2: Amount -5.00 is not a valid amount."},
    {"cash out: infinite", Routine::CashOut, [](Doc& d) { d.Tender(2, kCash, kInf); }, 0xB0041,
     "Item 2: Amount Infinity is not a valid amount."},
};

class AmountCheckTest : public PrintTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(AmountCheckTest, RefusedBeforeAnythingIsPrinted) {
  const RefusalCase& c = GetParam();
  // Indexed by Routine: a cash-in is type 5 and a cash-out type 4, while an annulment works on a
  // type 1 document.
  const int32_t types[] = {1, 3, 1, 5, 4};
  Doc doc(types[static_cast<int>(c.routine)]);
  // An annulment of a document not marked as printed is refused for that reason, before its
  // amounts matter.
  if (c.routine == Routine::Annulment) doc.Header().Fiscalized = 1;
  c.build(doc);
  const PerformRequest request = c.routine == Routine::Annulment ? Annul(doc) : Print(doc);

  ExpectFailure(request, c.code, kClassBoundary);
  EXPECT_STREQ(request.Error.Text, c.text);
  EXPECT_TRUE(Logged(c.text));
  EXPECT_EQ(Commands(), CommandsBeforeTheChecks(c.routine));
  // A refusal leaves the mark as it was: 1 for the annulled document, 0 for the others.
  EXPECT_EQ(doc.Header().Fiscalized, c.routine == Routine::Annulment ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmountCheckTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique, so two cases must differ in more than
                           // spaces and punctuation: "cash in: NaN" becomes "cashinNaN".
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The limit is the registered amount in money, 999 999.99 included, whatever
// the printer's decimal point: the sale registers Subtotal, the return and
// the annulment Total.
TEST_F(PrintTest, TheLineLimitIsTheSameForEveryReceipt) {
  const struct {
    const char* name;
    int32_t type;
    bool annul;
    double subtotal, total;
    // At 2 the amount is sent in money, at 0 in hundredths, so 999999.99 goes out as 99999999.
    LONG point;
    // Amounts appear with six significant digits: 999999.99 reads 1e+06 and 99999999 reads 1e+08.
    const char* line;
  } cases[] = {
      {"sale at the limit", 1, false, 999999.99, 5, 2, "Registration 1e+06 Tea"},
      {"sale with a total beyond it", 1, false, 10, 2000000, 2, "Registration 10 Tea"},
      {"return at the limit, kopecks", 3, false, 5, 999999.99, 0, "Return 1e+08 Tea"},
      {"annulment at the limit", 3, true, 5, 999999.99, 2, "Annulate 1e+06 Tea"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearCalls();
    PointPosition(c.point);
    // An annulment starts from a type 1 document already marked as printed, so the type in its row
    // is not used.
    Doc doc(c.annul ? 1 : c.type);
    if (c.annul) doc.Header().Fiscalized = 1;
    doc.Sale(1, "Tea", c.subtotal, c.total);
    ExpectSuccess(c.annul ? Annul(doc) : Print(doc));
    EXPECT_TRUE(Called(c.line)) << testing::PrintToString(Printed());
  }
}

}  // namespace
}  // namespace qel::test
