// qelhost tape: the printer's paper tape cut into its documents at the tear
// lines, and the last of them listed.
#include <string>
#include <vector>

#include "commands.h"
#include "documents.h"
#include "scenario_support.h"
#include "tape_picture.h"

namespace qel::host::scenario {
namespace {

const std::string kTear(kTapeColumns, '-');

TEST(TapeDocuments, EachEndsAtItsTearLineAndWhatFollowsTheLastIsStillPrinting) {
  struct Case {
    const char* what;
    TapeLines tape;
    std::vector<bool> tears;
    std::vector<TapeLines> documents;
  };
  const Case cases[] = {
      {"nothing printed", {}, {}, {}},
      {"two documents", {"a", "b", kTear, "c", kTear}, {false, false, true, false, true}, {{"a", "b"}, {"c"}}},
      {"one still printing", {"a", kTear, "b"}, {false, true, false}, {{"a"}, {"b"}}},
      {"dashes printed as text", {"a", kTear, "b", kTear}, {false, false, false, true}, {{"a", kTear, "b"}}},
      {"a tear line alone is an empty document", {kTear}, {true}, {{}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TapeDocuments(c.tape, c.tears), c.documents) << c.what;
}

class TapeCommand : public HostDataTest {};

ReceiptArguments Sale(const std::string& name) {
  ReceiptArguments sale;
  sale.goods = {name, "1x10"};
  return sale;
}

TEST_F(TapeCommand, ListsTheLastDocumentsNewestLast) {
  OpenFirstShift();
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Sale("Чай")); }).status, 0);
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Sale("Кофе")); }).status, 0);

  const RunResult last = Run([](Host& host) { return Tape(host, 1, ""); });
  ASSERT_EQ(last.status, 0) << last.out;
  EXPECT_NE(last.out.find("tape | Кофе"), std::string::npos) << last.out;
  EXPECT_EQ(last.out.find("Чай"), std::string::npos) << last.out;

  // More than there are gives all of them: the shift opening, its empty
  // receipt and the two sales.
  const RunResult all = Run([](Host& host) { return Tape(host, 10, ""); });
  ASSERT_EQ(all.status, 0) << all.out;
  EXPECT_NE(all.out.find("the last 4 documents"), std::string::npos) << all.out;
  ExpectInOrder(all.out, {"ОТКРЫТИЕ СМЕНЫ", "tape | " + kTear, "tape | Чай", "tape | " + kTear, "tape | Кофе"});
}

// A template's separator, a whole line of '-', looks like a tear line; the
// printer's own record tells them apart, in a later run of the host too.
TEST_F(TapeCommand, ALineOfDashesPrintedAsTextEndsNoDocument) {
  OpenFirstShift();
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Sale(kTear)); }).status, 0);
  ASSERT_EQ(Run([](Host& host) { return Receipt(host, kDocSale, Sale("Кофе")); }).status, 0);

  const RunResult r = Run([](Host& host) { return Tape(host, 2, ""); });
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("the last 2 documents"), std::string::npos) << r.out;
  // The first sale, whose goods line is the dashes, whole; then the second.
  ExpectInOrder(r.out, {"ПРОДАЖА", "tape | " + kTear, "ИТОГ", "tape | " + kTear, "ПРОДАЖА", "tape | Кофе"});
  EXPECT_EQ(Count(r.out, "tape | " + kTear), 2) << r.out;
}

TEST_F(TapeCommand, AnEmptyTapeFails) {
  const RunResult r = Run([](Host& host) { return Tape(host, 1, ""); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("has printed nothing"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qel::host::scenario
