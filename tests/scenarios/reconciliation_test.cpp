// What a restarted host makes of a document it left printing, from the
// printer's closed documents; and host data stored before the print state
// was kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "commands.h"
#include "documents.h"
#include "fprnemu/control.h"
#include "reconciliation.h"
#include "scenario_support.h"
#include "store.h"

namespace qel::host {
namespace {

using namespace scenario;

// Sets just the fields the settling cases turn on and leaves the rest at the defaults of
// StoredDocument. Without itemsJson the document has an empty array, so a cash document built that
// way names no tender amounts.
StoredDocument Document(int32_t docType, double total, const std::string& itemsJson = "[]") {
  StoredDocument d;
  d.docType = docType;
  d.total = total;
  d.itemsJson = itemsJson;
  return d;
}

// The amounts that count are 100 and 50.5, together 150.5. The zero tender between them must not
// ask for a printer record of its own: CashRecordsAllPrinted settles with two candidates.
const char* const kTwoCashTenders =
    R"([{"kind":"tender","tender":1,"amount":100},{"kind":"tender","tender":1,"amount":0},)"
    R"({"kind":"tender","tender":1,"amount":50.5}])";

// One call of SettlePrint: its two arguments, then the expected Settlement. When closed is false,
// the cases expect an empty foreignId and a closedAt of 0.
struct SettleCase {
  const char* name;
  StoredDocument document;
  std::vector<ClosedDocument> candidates;
  bool closed;
  const char* foreignId;
  double closedAt;
};

class Settle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settle, FindsThePrinterDocumentsOfTheDocument) {
  const SettleCase& c = GetParam();
  const Settlement s = SettlePrint(c.document, c.candidates);
  EXPECT_EQ(s.closed, c.closed);
  EXPECT_EQ(s.foreignId, c.foreignId);
  EXPECT_DOUBLE_EQ(s.closedAt, c.closedAt);
}

// A receipt must match in kind and in total. SaleAfterOthers passes over a cash-in of 40, a return
// of 40 and a sale of 39.99 before it settles on number 10, closed at 4. Cash needs a record for
// each amount other than zero: 100 and 50.5 settle at the time of the later one, 2, and give no
// number, while 100 alone settles nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        SettleCase{"SaleClosed", Document(kDocSale, 131.80), {{7, kClosedSale, 131.80, 45000.5}}, true, "7", 45000.5},
        SettleCase{"SaleAfterOthers", Document(kDocSale, 40),
                   {{7, kClosedCashIn, 40, 1}, {8, kClosedReturn, 40, 2}, {9, kClosedSale, 39.99, 3},
                    {10, kClosedSale, 40, 4}},
                   true, "10", 4},
        SettleCase{"SaleNotClosed", Document(kDocSale, 40), {}, false, "", 0},
        SettleCase{"SaleOfAnotherTotal", Document(kDocSale, 40), {{7, kClosedSale, 40.01, 1}}, false, "", 0},
        SettleCase{"ReturnClosed", Document(kDocReturn, 25), {{3, kClosedSale, 25, 1}, {4, kClosedReturn, 25, 2}},
                   true, "4", 2},
        SettleCase{"CashRecordsAllPrinted", Document(kDocCashIn, 150.5, kTwoCashTenders),
                   {{5, kClosedCashIn, 100, 1}, {6, kClosedCashIn, 50.5, 2}}, true, "", 2},
        SettleCase{"CashRecordsInPart", Document(kDocCashIn, 150.5, kTwoCashTenders), {{5, kClosedCashIn, 100, 1}},
                   false, "", 0},
        SettleCase{"CashOutIsNotCashIn", Document(kDocCashOut, 150.5, kTwoCashTenders),
                   {{5, kClosedCashIn, 100, 1}, {6, kClosedCashIn, 50.5, 2}}, false, "", 0},
        SettleCase{"CashWithoutAmountsIsNeverTakenAsPrinted", Document(kDocCashOut, 0), {{5, kClosedCashOut, 10, 1}},
                   false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same sale of 60 is tried against a closed sale of 60 and an annulment of 59, which must both
// be rejected, then against a list where the annulment of 60 comes second and supplies the time 2.
TEST(Settle, AnAnnulmentIsAnAnnulmentReceiptOfTheDocumentsTotal) {
  const StoredDocument sale = Document(kDocSale, 60);
  EXPECT_FALSE(SettleAnnulment(sale, {{4, kClosedSale, 60, 1}}).closed);
  EXPECT_FALSE(SettleAnnulment(sale, {{4, kClosedAnnulment, 59, 1}}).closed);
  const Settlement s = SettleAnnulment(sale, {{4, kClosedSale, 60, 1}, {5, kClosedAnnulment, 60, 2}});
  EXPECT_TRUE(s.closed);
  EXPECT_DOUBLE_EQ(s.closedAt, 2);
  EXPECT_EQ(s.foreignId, "") << "the annulled document keeps its own number";
}

class Restart : public HostDataTest {};

// Document 1 prints receipt before + 1 for 40 and keeps its number. Document 2 has the same total
// and starts from the same counter, so by kind, total and position that receipt would fit it too.
// Document 1's claim has to win.
TEST_F(Restart, AReceiptAnotherDocumentHoldsIsNotSettledTwice) {
  OpenFirstShift();
  const int before = FprnEmuGetDocNumber(1);
  ReceiptArguments water;
  water.goods = {"Вода", "1x40"};
  ASSERT_EQ(Run([&](Host& host) { return Receipt(host, kDocSale, water); }).status, 0);
  // A sale of the same total left printing from before that receipt.
  Run([&](Host& host) {
    // No state is set here: the row as added counts as left printing at the next start, which the
    // message checked below shows.
    StoredDocument pending = Document(kDocSale, 40);
    pending.printer = 1;
    // Taking the counter from before the first receipt puts that receipt among those this document
    // could have printed.
    pending.printerLastDocument = before;
    return host.store().AddDocument(pending) > 0 ? 0 : 1;
  });

  const RunResult r = Run(Documents);
  EXPECT_NE(r.out.find("document 2 (sale) was left printing when the host stopped: the printer did not close it"),
            std::string::npos)
      << r.out;
  // Reading the documents is another start of the host, so these states were stored and did not
  // just appear in the output.
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].state, PrintState::Fiscalised);
  EXPECT_EQ(docs[0].foreignId, std::to_string(before + 1));
  EXPECT_EQ(docs[1].state, PrintState::NotPrinted);
  EXPECT_FALSE(docs[1].fiscalized);
  EXPECT_EQ(docs[1].foreignId, "");
}

class StoredBefore : public HostDataTest {};

// Builds the database by hand with a table that has no print state column. Row 1 is fiscalised
// under number 3, row 2 is not, and the host must derive Fiscalised and Failed from that alone.
TEST_F(StoredBefore, DocumentsFromBeforeThePrintStateAreNeitherPrintingNorSettled) {
  // SetUp leaves no data directory behind, and SQLite creates a missing database file but not its
  // directory.
  std::filesystem::create_directories(data_);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_ / "qel.db").string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE host_document (doc_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " doc_type INTEGER NOT NULL, created_at REAL NOT NULL,"
                         " fiscalized_at REAL NOT NULL DEFAULT 0, annulled_at REAL NOT NULL DEFAULT 0,"
                         " fiscalized INTEGER NOT NULL DEFAULT 0, annulled INTEGER NOT NULL DEFAULT 0,"
                         " foreign_id TEXT NOT NULL DEFAULT '', total REAL NOT NULL DEFAULT 0, items TEXT NOT NULL);"
                         "INSERT INTO host_document (doc_type, created_at, fiscalized_at, fiscalized, foreign_id,"
                         " total, items) VALUES (1, 45000, 45000.1, 1, '3', 40, '[]'), (1, 45000, 0, 0, '', 25, '[]');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The handle is released before the host opens the same file.
  sqlite3_close(db);

  const RunResult r = Run(Documents);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("left printing"), std::string::npos) << r.out;
  ExpectInOrder(r.out, {"documents (2)", "fiscalised", "failed"});
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].state, PrintState::Fiscalised);
  EXPECT_EQ(docs[0].foreignId, "3");
  EXPECT_EQ(docs[1].state, PrintState::Failed);
}

}  // namespace
}  // namespace qel::host
