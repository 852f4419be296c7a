// The line-pattern language: fields, FORMAT, dates, wrapping, the fields of
// each pattern kind and the automatic sale line.
#include "templates/pattern.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "documents/document_fixture.h"
#include "framework/errors.h"
#include "qel/platform/text.h"
#include "templates/pattern_fields.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// Checks the pattern language from the bottom up: single FORMATs, substitution of fields between
// tildes, wrapping into lines, then the field sets for documents, clients, goods, discounts and
// tenders. RenderPattern yields wrapped lines, while SubstituteFields yields the text before
// wrapping, which suits the tests of field values. The record structures hold code page 1251 bytes
// and the expected texts here are UTF-8, so Cyrillic input passes through Cp on its way in and
// results through Utf on their way out.
std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }
std::string Utf(const std::string& cp1251) { return platform::Cp1251ToUtf8(cp1251); }

// Starts from an empty list, so the result holds this pattern's lines alone. A caller that checks
// a long field passes a larger width to keep wrapping out of the result.
Lines Render(std::string_view pattern, const PatternFields& fields, size_t width = kTemplateLineWidth) {
  Lines lines;
  RenderPattern(pattern, fields, width, lines);
  return lines;
}

// A number TOTAL of -123.5 and a text NAME "Milk".
class TwoFields final : public PatternFields {
 public:
  // Appends nothing for a name it does not know; the PRICE case depends on that to get "ab" from
  // the text on both sides of the field.
  void AppendField(std::string_view name, std::string_view format, std::string& out) const override {
    if (name == "TOTAL") AppendFormattedNumber(format, 123.5, out);
    if (name == "NAME") AppendFormattedText(format, "Milk", out);
  }
};

// A field reads as tilde, name, tilde, FORMAT, tilde. In "a~~b" the second tilde already belongs
// to the name, so the name is "~b", no FORMAT follows, and only "a" is left.
TEST(Pattern, FieldsAndFormats) {
  const struct {
    const char* pattern;
    Lines lines;
  } cases[] = {
      {"T:~TOTAL~%10.2f~", {"T:    123.50"}},
      {"[~TOTAL~%-8.1f~]", {"[123.5   ]"}},
      {"~TOTAL~%+.0e~", {"+1e+02"}},
      {"~TOTAL~%lf~", {"123.500000"}},
      {"~NAME~%s~ ~NAME~[%-6s]~ ~NAME~%5s~ ~NAME~%.2s~", {"Milk [Milk  ]  Milk Mi"}},
      // An empty FORMAT prints nothing, closed by two tildes or by the end.
      {"~TOTAL~~", {}},
      {"a~TOTAL~", {"a"}},
      {"a~TOTAL", {"a"}},
      // Text after NAME and its tilde is FORMAT up to the next tilde.
      {"~TOTAL~ x", {" x"}},
      {"~TOTAL~%.1f%% off~!", {"123.5% off!"}},
      {"~TOTAL~100%%~", {"100%"}},
      // A name the kind does not have prints nothing; a tilde right after the
      // opening one belongs to the name.
      {"a~PRICE~%s~b", {"ab"}},
      {"a~~b", {"a"}},
      {"~~TOTAL~%f~x", {"x"}},
      // A FORMAT the module does not apply prints itself, the value unread.
      {"~TOTAL~%d~", {"%d"}},
      {"~TOTAL~%s~", {"%s"}},
      {"~NAME~%f~", {"%f"}},
      {"~NAME~%n~", {"%n"}},
      {"~TOTAL~%*f~", {"%*f"}},
      {"~TOTAL~%.*f~", {"%.*f"}},
      {"~TOTAL~%f%f~", {"%f%f"}},
      {"~TOTAL~%Lf~", {"%Lf"}},
      {"~TOTAL~%256f~", {"%256f"}},
      {"~TOTAL~%.999999999999f~", {"%.999999999999f"}},
      {"~TOTAL~%~", {"%"}},
      {"~NAME~%05s~", {"%05s"}},
      {"~NAME~%ls~", {"%ls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Render(c.pattern, TwoFields()), c.lines);
  }
  // The largest width and precision are applied in full.
  EXPECT_EQ(Render("~NAME~%255s~", TwoFields(), 1000).at(0).size(), 255u);
  // The value 123.5 gives "123." and 255 decimals, 259 characters in all, which still fits the
  // width of 1000 on one line.
  EXPECT_EQ(Render("~TOTAL~%.255f~", TwoFields(), 1000).at(0).size(), 4u + 255u);
}

// A FORMAT the module accepts prints what printf prints for it.
TEST(Pattern, AcceptedNumberFormatsPrintAsPrintfDoes) {
  // The list mixes flags, widths, precisions and text around the conversion. Its limits are 255
  // for width and precision, the largest the module applies.
  const char* formats[] = {"%f", "%.2f", "%10.2f", "%-10.2f", "%.0f",   "%012.3f", "%+.1f",  "% .2f", "%#.0f",
                           "%e", "%.3E", "%g",     "%-12G",   "%.255f", "%255.1f", "x%.2fy", "%lf"};
  // Chosen for rounding and range: 0.125 is an exact tie at two decimals, 1.005 and 2.675 have no
  // exact binary form, 5e-324 is the smallest positive double, and negative zero must keep its
  // sign.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.005,
                                0.015,
                                0.125,
                                1.005,
                                2.675,
                                123.5,
                                -123.5,
                                999999.995,
                                1e-300,
                                5e-324,
                                1e15,
                                1e300,
                                -1e308,
                                0.1 + 0.2,
                                9007199254740993.0,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // A fixed seed makes each run test the same values, so a failure can be repeated.
  std::mt19937_64 random(17);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t bits = random();
    double value;
    // Reading random bits as a double reaches the whole range of exponents, and now and then a NaN
    // or an infinity, which evenly drawn numbers would hardly do.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // The same bits also give an amount with two decimals from 0.00 to 999999.99, the kind of
    // number a receipt prints.
    values.push_back(static_cast<double>(static_cast<int64_t>(bits % 100000000)) / 100.0);
  }
  for (const char* format : formats) {
    for (const double value : values) {
      // Large enough for the longest output here: a sign, 309 digits, the point and 255 decimals
      // of the largest doubles make 566 characters.
      char expected[1024];
      std::snprintf(expected, sizeof expected, format, value);
      std::string out;
      AppendFormattedNumber(format, value, out);
      // ASSERT ends the test at the first difference; otherwise one wrong format could report
      // thousands of values.
      ASSERT_EQ(out, expected) << format << " " << value;
    }
  }
}

TEST(Pattern, AnOpeningTildeAtTheEndIsARangeError) {
  // In "~TOTAL~%f~~" the third tilde closes the FORMAT and the fourth opens a field with nothing
  // behind it. In "x~TOTAL~~~" the FORMAT is empty, so the third tilde closes it and the last one
  // opens again. A field whose name has begun, such as "a~TOTAL", does not throw.
  for (const char* pattern : {"~", "abc~", "~TOTAL~%f~~", "x~TOTAL~~~"}) {
    SCOPED_TRACE(pattern);
    Lines lines;
    EXPECT_THROW(RenderPattern(pattern, TwoFields(), kTemplateLineWidth, lines), Exception);
  }
}

TEST(Pattern, Wrapping) {
  const std::string forty(40, 'a');
  std::string blankAt31 = forty;
  // Index 30 is the 31st column. The line breaks after this blank and keeps it, giving 31
  // characters, and the remaining nine letters follow.
  blankAt31[30] = ' ';
  // A backquote ends the line where it stands: two in a row leave an empty line between them, but
  // one at the very end adds none. At width 8, "one two " fills the line with its blank included,
  // while a blank that would be the 33rd character of a full 32 is lost.
  const struct {
    std::string text;
    size_t width;
    Lines lines;
  } cases[] = {
      {forty, 32, {std::string(32, 'a'), std::string(8, 'a')}},
      {blankAt31, 32, {std::string(30, 'a') + ' ', std::string(9, 'a')}},
      {"ab`cd", 32, {"ab", "cd"}},
      {"`ab", 32, {"", "ab"}},
      {"ab``cd`", 32, {"ab", "", "cd"}},
      {"", 32, {}},
      {" ", 32, {" "}},
      // A blank where the line is full is dropped.
      {std::string(32, 'b') + " c", 32, {std::string(32, 'b'), "c"}},
      {"one two three", 8, {"one two ", "three"}},
      {"TOTAL 123456789012345", 16, {"TOTAL ", "123456789012345"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Lines lines;
    WrapText(c.text, c.width, lines);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(Pattern, DatesInTheWorkstationsFormats) {
  const platform::RegionalSettings english = platform::EnglishRegionalSettings();
  const platform::RegionalSettings russian = platform::RussianRegionalSettings();
  // The date picture has a doubled quote, which prints one quote, and a quoted word that is copied
  // as it is. The time picture has single letters, which print without a leading zero, and one t,
  // which prints only the P of PM.
  platform::RegionalSettings pictures;
  pictures.ShortDateFormat = "dddd d MMM ''yy 'at'";
  pictures.LongTimeFormat = "H.m.s t";
  platform::RegionalSettings namesInTime;  // a time alone names the day of 30 December 1899
  namesInTime.LongTimeFormat = "MMMM dddd HH";
  // The whole part counts days from 30 December 1899 and the fraction is the time of day, so
  // 46000.25 is six in the morning of 9 December 2025. A whole part of 0 gives no text, as for 0.5
  // and -0.5. A negative whole part gives the time alone, and the fraction counts forward without
  // its sign: -1.75 is 18:00.
  const struct {
    double value;
    const platform::RegionalSettings& regional;
    const char* text;
  } cases[] = {
      {46000.25, english, "12/9/2025 6:00:00 AM"},
      {46000.25, russian, "09.12.2025 06:00:00"},
      {46000.0, russian, "09.12.2025"},
      {45657.5 + 1.0 / 86400, english, "12/31/2024 12:00:01 PM"},
      {36526.75, pictures, "Saturday 1 Jan '00 at 18.0.0 P"},
      {-1.75, russian, "18:00:00"},
      {-1.75, namesInTime, "December Saturday 18"},
      {-3.0, english, "12:00:00 AM"},
      {0.5, russian, ""},
      {-0.5, russian, ""},
      {std::numeric_limits<double>::quiet_NaN(), russian, ""},
      {1e300, russian, ""},
      {-1e300, russian, "00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DateTimeText(c.value, c.regional), c.text);
  }
  // A date-time without its whole-day part prints one blank whatever its FORMAT.
  std::string out;
  // The first two calls append one blank each, the third pads ten characters to twelve inside its
  // brackets, and the last appends nothing because a present date obeys its empty FORMAT.
  AppendFormattedDate("[%s]", 0.25, russian, out);
  AppendFormattedDate("", 0.0, russian, out);
  AppendFormattedDate("[%12s]", 46000.0, russian, out);
  AppendFormattedDate("", 46000.0, russian, out);
  EXPECT_EQ(out, "  [  09.12.2025]");
}

// ---- the pattern kinds ----

class PatternKinds : public ::testing::Test {
 protected:
  // Zeroed bytes mean empty texts and zero dates, so a test sets only the fields it reads;
  // FISCALIZEDATETIME printing as one blank relies on this.
  PatternKinds() { std::memset(&header, 0, sizeof header); }
  __QEL_DOCUMENT header;
  HostDocument doc;
  const platform::RegionalSettings russian = platform::RussianRegionalSettings();
};

TEST_F(PatternKinds, DocumentFields) {
  // Negative on purpose: TOTAL prints the amount without its sign, as 123.50.
  header.Total = -123.5;
  header.CreateDateTime = 46000.25;
  header.AnnulDateTime = 0.0;
  // FOREIGNID and FOREIGNID1 print their text even with an empty FORMAT, and an empty text prints
  // nothing between the brackets. A zero date prints one blank whether its FORMAT is %s or empty.
  const struct {
    const char* foreignId;
    const char* pattern;
    const char* text;
  } cases[] = {
      {"1205", "~FOREIGNID~%10s~/~FOREIGNID1~~", "1205/12"},
      {"34 57", "~FOREIGNID~~/~FOREIGNID1~~", "34 57/34"},
      {"0815", "[~FOREIGNID1~%s~]", "[]"},
      {"", "[~FOREIGNID~%s~]", "[]"},
      {"7", "~TOTAL~%.2f~ ~CREATEDATETIME~%s~|~ANNULDATETIME~%s~|~FISCALIZEDATETIME~~|",
       "123.50 09.12.2025 06:00:00| | |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    SetFixedText(header.ForeignID, c.foreignId);
    EXPECT_EQ(SubstituteFields(c.pattern, DocumentFields(header, russian)), c.text);
  }
  // The total line knows the total only.
  EXPECT_EQ(SubstituteFields("~TOTAL~%.2f~~FOREIGNID~~", DocTotalFields(header)), "123.50");
}

TEST_F(PatternKinds, ClientFields) {
  __QEL_CLIENT_INFO client{};
  SetFixedText(client.LastName, Cp("Иванова"));
  SetFixedText(client.FirstName, "Anna");
  // Day 31113 is 7 March 1985.
  client.Birthday = 31113.0;
  // A name left empty prints one blank, with %s and with an empty FORMAT alike, and so does the
  // unset FIRSTDAY. The last field is a filled name with an empty FORMAT and prints nothing, so
  // the text ends with the comma before it.
  EXPECT_EQ(Utf(SubstituteFields("~LASTNAME~%s~,~FIRSTNAME~%-5s~,~NICKNAME~%s~,~PATRONYMICNAME~~,~BIRTHDAY~%s~,"
                                 "~FIRSTDAY~%s~,~FIRSTNAME~~",
                                 ClientFields(client, russian))),
            "Иванова,Anna , , ,07.03.1985, ,");
}

TEST_F(PatternKinds, SaleItemFields) {
  DocumentItem& item = doc.Add(kItemSale, 1);
  SetFixedText(item.Sale.Name, Cp("Молоко"));
  SetFixedText(item.Sale.Unit, Cp("кг"));
  SetFixedText(item.Sale.Barcode, "4600001");
  // Quantity and both amounts are negative here and must print without a sign; QUANTITYUNIT joins
  // the same 2.5 directly to the unit.
  item.Sale.Quantity = -2.5;
  item.Sale.Price = 40.0;
  item.Sale.Subtotal = -100.0;
  item.Sale.Total = -90.0;
  EXPECT_EQ(Utf(SubstituteFields("~NAME~%s~ ~QUANTITYUNIT~%s~ ~QUANTITY~%g~x~PRICE~%.2f~=~SUBTOTAL~%.2f~/"
                                 "~TOTAL~%.2f~ ~UNIT~[%s]~ ~BARCODE~%s~",
                                 SaleItemFields(item))),
            "Молоко 2.5кг 2.5x40.00=100.00/90.00 [кг] 4600001");
}

// QUANTITYUNIT writes the quantity as %g does, whole numbers included.
TEST_F(PatternKinds, QuantityUnitWritesTheQuantityAsPercentG) {
  // %g keeps six significant digits: 999999 is still written out, 1000000 turns into 1e+06, and
  // 1234567 is rounded to 1.23457e+06.
  const struct {
    double quantity;
    const char* text;
  } cases[] = {{2.0, "2pcs"},       {-3.0, "3pcs"},        {0.0, "0pcs"},          {999999.0, "999999pcs"},
               {1e6, "1e+06pcs"},   {2.5, "2.5pcs"},       {0.35, "0.35pcs"},      {1234567.0, "1.23457e+06pcs"},
               {0.0001, "0.0001pcs"}};
  DocumentItem& item = doc.Add(kItemSale, 1);
  SetFixedText(item.Sale.Unit, "pcs");
  for (const auto& c : cases) {
    item.Sale.Quantity = c.quantity;
    EXPECT_EQ(SubstituteFields("~QUANTITYUNIT~%s~", SaleItemFields(item)), c.text) << c.quantity;
  }
}

TEST_F(PatternKinds, DiscountFields) {
  DocumentItem& sale = doc.Add(kItemSale, 1);
  sale.Sale.Subtotal = 200.0;
  const char* pattern = "~STDNAME~%s~ ~PERCENT~%.1f%%~ ~TOTAL~%.2f~";
  // The percent is worked out from the amount without its sign and the line's Subtotal: 20 of 200
  // is 10.0, and 5 of 200 is 2.5. The sign of the amount picks the word.
  EXPECT_EQ(Utf(SubstituteFields(pattern, DiscountSumFields(sale, -20.0))), "СКИДКА 10.0% 20.00");
  EXPECT_EQ(Utf(SubstituteFields(pattern, DiscountSumFields(sale, 5.0))), "НАЦЕНКА 2.5% 5.00");
  sale.Sale.Subtotal = -200.0;  // the percent keeps the Subtotal's sign
  EXPECT_EQ(Utf(SubstituteFields(pattern, DiscountSumFields(sale, -20.0))), "СКИДКА -10.0% 20.00");
  sale.Sale.Subtotal = 0.0;  // a line sold for nothing: 0 percent, no failure
  EXPECT_EQ(Utf(SubstituteFields(pattern, DiscountSumFields(sale, -20.0))), "СКИДКА 0.0% 20.00");

  DocumentItem& discount = doc.Add(kItemDiscount, 2);
  // A receipt-wide discount has no Subtotal to divide by, so the percent comes from the item
  // itself, again without its sign.
  discount.Discount.DiscountAmount = -15.0;
  discount.Discount.DiscountPercent = -5.0;
  EXPECT_EQ(Utf(SubstituteFields(pattern, TotalDiscountFields(discount))), "СКИДКА 5.0% 15.00");
  // Zero counts as not negative and takes the surcharge word, while the stored percent still
  // prints.
  discount.Discount.DiscountAmount = 0.0;
  EXPECT_EQ(Utf(SubstituteFields(pattern, TotalDiscountFields(discount))), "НАЦЕНКА 5.0% 0.00");
}

TEST_F(PatternKinds, TenderAndCardFields) {
  DocumentItem& tender = doc.Add(kItemTender, 1);
  tender.Tender.Amount = 25.0;
  tender.Tender.TenderQuantity = -2.0;
  // The number ends at the equals sign and the year and month follow as four digits, so ED is
  // 2512, EY 25 and EM 12; the digits after them are not printed.
  SetFixedText(tender.Tender.CardText, "4276123456789012=2512101");
  SetFixedText(tender.Tender.AuthCode, "123456Z7");
  // K1 of length 6 (its value holds a colon), then K2 of length 3.
  SetFixedText(tender.Tender.CardAttributes, "K1:6:ab:cdeK2:3:ABCRRN:12:000123456789");
  // The name the caller passes in; it is printed only while the amount is above zero.
  const std::string card = Cp("Карта");
  // Attribute values are cut by their length, so the colon inside "ab:cde" does not end K1. Names
  // are matched by case, which is why k2 finds nothing. The grouped number has a blank after its
  // last group too.
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"~TENDERNAME~%s~ ~TOTAL~%.2f~ ~QUANTITY~%g~", "Карта 25.00 2"},
      {"~ID~%s~|~AC~%s~", "4276123456789012|123456"},
      {"[~CARD_NUMBER_FORMAT_4~%s~]", "[4276 1234 5678 9012 ]"},
      {"**~CARD_NUMBER_ELLIPSIS~%s~", "**9012"},
      {"~ED~%s~ ~EY~%s~/~EM~%s~", "2512 25/12"},
      {"~K2~%s~|~K1~%s~|~RRN~%s~|~K3~%s~|~k2~%s~", "ABC|ab:cde|000123456789||"},
      // A card field that comes out empty does not apply its FORMAT.
      {"~K3~[%s]~", ""},
      {"~ID~~", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Utf(SubstituteFields(c.pattern, TenderFields(tender, card))), c.text);
  }
  tender.Tender.Amount = -5.0;
  EXPECT_EQ(Utf(SubstituteFields("~TENDERNAME~%s~ ~TOTAL~%.2f~", TenderFields(tender, card))), "СДАЧА: 5.00");
  // Zero is treated like a negative amount: the change text replaces the tender's name.
  tender.Tender.Amount = 0.0;
  EXPECT_EQ(Utf(SubstituteFields("~TENDERNAME~%s~", TenderFields(tender, card))), "СДАЧА:");
}

TEST_F(PatternKinds, CardFieldsAtTheEdgesOfTheirTexts) {
  DocumentItem& tender = doc.Add(kItemTender, 1);
  // Copies raw bytes instead of calling SetFixedText, so a text can fill its array to the last
  // byte with no terminator. Both arrays are cleared first, or the tail of a longer text from an
  // earlier call would remain.
  auto field = [&](const char* name, const std::string& cardText, const std::string& attributes = "") {
    std::memset(tender.Tender.CardText, 0, sizeof tender.Tender.CardText);
    std::memcpy(tender.Tender.CardText, cardText.data(), std::min(cardText.size(), sizeof tender.Tender.CardText));
    std::memset(tender.Tender.CardAttributes, 0, sizeof tender.Tender.CardAttributes);
    std::memcpy(tender.Tender.CardAttributes, attributes.data(),
                std::min(attributes.size(), sizeof tender.Tender.CardAttributes));
    return SubstituteFields(std::string("~") + name + "~%s~", TenderFields(tender, "x"));
  };
  const std::string digits64(64, '7');  // no terminator inside the field
  // The number is cut at 48 characters. The grouped form keeps to the same limit with its blanks
  // counted in.
  EXPECT_EQ(field("ID", digits64), std::string(48, '7'));
  EXPECT_EQ(field("CARD_NUMBER_FORMAT_4", digits64).size(), 48u);
  // With fewer than four characters there is nothing to cut off and the whole number prints.
  EXPECT_EQ(field("CARD_NUMBER_ELLIPSIS", "123"), "123");
  EXPECT_EQ(field("CARD_NUMBER_ELLIPSIS", "12345"), "2345");
  EXPECT_EQ(field("ED", "1234"), "");       // nothing after the number
  EXPECT_EQ(field("ED", "1234="), "");      // a separator, no date
  EXPECT_EQ(field("ED", "1234=25"), "25");  // fewer digits, a shorter text
  EXPECT_EQ(field("EM", "1234=251"), "1");
  EXPECT_EQ(field("EY", "1234=2512"), "25");
  // 62 digits and the separator leave one byte of the 64, so the date is that single digit.
  EXPECT_EQ(field("ED", std::string(62, '1') + "=9"), "9");
  EXPECT_EQ(field("ED", std::string(63, '1') + "="), "");  // the date would start outside the field
  // A length of 64 or more, a non-digit in a length, or a value cut by the
  // field's end.
  EXPECT_EQ(field("B", "", "A:64:xB:1:y"), "");
  // The reading stops at the bad length instead of skipping ahead to the well-formed B behind it.
  EXPECT_EQ(field("B", "", "A:1x:yB:1:y"), "");
  // A length of 0 is valid: A has an empty value and B begins right after its colon.
  EXPECT_EQ(field("B", "", "A:0:B:2:yz"), "yz");
  EXPECT_EQ(field("B", "", "A:99999999999999999999999:xB:1:y"), "");
  // The text is 65 characters long and loses its last colon to the 64-byte field, so the length 9
  // is never closed and B has no value.
  EXPECT_EQ(field("B", "", std::string(57, 'a') + ":1:xB:9:"), "");
  // The names and lengths take 61 bytes, which leaves three for a value announced as nine long; B
  // gives those three.
  EXPECT_EQ(field("B", "", std::string(54, 'a') + ":0:B:9:abcd"), "abc");
  EXPECT_EQ(field("B", "", "B"), "");
  EXPECT_EQ(field("B", "", "B:"), "");
}

TEST_F(PatternKinds, TheAutomaticSaleLine) {
  DocumentItem& item = doc.Add(kItemSale, 1);
  SetFixedText(item.Sale.Name, "Milk");
  item.Sale.Subtotal = 21.5;
  item.Sale.Price = 21.5;
  Lines lines;
  RenderSaleItem("~AUTO~", item, '.', lines);
  // Name, padding and amount add up to the 32 columns: 4, 21 and 7.
  EXPECT_EQ(lines, (Lines{"Milk" + std::string(21, ' ') + " *21.50"}));

  item.Sale.Quantity = 2.5;
  item.Sale.Subtotal = 53.75;
  lines.clear();
  // The comma goes into the quantity only; the price and the amount keep their point.
  RenderSaleItem("~AUTO~", item, ',', lines);
  // SaleLine fills the 32 columns: the amount's blank ends the line.
  EXPECT_EQ(lines, (Lines{"Milk" + std::string(19, ' ') + "2,5*21.50", "*53.75"}));

  // Only the exact pattern is the automatic line.
  lines.clear();
  // The leading blank makes this an ordinary pattern: AUTO is then a field name that goods do not
  // have, and just the blank is left.
  RenderSaleItem(" ~AUTO~~", item, '.', lines);
  EXPECT_EQ(lines, (Lines{" "}));
  lines.clear();
  RenderSaleItem("", item, '.', lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace qel::test
