// Cash in and cash out: one record per tender, the item check and how each
// twin reports a failure.
#include "print_fixture.h"

namespace qel::test {
namespace {

// What differs between cash out and cash in; the tests run the same steps for both.
struct CashCase {
  int32_t type;
  const char* record;    // driver method
  const char* firstLog;  // log line of the document
  const char* itemLog;   // prefix of the item lines
  // Error code when the printer refuses the record itself; failures of the status or mode command
  // have codes of their own, the same for both twins.
  uint32_t recordFailure;
  bool cancelMessage;    // message 38 on a failure in the item steps
};
const CashCase kCashCases[] = {
    {4, "CashOutcome", "Cash export", "Cash export TenderID: ", 0xB0013, true},
    {5, "CashIncome", "Cash import", "Cash import TenderID: ", 0xB0016, false},
};

class CashTest : public PrintTest, public testing::WithParamInterface<CashCase> {};

// Amounts go out in hundredths, so 100 becomes 10000, and the card tender is recorded just like
// cash. The two zero tenders get a log line but no record, and the unmapped one is not refused at
// amount 0.
TEST_P(CashTest, OneRecordPerPositiveTenderAndALogLineForEach) {
  const CashCase& c = GetParam();
  Doc doc(c.type);
  doc.Tender(1, kCash, 100);
  doc.Tender(2, kCard, 50);
  doc.Tender(3, kCash, 0);
  doc.Tender(4, kUnmapped, 0);
  ExpectSuccess(Print(doc));
  const std::string record = c.record;
  // The drawer is read before each record: it tells whether a record whose
  // answer is a failure went through.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GetStatus", "SetMode 1 30", "GetRegister 12", record + " 10000",
                                                  "GetRegister 12", record + " 5000"}));
  const std::string item = c.itemLog;
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{c.firstLog, item + "11 Total: 100", item + "12 Total: 50",
                                                     item + "11 Total: 0", item + "7 Total: 0"}));
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_DOUBLE_EQ(doc.Header().FiscalizeDateTime, kNow);
}

// With no items there is nothing to record, yet the document still counts as printed and gets its
// time.
TEST_P(CashTest, AnEmptyDocumentIsMarkedPrinted) {
  Doc doc(GetParam().type);
  ExpectSuccess(Print(doc));
  EXPECT_EQ(Printed(), std::vector<std::string>{});
  EXPECT_EQ(doc.Header().Fiscalized, 1);
  EXPECT_DOUBLE_EQ(doc.Header().FiscalizeDateTime, kNow);
}

TEST_P(CashTest, ANonTenderItemFailsBeforeAnyRecord) {
  const CashCase& c = GetParam();
  Doc doc(c.type);
  doc.Tender(1, kCash, 100);
  // The wrong item comes second, after a valid tender. No record of the 100 is expected, so the
  // item types are checked for the whole list before the first record.
  doc.Sale(2, "Milk", 10);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, 0xB0007, kClassBoundary);
  EXPECT_STREQ(request.Error.Text, "ItemType: 2 Accceptable Item Type: 3");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GetStatus", "SetMode 1 30"}));
  EXPECT_EQ(CancelMessageShown(), c.cancelMessage);
  EXPECT_EQ(doc.Header().Fiscalized, 0);
}

TEST_P(CashTest, ARecordThatFailsKeepsTheOnesBefore) {
  const CashCase& c = GetParam();
  // The first record succeeds and the second gets result 5.
  FailMethod(c.record, {0, 5});
  Doc doc(c.type);
  doc.Tender(1, kCash, 100);
  doc.Tender(2, kCash, 50);
  const PerformRequest request = Print(doc);
  ExpectFailure(request, c.recordFailure, kClassBoundary);
  EXPECT_EQ(CancelMessageShown(), c.cancelMessage);
  // Each record stands alone and there is no receipt to cancel, so the first 100 remains
  // registered although the document stays unmarked.
  EXPECT_FALSE(Called("CancelCheck"));
  EXPECT_EQ(doc.Header().Fiscalized, 0);
}

TEST_P(CashTest, StatusAndModeFailuresComeWithoutTheBox) {
  const CashCase& c = GetParam();
  const struct {
    const char* method;
    uint32_t code;
  } failures[] = {{"GetStatus", 0xB0003}, {"SetMode", 0xB0035}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.method);
    // One failing answer is enough for one pass: the SetMode case can only report 0xB0035 if
    // GetStatus works again by then.
    FailMethod(f.method, {5});
    Doc doc(c.type);
    doc.Tender(1, kCash, 100);
    const PerformRequest request = Print(doc);
    ExpectFailure(request, f.code, kClassBoundary);
    EXPECT_FALSE(Called(c.record));
  }
  // Holds for cash out too, whose box belongs to failures in the item steps only.
  EXPECT_FALSE(CancelMessageShown());
}

// The type picks the suffix, so results read CashOut and CashIn instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Twins, CashTest, testing::ValuesIn(kCashCases),
                         [](const testing::TestParamInfo<CashCase>& info) {
                           return std::string(info.param.type == 4 ? "CashOut" : "CashIn");
                         });

}  // namespace
}  // namespace qel::test
