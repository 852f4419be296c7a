// Annulment: the flag refusals, the annulment receipt and its failures.
#include "print_fixture.h"

namespace qel::test {
namespace {

// Supplies a document that annulment accepts. Its annulment date is set to 45000.5 beforehand, so
// a test can tell how far the routine came: a refusal leaves the date alone, while an annulment
// that has begun sets it to zero, even if the printer fails later.
class AnnulmentTest : public PrintTest {
 protected:
  Doc PrintedDocument(int32_t docId = 58) {
    Doc doc(1);
    doc.Header().PK.DocID = docId;
    SetFixedText(doc.Header().ForeignID, "1234");
    doc.Header().Fiscalized = 1;
    doc.Header().AnnulDateTime = 45000.5;
    return doc;
  }
};

// The second case is both annulled and unprinted and must report the annulment, which fixes the
// order of the two checks.
TEST_F(AnnulmentTest, RefusesAnnulledFirstThenUnprinted) {
  const struct {
    bool annulled, fiscalized;
    uint32_t code;
    const char* text;
  } cases[] = {
      {true, true, 0xB000E, "Document annulment error: Document is already annuled."},
      {true, false, 0xB000E, "Document annulment error: Document is already annuled."},
      {false, false, 0xB000D, "Document annulment error: Document is not fiscalized."},
  };
  for (const auto& c : cases) {
    Doc doc(1);
    doc.Header().Annulled = c.annulled;
    doc.Header().Fiscalized = c.fiscalized;
    doc.Header().AnnulDateTime = 45000.5;
    doc.Sale(1, "Milk", 10);
    const PerformRequest request = Annul(doc);
    ExpectFailure(request, c.code, kClassBoundary);
    EXPECT_STREQ(request.Error.Text, c.text);
    EXPECT_TRUE(Logged(c.text));
    EXPECT_DOUBLE_EQ(doc.Header().AnnulDateTime, 45000.5);
    EXPECT_EQ(doc.Header().Fiscalized, c.fiscalized);
  }
  // Checked after the loop, so it covers all the refusals together.
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(AnnulmentTest, PrintsTheAnnulmentReceiptEvenInSynchMode) {
  // In this mode printing a document succeeds without a driver command; an annulment must still
  // reach the printer.
  settings.SynchMode = true;
  Doc doc = PrintedDocument();
  // Subtotal 12 and total 10 differ on purpose: the printer gets 1000, the total in hundredths.
  doc.Sale(1, "Milk", 12, 10);
  doc.Tender(3, kCard, 300);
  // With no positive cash tender to take it from, the change comes off the card: 300 - 20 = 280,
  // sent as 28000 with payment type 1. The document's own card amount becomes 280 too, while the
  // -20 stays.
  doc.Tender(4, kCash, -20);
  const PerformRequest request = Annul(doc);

  ExpectSuccess(request);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GetRegister 19", "GetStatus", "SetMode 1 30",
                                                  "Annulate 1000 Milk", "Payment 28000 1", "CloseCheck"}));
  EXPECT_DOUBLE_EQ(doc.Header().AnnulDateTime, 0.0);
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_EQ(doc.Header().Annulled, 0);
  EXPECT_STREQ(doc.Header().ForeignID, "1234");
  EXPECT_EQ(doc.TenderAmounts(), (std::vector<double>{280, -20}));
  EXPECT_EQ(LogMessages().front(), "Document annulment DocID: 58 ForeignID: 1234");
}

TEST_F(AnnulmentTest, AFailedPaymentReportsTheDriverTextWithoutCancelMessage) {
  FailMethod("Payment", {5});
  Doc doc = PrintedDocument();
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kCash, 10);
  const PerformRequest request = Annul(doc);
  ExpectFailure(request, 0xB0023, kClassBoundary);
  EXPECT_NE(std::string(request.Error.Text).find("Method name: ocPayment ResultCode: 5"), std::string::npos);
  EXPECT_FALSE(CancelMessageShown());
  // The date is cleared before the payment is tried, so it stays zero after the failure.
  EXPECT_DOUBLE_EQ(doc.Header().AnnulDateTime, 0.0);
  EXPECT_EQ(Commands().back(), "CancelCheck") << "no annulment receipt is left open";
}

TEST_F(AnnulmentTest, TheChangeOfACardAndCashSaleIsRefundedFromTheCash) {
  Doc doc = PrintedDocument();
  doc.Sale(1, "Milk", 20.5);
  doc.Tender(2, kCard, 5);
  doc.Tender(3, kCash, 20);
  // The change comes off the cash although the card is listed first: 20 - 4.5 = 15.5, and with the
  // card's 5 that makes the 20.5 of the sale.
  doc.Tender(4, kCash, -4.5);
  ExpectSuccess(Annul(doc));
  EXPECT_EQ(Printed(),
            (std::vector<std::string>{"Annulate 2050 Milk", "Payment 500 1", "Payment 1550 0", "CloseCheck"}));
}

TEST_F(AnnulmentTest, AnUnmappedTenderIsRefusedBeforeAnything) {
  Doc doc = PrintedDocument();
  doc.Sale(1, "Milk", 10);
  doc.Tender(2, kUnmapped, 10);
  const PerformRequest request = Annul(doc);
  ExpectFailure(request, 0xB0001, kClassBoundary);
  EXPECT_STREQ(request.Error.Text, "Tender not mapped: 7.");
  EXPECT_TRUE(driver.Calls().empty());
  // The date is untouched, so tenders are checked before the annulment changes the document.
  EXPECT_DOUBLE_EQ(doc.Header().AnnulDateTime, 45000.5);
}

}  // namespace
}  // namespace qel::test
