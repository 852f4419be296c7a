// Template and text documents through the print-document operation, against
// a scripted printer: what is printed in which order, what is refused before
// anything is printed, and how failures end the document.
#include "templates/print_template.h"

#include <memory>

#include "documents/print_fixture.h"

namespace qel::test {
namespace {

// Sends template and text documents through PrintDocumentOperation with a scripted printer and
// compares the commands it received. The fixture supplies the template lookup, the payment names
// and the regional settings, and a test fills the shared layout and builds a host document before
// it calls PrintNonFiscal. The driver's record grows from call to call, so a test that prints
// several times clears it in between. The cases follow a document from refusal before the first
// command, through the order of its parts, to failures halfway and the mark left on text
// documents.
constexpr int32_t kTemplateId = 5;

// A layout that uses nearly all parts, with a distinct text or field in each, so that a part
// printed out of place shows up in the command list. The empty second header line is there to be
// printed as a single blank.
CDoc Slip() {
  CDoc doc;
  doc.DocHeaderLines = {"T:~TOTAL~%10.2f~", "", "N ~FOREIGNID~~ ~CREATEDATETIME~%s~"};
  doc.ClientItem = "~LASTNAME~%s~ ~FIRSTNAME~%s~";
  doc.BeforeSaleItem = "----";
  doc.SaleItem = "~NAME~%s~ ~TOTAL~%.2f~";
  doc.DiscountItem = "~STDNAME~%s~ ~TOTAL~%.2f~";
  doc.AfterSaleItem = "....";
  doc.TotalDiscountItem = "~STDNAME~%s~ ~PERCENT~%.0f%%~";
  doc.BeforeDocTotalLine = "====";
  doc.DocTotalLine = "TOTAL ~TOTAL~%.2f~";
  doc.TenderItem = "~TENDERNAME~%s~ ~TOTAL~%.2f~";
  doc.TenderItemEx = "~TENDERNAME~%s~ **~CARD_NUMBER_ELLIPSIS~%s~ ~AC~%s~";
  doc.DocFooterLines = {"Thanks!"};
  return doc;
}

// Holds one template that tests change in place between prints. The regional settings are replaced
// for the whole process while a test runs, which keeps dates independent of the machine.
class TemplatePrintTest : public PrintTest {
 protected:
  TemplatePrintTest() {
    // Comes back as the last argument in the expected "SetMode 2 29".
    settings.SAPassword = "29";
    settings.PaymentMeans[1].Name = Cp("Наличные");
    settings.PaymentMeans[3].Name = Cp("Карта");
    // Only the address is handed over, so the member has to live until the destructor takes it
    // back.
    platform::SetRegionalSettingsForTesting(&russian_);
  }
  // The body runs before russian_ is destroyed, so the process-wide pointer never refers to a dead
  // object.
  ~TemplatePrintTest() override { platform::SetRegionalSettingsForTesting(nullptr); }

  // The template the host holds (none when null).
  std::shared_ptr<CDocTemplate> layout = std::make_shared<CDocTemplate>(kTemplateId, 1);
  // Counts the template lookups, so a test can prove that a text document makes none.
  int lookups = 0;

  // Runs the whole operation with a fresh request, so an error of an earlier print cannot show up
  // in this one. The template routine is wrapped in a lambda because it needs a lookup as an
  // additional argument; the text routine is passed as it is.
  PerformRequest PrintNonFiscal(Doc& doc) {
    NonFiscalRoutines routines;
    routines.templateDocument = [this](OperationContext& ctx, PerformRequest* request,
                                       __QEL_DOCUMENT_PRINT_DATA& data) {
      PrintTemplateDocument(ctx, request, data, [this](int32_t id, __QEL_ERROR_INFO&) -> CDocTemplatePtr {
        ++lookups;
        // An unknown id and a missing layout both give null, which the operation reports as a
        // template the host does not hold.
        return layout && layout->TemplateId == id ? layout : nullptr;
      });
    };
    routines.textDocument = &PrintTextDocument;
    PerformRequest request = FreshRequest();
    PrintDocumentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA), routines);
    return request;
  }
  static Doc SaleDoc(int32_t type = 1) {
    Doc doc(type);
    doc.Data().TemplateId = kTemplateId;
    return doc;
  }
  // The printed lines only.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& command : Commands())
      if (command.rfind("PrintString ", 0) == 0) lines.push_back(command.substr(12));
    return lines;
  }

 private:
  platform::RegionalSettings russian_ = platform::RussianRegionalSettings();
};

TEST_F(TemplatePrintTest, ASlipPrintsEveryPartInItsPlace) {
  layout->Docs.push_back(Slip());
  // Both document types must give the same slip, command for command.
  for (int32_t type : {1, 3}) {
    SCOPED_TRACE(type);
    driver.ClearCalls();
    Doc doc = SaleDoc(type);
    doc.Header().Total = 123.5;
    doc.Header().CreateDateTime = 46000.25;
    SetFixedText(doc.Header().ForeignID, "1205");
    // Items are added in nearly the reverse of their numbers, so the expected order can only come
    // from sorting: client, goods by number, receipt discount, then tenders. The card has a card
    // text and prints through TenderItemEx; the cash tenders have none and use TenderItem.
    DocumentItem& card = doc.Tender(9, kCard, 78.5);
    SetFixedText(card.Tender.CardText, "4276123456789012=2512");
    SetFixedText(card.Tender.AuthCode, "7788");
    doc.Tender(8, kCash, 50);
    doc.Tender(7, kCash, -5);  // the change, printed last
    doc.Client(6, 60);
    // Names no goods line, so it prints after the goods and through TotalDiscountItem, with its
    // own percent.
    doc.Discount(5, -10, {}).Discount.DiscountPercent = 10;
    doc.Discount(4, 5, {2});
    doc.Discount(3, -5, {2});  // Bread's discounts cancel out: no discount line
    doc.Discount(10, -10, {1});
    doc.Sale(2, "Bread", 33.5);
    // 100 is the Subtotal and 90 the total; the goods line prints the total, and the discount of
    // 10 follows on its own line.
    doc.Sale(1, "Milk", 100, 90);
    clients[60] = ClientRecord("Иванова", "Анна");

    const PerformRequest request = PrintNonFiscal(doc);
    ExpectSuccess(request);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SetMode 2 29",
                                                    "PrintString T:    123.50",
                                                    "PrintString  ",
                                                    "PrintString N 1205 09.12.2025 06:00:00",
                                                    "PrintString Иванова Анна",
                                                    "PrintString ----",
                                                    "PrintString Milk 90.00",
                                                    "PrintString СКИДКА 10.00",
                                                    "PrintString ....",
                                                    "PrintString ----",
                                                    "PrintString Bread 33.50",
                                                    "PrintString ....",
                                                    "PrintString СКИДКА 10%",
                                                    "PrintString ====",
                                                    "PrintString TOTAL 123.50",
                                                    "PrintString Наличные 50.00",
                                                    "PrintString Карта **9012 7788",
                                                    "PrintString СДАЧА: 5.00",
                                                    "PrintString Thanks!",
                                                    "PrintFooter"}));
    // Nothing fiscal: the document stays as the host gave it.
    EXPECT_EQ(doc.Header().Fiscalized, 0);
    EXPECT_EQ(doc.Header().FiscalizeDateTime, 0.0);
    EXPECT_STREQ(doc.Header().ForeignID, "1205");
    // The tenders were sorted for printing only: the host's items keep their order and the sign of
    // the change.
    EXPECT_EQ(doc.TenderAmounts(), (std::vector<double>{78.5, 50, -5}));
  }
}

TEST_F(TemplatePrintTest, LayoutCases) {
  // The cases share one document of two goods, a card tender of 0 and 20 in cash, so the
  // differences in the output come from the layout alone.
  const struct {
    const char* what;
    std::vector<CDoc> docs;
    std::vector<std::string> commands;
  } cases[] = {
      {"no documents: the mode only, not even a footer", {}, {"SetMode 2 29"}},
      {"two documents, each with its footer",
       {[] {
          CDoc d;
          d.DocHeaderLines = {"first"};
          return d;
        }(),
        [] {
          CDoc d;
          d.DocFooterLines = {"second"};
          return d;
        }()},
       {"SetMode 2 29", "PrintString first", "PrintFooter", "PrintString second", "PrintFooter"}},
      {"an empty SaleItem prints nothing, the lines around it still print",
       {[] {
         CDoc d;
         d.BeforeSaleItem = "<";
         d.AfterSaleItem = ">";
         return d;
       }()},
       {"SetMode 2 29", "PrintString <", "PrintString >", "PrintString <", "PrintString >", "PrintFooter"}},
      {"an emphasised total wraps at 16, a long line at 32 with the backquote break",
       {[] {
         CDoc d;
         // Three groups of nine digits with their blanks make 30 columns and the ten digits after
         // them no longer fit in 32, so the line breaks after the third blank.
         d.DocHeaderLines = {"012345678 012345678 012345678 0123456789", "a`b"};
         // The value 20 padded to 20 characters is cut after 16, which puts the "2" at the end of
         // one line and "0.00" on the next.
         d.DocTotalLine = "~TOTAL~%020.2f~";
         d.EmphasizeDocTotalLine = true;
         return d;
       }()},
       {"SetMode 2 29", "PrintString 012345678 012345678 012345678 ", "PrintString 0123456789", "PrintString a",
        "PrintString b", "PrintString 0000000000000002", "PrintString 0.00", "PrintFooter"}},
      {"a tender of 0 is among the tenders as change, the AUTO goods line",
       {[] {
         CDoc d;
         d.SaleItem = "~AUTO~";
         // Zero prints the change text but is not moved behind the others as a negative amount is;
         // it keeps its place before the cash.
         d.TenderItem = "~TENDERNAME~%s~ ~TOTAL~%.2f~";
         return d;
       }()},
       {"SetMode 2 29", "PrintString Milk" + std::string(22, ' ') + "*10.00",
        "PrintString Tea" + std::string(23, ' ') + "*10.00", "PrintString СДАЧА: 0.00", "PrintString Наличные 20.00",
        "PrintFooter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    driver.ClearCalls();
    // The operation reads the template through the shared pointer, so replacing the documents here
    // is enough for the next print.
    layout->Docs = c.docs;
    Doc doc = SaleDoc();
    doc.Header().Total = 20;
    doc.Sale(1, "Milk", 10);
    doc.Sale(2, "Tea", 10);
    doc.Tender(3, kCard, 0);
    doc.Tender(4, kCash, 20);
    ExpectSuccess(PrintNonFiscal(doc));
    EXPECT_EQ(Commands(), c.commands);
  }
}

TEST_F(TemplatePrintTest, EachGoodsLineSumsTheDiscountsThatNameIt) {
  CDoc d;
  d.SaleItem = "~NAME~%s~";
  d.DiscountItem = "~STDNAME~%s~ ~TOTAL~%.2f~";
  layout->Docs.push_back(d);
  Doc doc = SaleDoc();
  doc.Sale(1, "Milk", 10);
  doc.Sale(2, "Tea", 10);
  doc.Sale(3, "Rye", 10);
  // Counting Milk twice would print 2.01 instead of 1.00. Tea gets this discount and the next one,
  // 1.005 and 2, which print as 3.01.
  doc.Discount(4, -1.005, {1, 2, 1});  // both lines, Milk named twice: counted once
  doc.Discount(5, -2, {2});
  doc.Discount(6, 0.5, {3});
  // 0.5 and -0.5 add up to exactly zero, and a zero sum prints no discount line.
  doc.Discount(7, -0.5, {3});  // Rye's cancel out
  doc.Discount(8, -7, {});     // receipt-wide: no goods line's
  ExpectSuccess(PrintNonFiscal(doc));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Milk", "СКИДКА 1.00", "Tea", "СКИДКА 3.01", "Rye"}));
}

TEST_F(TemplatePrintTest, RefusedBeforeAnythingIsPrinted) {
  layout->Docs.push_back(Slip());
  {
    SCOPED_TRACE("a template the host does not have");
    Doc doc = SaleDoc();
    // The lookup only knows id 5, so it answers null.
    doc.Data().TemplateId = 77;
    doc.Sale(1, "Milk", 10);
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectFailure(request, 0xB0046, kClassBoundary);
    EXPECT_STREQ(request.Error.Text, "The document names template 77, which the host database does not hold.");
    EXPECT_TRUE(Logged("template 77"));
  }
  {
    SCOPED_TRACE("a tender to pay that no payment mean lists");
    Doc doc = SaleDoc();
    doc.Sale(1, "Milk", 10);
    // The payment means hold no entry for this tender, and the check runs before the goods line or
    // even the mode is sent.
    doc.Tender(2, kUnmapped, 10);
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectFailure(request, 0xB0001, kClassBoundary);
    EXPECT_STREQ(request.Error.Text, "Tender not mapped: 7.");
  }
  // Covers both blocks above: neither refusal sent so much as the SetMode.
  EXPECT_TRUE(Commands().empty());
}

TEST_F(TemplatePrintTest, FailuresEndTheDocumentWithTheLinesBeforeThemPrinted) {
  CDoc doc0 = Slip();
  // Three plain lines give the failures below a known position in the output.
  doc0.DocHeaderLines = {"one", "two", "three"};
  layout->Docs.push_back(doc0);
  auto sale = [] {
    Doc doc = SaleDoc();
    doc.Sale(1, "Milk", 10);
    doc.Client(2, 60);
    return doc;
  };
  clients[60] = ClientRecord("Петров");
  {
    SCOPED_TRACE("the third line fails");
    Doc doc = sale();
    // The list holds the results of successive calls: two lines succeed and the third returns 5.
    // The failed call is still recorded, so "three" appears among the commands.
    FailMethod("PrintString", {0, 0, 5});
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectFailure(request, 0xB0003, kClassBoundary);
    EXPECT_NE(std::string(request.Error.Text).find("PrintString"), std::string::npos) << request.Error.Text;
    // Printed up to the failure, nothing after it, no footer, no other mode.
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"SetMode 2 29", "PrintString one", "PrintString two", "PrintString three"}));
  }
  {
    SCOPED_TRACE("the host refuses the client record");
    driver.ClearCalls();
    // The record is asked for when the client line is reached, so the three header lines are
    // already on paper when the host refuses.
    clients.clear();
    Doc doc = sale();
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectFailure(request, 0x1, kClassBoundary);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "three"}));
  }
  {
    SCOPED_TRACE("a pattern that ends with an opening tilde");
    driver.ClearCalls();
    clients[60] = ClientRecord("Петров");
    // The tilde after the closed field opens another with nothing behind it. This surfaces only
    // when the first goods line is rendered, after the client line and "----" have been printed.
    layout->Docs[0].SaleItem = "~NAME~%s~~";
    Doc doc = sale();
    const PerformRequest request = PrintNonFiscal(doc);
    // The fault lies in the pattern and not in the printer, hence the other class and an error
    // text that quotes the pattern.
    ExpectFailure(request, 0xB0000, kClassModule);
    EXPECT_NE(std::string(request.Error.Text).find("~NAME~%s~~"), std::string::npos) << request.Error.Text;
    // The client line ends in two blanks: the one in the pattern and the one an empty first name
    // prints.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "three", "Петров  ", "----"}));
  }
}

TEST_F(TemplatePrintTest, ModeAndFooterAskBeforeTheyGiveUp) {
  layout->Docs.push_back(CDoc{});
  layout->Docs[0].DocHeaderLines = {"slip"};
  {
    SCOPED_TRACE("the mode declined");
    Doc doc = SaleDoc();
    // One scripted failure and no queued answer: the question goes unconfirmed, which counts as
    // declining.
    FailMethod("SetMode", {5});
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectFailure(request, 0xB0036, kClassBoundary);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SetMode 2 29"}));
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(DialogTexts()[0].rfind("/L/BError: Failed to set X-reports mode. Retry?", 0), 0u) << DialogTexts()[0];
  }
  {
    SCOPED_TRACE("the mode retried");
    driver.ClearCalls();
    Doc doc = SaleDoc();
    FailMethod("SetMode", {5});
    // The script holds a single failure, so the attempt after the yes succeeds and the slip prints
    // in full.
    host.QueueAnswers({kAnswerYes});
    ExpectSuccess(PrintNonFiscal(doc));
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"SetMode 2 29", "SetMode 2 29", "PrintString slip", "PrintFooter"}));
  }
  {
    SCOPED_TRACE("the footer declined");
    driver.ClearCalls();
    Doc doc = SaleDoc();
    FailMethod("PrintFooter", {5});
    const PerformRequest request = PrintNonFiscal(doc);
    // The line is already printed by then, yet the document as a whole is reported as failed, with
    // a code of its own for the footer.
    ExpectFailure(request, 0xB003B, kClassBoundary);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SetMode 2 29", "PrintString slip", "PrintFooter"}));
  }
}

TEST_F(TemplatePrintTest, TextDocumentsPrintTheirLinesInHostOrderAndAreMarkedFiscalized) {
  {
    Doc doc(7);
    doc.Data().TemplateId = kTemplateId;  // not read for a text document
    // Text flags that would move the first line later in print order.
    DocumentItem& late = doc.Item(kItemText, 1);
    // A routine that sorted text lines by these flags would print this one after the others; the
    // expected list has it first.
    late.TextFlags = 0x02;
    // Looks like a pattern and is longer than 32 columns, so it would come out changed if the text
    // went through substitution or wrapping.
    SetFixedText(late.TextLine.Text, "first ~TOTAL~%s~ stays as it is, however long the line may be");
    // Goods in a text document are passed over; nothing of this line is printed.
    doc.Sale(2, "Milk", 10);
    doc.Item(kItemText, 3);  // empty: a single blank
    SetFixedText(doc.Item(kItemText, 4).TextLine.Text, Cp("последняя"));
    const PerformRequest request = PrintNonFiscal(doc);
    ExpectSuccess(request);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"SetMode 2 29",
                                        "PrintString first ~TOTAL~%s~ stays as it is, however long the line may be",
                                        "PrintString  ", "PrintString последняя", "PrintFooter"}));
    EXPECT_EQ(doc.Header().Fiscalized, 1);
    // The mark carries the fixture's fixed time, unlike template documents, which stay unmarked.
    EXPECT_EQ(doc.Header().FiscalizeDateTime, kNow);
    EXPECT_EQ(lookups, 0);
  }
  {
    SCOPED_TRACE("no text lines: the mode and the footer");
    driver.ClearCalls();
    Doc doc(7);
    ExpectSuccess(PrintNonFiscal(doc));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SetMode 2 29", "PrintFooter"}));
    EXPECT_EQ(doc.Header().Fiscalized, 1);
  }
  {
    SCOPED_TRACE("a failed line leaves the document unmarked");
    driver.ClearCalls();
    Doc doc(7);
    // Even an empty text line sends a PrintString, which gives the scripted failure a call to hit.
    doc.Item(kItemText, 1);
    FailMethod("PrintString", {5});
    ExpectFailure(PrintNonFiscal(doc), 0xB0003, kClassBoundary);
    // The mark is set only once printing has succeeded, so the host does not take a broken
    // document for a finished one.
    EXPECT_EQ(doc.Header().Fiscalized, 0);
  }
}

}  // namespace
}  // namespace qel::test
