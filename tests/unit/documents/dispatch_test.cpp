// The print-document and annulment operations: data checks, the clock
// refusal, SynchMode, routing and how the outcome reaches the result block.
#include "print_fixture.h"

namespace qel::test {
namespace {

using DispatchTest = PrintTest;

// Both handlers share one signature, so a single loop holds them to the same checks. A refusal
// must arrive as a thrown ErrorCode: if the call returns, ADD_FAILURE records it and the loop goes
// on, while an exception of another type escapes the catch and fails the test.
TEST_F(DispatchTest, MissingOrShortDataIsRaisedBeforeAnything) {
  using Handler = void (*)(OperationContext&, PerformRequest*, void*, uint32_t);
  const Handler handlers[] = {&PrintDocumentOperation, &AnnulmentOperation};
  Doc doc;
  for (Handler handler : handlers) {
    PerformRequest request = FreshRequest();
    try {
      // The size is correct here, so only the null pointer can cause the refusal.
      handler(context, &request, nullptr, sizeof(__QEL_DOCUMENT_PRINT_DATA));
      ADD_FAILURE() << "no data accepted";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, err::kNullData);
    }
    try {
      // One byte under the record size is the tightest short case; the pointer is valid, so the
      // code must be kTooSmall and not kNullData.
      handler(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA) - 1);
      ADD_FAILURE() << "short data accepted";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, err::kTooSmall);
    }
  }
  // Checked after both handlers, so neither a driver command nor a log line may come before the
  // data checks.
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_TRUE(host.LogLines().empty());
}

TEST_F(DispatchTest, AnItemListWithoutItsItemsIsMissingData) {
  using Handler = void (*)(OperationContext&, PerformRequest*, void*, uint32_t);
  const Handler handlers[] = {&PrintDocumentOperation, &AnnulmentOperation};
  for (Handler handler : handlers) {
    // Built anew for each handler, because the steps below damage the record.
    Doc doc;
    doc.Sale(1, "Milk", 10);
    doc.Tender(2, kCash, 10);
    __QEL_DOCUMENT_PRINT_DATA& record = doc.Data();
    // Index 1 is the tender, behind a valid sale, so a check of the first entry alone would miss
    // it.
    doc.Items()[1] = nullptr;  // a hole in the host's pointer array
    PerformRequest request = FreshRequest();
    try {
      handler(context, &request, &record, sizeof record);
      ADD_FAILURE() << "a null item accepted";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, err::kNullData);
    }
    // The item count still says two, which is what makes the null array an error.
    record.Items.Data = nullptr;  // a count without an array
    try {
      handler(context, &request, &record, sizeof record);
      ADD_FAILURE() << "a missing item array accepted";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, err::kNullData);
    }
  }
  EXPECT_TRUE(driver.Calls().empty());
}

// An unknown type is not thrown at the caller of Print but comes back in the result block, with
// the boundary class.
TEST_F(DispatchTest, TypesOutsideTheTableAreRefusedWithoutPrinting) {
  for (int32_t type : {0, 2, 6, 8, -1}) {
    SCOPED_TRACE(type);
    Doc doc(type);
    doc.Sale(1, "Milk", 10);
    const PerformRequest request = Print(doc);
    ExpectFailure(request, 0xB0005, kClassBoundary);
  }
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(DispatchTest, SynchModeReportsSuccessWithoutAnyDriverCommand) {
  settings.SynchMode = true;
  // Types 2, 6 and 8 are refused with 0xB0005 in normal mode, and 1/5 and 7/-1 fail for lack of
  // template printing. Success for them here shows that SynchMode is decided before the type and
  // template are looked at.
  const struct {
    int32_t type, templateId;
  } cases[] = {{1, -1}, {1, 5}, {3, -1}, {4, -1}, {5, -1}, {7, -1}, {2, -1}, {6, -1}, {8, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.templateId);
    Doc doc(c.type);
    doc.Data().TemplateId = c.templateId;
    doc.Sale(1, "Milk", 10);
    doc.Tender(2, kCash, 10);
    const PerformRequest request = Print(doc);
    ExpectSuccess(request);
    // Success in this mode must not mark the document as fiscalized, since nothing was printed.
    EXPECT_EQ(doc.Header().Fiscalized, 0);
  }
  EXPECT_TRUE(Dispatched().empty());
  EXPECT_TRUE(driver.Calls().empty());
}

// The handler is called directly because the refusal travels two ways: as a thrown ErrorCode and
// as the same code written to the request's block. Both are checked, with SynchMode off and then
// on, so the clock check has to come before the SynchMode shortcut.
TEST_F(DispatchTest, ClockMismatchIsRefusedEvenInSynchMode) {
  device.ClockMismatch = true;
  for (bool synch : {false, true}) {
    settings.SynchMode = synch;
    Doc doc(1);
    doc.Sale(1, "Milk", 10);
    PerformRequest request = FreshRequest();
    try {
      PrintDocumentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
      ADD_FAILURE() << "printed with a clock mismatch";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, 0xB0026u);
    }
    ExpectFailure(request, 0xB0026, kClassModule);
    EXPECT_STREQ(request.Error.Text, "Date/Time mismatch in fiscal printer and POS.");
  }
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(DispatchTest, AnnulmentLogsBeforeTheClockRefusal) {
  device.ClockMismatch = true;
  Doc doc(1);
  doc.Header().PK.DocID = 58;
  SetFixedText(doc.Header().ForeignID, "1234");
  doc.Header().Fiscalized = 1;
  PerformRequest request = FreshRequest();
  EXPECT_THROW(AnnulmentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA)), ErrorCode);
  ExpectFailure(request, 0xB0026, kClassModule);
  // Comparing the whole list also proves that the refusal adds no log line of its own.
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Document annulment DocID: 58 ForeignID: 1234"});
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(DispatchTest, TemplateAndTextDocumentsFailPlainlyWithoutTheirRoutines) {
  // Type 7 fails with or without a template, types 1 and 3 because of template 5.
  const struct {
    int32_t type, templateId;
  } cases[] = {{1, 5}, {3, 5}, {7, -1}, {7, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.templateId);
    Doc doc(c.type);
    doc.Data().TemplateId = c.templateId;
    doc.Sale(1, "Milk", 10);
    const PerformRequest request = Print(doc);
    ExpectFailure(request, 0xB0000, kClassBoundary);
    EXPECT_STREQ(request.Error.Text, "Template printing is not available in this version.");
    EXPECT_EQ(doc.Header().Fiscalized, 0);
  }
  EXPECT_TRUE(driver.Calls().empty());
}

// Template 5 makes a type 1 document fail, yet types 4 and 5 print with it. The tender of 10
// reaches the driver as 1000, in hundredths.
TEST_F(DispatchTest, CashDocumentsIgnoreTheTemplate) {
  const struct {
    int32_t type;
    const char* record;
  } cases[] = {{4, "CashOutcome 1000"}, {5, "CashIncome 1000"}};
  for (const auto& c : cases) {
    // The driver is shared by both cases; old calls would spoil the one-record comparison below.
    driver.ClearCalls();
    Doc doc(c.type);
    doc.Data().TemplateId = 5;
    doc.Tender(1, kCash, 10);
    ExpectSuccess(Print(doc));
    EXPECT_EQ(Printed(), std::vector<std::string>{c.record});
  }
}

TEST_F(DispatchTest, SuccessClearsWhatTheBlockHeld) {
  Doc doc(5);
  doc.Tender(1, kCash, 10);
  PerformRequest request = FreshRequest();
  // Each field starts with a leftover failure value, so one that the handler forgets to reset
  // shows up.
  request.Error.ObjectID = 99;
  request.Error.Result = -2;
  request.Error.ErrorCode = 0xB0003;
  request.Error.ErrorClass = 3;
  request.Error.TextTag = 5;
  SetLongText(request.Error.Text, "old text");
  PrintDocumentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
  ExpectSuccess(request);
  EXPECT_EQ(request.Error.ErrorClass, 0);
  EXPECT_EQ(request.Error.TextTag, 0);
}

// Faults that are not ErrorCodes pass the receipt untouched (no box, no
// cancel) and reach the block by the shared rules.
TEST_F(DispatchTest, OtherFaultsBecome0xB0000WithoutCancelling) {
  const struct {
    std::function<void()> fault;
    const char* text;
  } cases[] = {
      {[] { throw Exception("client list locked"); }, "client list locked"},
      {[] { throw 42; }, "Unknown fiscal printer error."},
  };
  for (const auto& c : cases) {
    driver.ClearCalls();
    onClientInfo = c.fault;
    Doc doc(1);
    // The client item brings the receipt to the client lookup, where the fault is raised.
    doc.Client(1, 500);
    doc.Sale(2, "Milk", 10);
    doc.Tender(3, kCash, 10);
    const PerformRequest request = Print(doc);
    // The missing template routine gives the same code 0xB0000 but the boundary class; a fault
    // raised while printing carries the module class.
    ExpectFailure(request, 0xB0000, kClassModule);
    EXPECT_STREQ(request.Error.Text, c.text);
    EXPECT_FALSE(Called("CancelCheck"));
  }
  EXPECT_FALSE(CancelMessageShown());
}

}  // namespace
}  // namespace qel::test
