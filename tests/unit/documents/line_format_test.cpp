/*
 * Pins the exact text and sums behind receipt lines. A sale line starts from QuantityText, which
 * is empty for quantity 1; SaleLine then appends unit and price to that text and sets it to the
 * right of the name. The other tests cover the client line, the sum of discounts linked to an
 * item, and text comparison with null arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "document_fixture.h"
#include "documents/line_format.h"
#include "qel/platform/regional.h"

namespace qel {
namespace {

using test::HostDocument;

const std::string kSht = "\xF8\xF2";  // "шт"

std::string Chars(size_t n, char c = 'a') { return std::string(n, c); }

// quantityText goes in as the bare number, and expectedQuantityText is what SaleLine leaves in the
// same string.
struct SaleLineCase {
  const char* name;
  std::string goods;
  std::string unit;
  double price;
  std::string quantityText;
  std::string expectedLine;
  std::string expectedQuantityText;
};

class SaleLineCases : public ::testing::TestWithParam<SaleLineCase> {};

TEST_P(SaleLineCases, ComposesTheGoodsLine) {
  const SaleLineCase& c = GetParam();
  // SaleLine writes to this argument, and the test parameter is const, so the call needs its own
  // copy.
  std::string quantityText = c.quantityText;
  const std::string line = SaleLine(c.goods, c.unit, c.price, quantityText);
  EXPECT_EQ(line, c.expectedLine);
  EXPECT_EQ(quantityText, c.expectedQuantityText);
  EXPECT_LE(line.size(), kSaleLineMax);
}

// Sizes count bytes: 1 for the number, 2 for the unit and 6 for "*21.50".
const std::string kQty9 = "2" + kSht + "*21.50";  // 9 bytes
const std::string kQty12 = "12345kg*1.50";

// The padding follows from name + one space + quantity text. 22 + 1 + 9 = 32 still fits, so a
// single space stays; 23 + 1 + 9 = 33 doesn't, and the line is padded to 54 (23 + 22 + 9). Nothing
// passes 150: a 136-byte name gets 5 spaces instead of more, and 140 + 1 + 9 is exactly 150. With
// a 12-byte quantity the name is what gives way, cut from 140 to 137 so that 137 + 1 + 12 = 150.
INSTANTIATE_TEST_SUITE_P(
    Lines, SaleLineCases,
    ::testing::Values(
        SaleLineCase{"QuantityOneGivesTheBareName", "Milk", kSht, 21.5, "", "Milk", ""},
        SaleLineCase{"BareNameCutTo150", Chars(200), "", 1.0, "", Chars(150), ""},
        SaleLineCase{"PriceWithTwoDecimals", Chars(4), "", 5.0, "3", Chars(4) + Chars(22, ' ') + "3*5.00", "3*5.00"},
        SaleLineCase{"LargePriceNotPadded", Chars(4), "", 1234.5, "3", Chars(4) + Chars(19, ' ') + "3*1234.50",
                     "3*1234.50"},
        SaleLineCase{"PriceAtLeastFourCharacters", Chars(4), "", 0.5, "3", Chars(4) + Chars(22, ' ') + "3*0.50",
                     "3*0.50"},
        SaleLineCase{"ShortNamePaddedTo32", Chars(4), kSht, 21.5, "2", Chars(4) + Chars(19, ' ') + kQty9, kQty9},
        SaleLineCase{"StartingTotal32KeepsOneSpace", Chars(22), kSht, 21.5, "2", Chars(22) + " " + kQty9, kQty9},
        SaleLineCase{"StartingTotal33EndsTheContinuationLine", Chars(23), kSht, 21.5, "2",
                     Chars(23) + Chars(22, ' ') + kQty9, kQty9},
        SaleLineCase{"LongNameEndsAt54", Chars(30), kSht, 21.5, "2", Chars(30) + Chars(15, ' ') + kQty9, kQty9},
        SaleLineCase{"PaddingStopsAt150", Chars(136), kSht, 21.5, "2", Chars(136) + Chars(5, ' ') + kQty9, kQty9},
        SaleLineCase{"Exactly150NotCut", Chars(140), kSht, 21.5, "2", Chars(140) + " " + kQty9, kQty9},
        SaleLineCase{"TooLongNameCutTo137", Chars(140), "kg", 1.5, "12345", Chars(137) + " " + kQty12, kQty12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaleLine, ReadsNameUnitAndPriceFromTheItem) {
  HostDocument doc;
  DocumentItem& item = doc.Add(kItemSale, 1);
  std::strcpy(item.Sale.Name, "Milk");
  std::strcpy(item.Sale.Unit, kSht.c_str());
  item.Sale.Price = 21.5;
  item.Sale.Quantity = 2.0;
  std::string quantityText = QuantityText(item);
  EXPECT_EQ(SaleLine(item, quantityText), "Milk" + Chars(19, ' ') + kQty9);

  // A name that fills its field without a zero byte stops at the field.
  std::memset(item.Sale.Name, 'n', sizeof item.Sale.Name);
  // With an empty quantity text the line is the name alone, so its length shows where reading the
  // field stopped.
  item.Sale.Quantity = 1.0;
  quantityText = QuantityText(item);
  EXPECT_EQ(SaleLine(item, quantityText), Chars(sizeof item.Sale.Name, 'n'));
}

// Numbers keep 15 significant digits, so 2/3 ends in a rounded 7. The exponent form starts where
// 15 digits can't hold the integer part (1234567890123456 has 16) and below 0.00001. The separator
// also applies to the mantissa, as in "1,5E-6".
TEST(QuantityText, FloatToStrGeneralFormat) {
  struct Case {
    double quantity;
    char separator;
    const char* expected;
  } cases[] = {
      {1.0, '.', ""},
      {2.0, '.', "2"},
      {0.5, '.', "0.5"},
      {1.25, ',', "1,25"},
      {-3.0, '.', "-3"},
      {1.0 / 3.0, '.', "0.333333333333333"},
      {2.0 / 3.0, '.', "0.666666666666667"},
      {0.1 + 0.2, '.', "0.3"},  // 15 digits hide the binary error
      {123456789012345.0, '.', "123456789012345"},
      {1234567890123456.0, '.', "1.23456789012346E15"},
      {1e20, '.', "1E20"},
      {0.00001, '.', "0.00001"},
      {0.000001, '.', "1E-6"},
      {0.0000015, ',', "1,5E-6"},
      {0.0, '.', "0"},
  };
  for (const Case& c : cases) {
    DocumentItem item{};
    item.Sale.Quantity = c.quantity;
    EXPECT_EQ(QuantityText(item, c.separator), c.expected) << c.quantity;
  }
}

TEST(QuantityText, UsesTheWorkstationsDecimalSeparator) {
  DocumentItem item{};
  item.Sale.Quantity = 2.5;
  const struct {
    platform::RegionalSettings region;
    const char* expected;
  } cases[] = {{platform::RussianRegionalSettings(), "2,5"}, {platform::EnglishRegionalSettings(), "2.5"}};
  for (const auto& c : cases) {
    // The region is passed by address, so the entry it points to has to outlive its use; the array
    // does, as it lasts for the whole test.
    platform::SetRegionalSettingsForTesting(&c.region);
    EXPECT_EQ(QuantityText(item), c.expected);
    std::string quantityText = QuantityText(item);
    std::strcpy(item.Sale.Unit, kSht.c_str());
    item.Sale.Price = 10;
    (void)SaleLine(item, quantityText);
    EXPECT_EQ(quantityText, std::string(c.expected) + kSht + "*10.00") << "the price keeps its point";
  }
  // The array is local, so the override is withdrawn before the test returns. The checks above are
  // EXPECTs, which don't leave the function, so a mismatch still gets here.
  platform::SetRegionalSettingsForTesting(nullptr);
}

// The prefix already ends in a space and each name brings its own, so two spaces follow the colon.
// Empty fields add nothing, and the nickname comes before the last name.
TEST(ClientLine, NamesInTheirOrderEachAfterOneSpace) {
  const std::string prefix = "\xCA\xEB\xE8\xE5\xED\xF2: ";  // "Клиент: "
  const std::string ivanov = "\xC8\xE2\xE0\xED\xEE\xE2";    // "Иванов"
  __QEL_CLIENT_INFO client{};
  EXPECT_EQ(ClientLine(client), prefix);

  std::strcpy(client.LastName, ivanov.c_str());
  EXPECT_EQ(ClientLine(client), prefix + " " + ivanov);

  std::strcpy(client.NickName, "VIP");
  std::strcpy(client.FirstName, "Ivan");
  std::strcpy(client.PatronymicName, "Petrovich");
  EXPECT_EQ(ClientLine(client), prefix + " VIP " + ivanov + " Ivan Petrovich");
}

TEST(LinkedDiscountSum, SumsTheItemsOwnDiscountsAndRoundsOnce) {
  HostDocument doc;
  doc.Add(kItemSale, 1);
  doc.Add(kItemSale, 2);
  doc.Add(kItemDiscount, 3, {1}).Discount.DiscountAmount = -10.004;
  doc.Add(kItemDiscount, 4, {1, 2}).Discount.DiscountAmount = 2.5;
  doc.Add(kItemDiscount, 5, {2}).Discount.DiscountAmount = -0.003;
  doc.Add(kItemDiscount, 6).Discount.DiscountAmount = -99.0;  // receipt-wide
  doc.Add(kItemTender, 7, {1}).Tender.Amount = 50.0;         // linked, but not a discount
  CDocPrintHelper copy;
  copy.Assign(doc.Data());
  const int32_t sale1 = copy.NextOfType(-1, kItemSale);
  const int32_t sale2 = copy.NextOfType(sale1, kItemSale);

  // The result can't show how often rounding ran: rounding -10.004 and 2.5 separately also gives
  // -7.5. Recording the arguments proves there was one call, with the unrounded sum -7.504.
  std::vector<double> rounded;
  auto roundCents = [&](double amount) {
    rounded.push_back(amount);
    return std::round(amount * 100.0) / 100.0;
  };
  EXPECT_DOUBLE_EQ(LinkedDiscountSum(copy, sale1, roundCents), -7.5);
  ASSERT_EQ(rounded.size(), 1u);
  EXPECT_DOUBLE_EQ(rounded[0], -10.004 + 2.5);
  EXPECT_DOUBLE_EQ(LinkedDiscountSum(copy, sale2, roundCents), 2.5);

  const int32_t tender = copy.NextOfType(-1, kItemTender);
  // Discount 3 and the others link to sales, none to item 7, so the sum for the tender is zero
  // even though the tender itself has a link.
  EXPECT_EQ(LinkedDiscountSum(copy, tender, roundCents), 0.0);
}

// The arguments aren't interchangeable: a null first text equals an empty second one, but a null
// second text doesn't equal an empty first one.
TEST(TextsEqual, ComparesWholeTexts) {
  EXPECT_TRUE(TextsEqual("abc", "abc"));
  EXPECT_TRUE(TextsEqual("", ""));
  EXPECT_FALSE(TextsEqual("abc", "abd"));
  EXPECT_FALSE(TextsEqual("abc", "ab"));
  EXPECT_FALSE(TextsEqual("ab", "abc"));
  EXPECT_FALSE(TextsEqual("abc", nullptr));
  EXPECT_FALSE(TextsEqual("", nullptr));
  EXPECT_TRUE(TextsEqual(nullptr, ""));
}

}  // namespace
}  // namespace qel
