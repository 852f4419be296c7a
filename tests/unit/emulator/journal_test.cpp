// The printer's journal of what it finished, kept in its saved state: the
// fiscal documents it completed, as a host reads them after it lost track of
// a document, and every entry as a line of text, as tests compare it.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

constexpr int kDevice = 1;

// Works on a single device in mode 1 and reads the journal in both its forms: Text for lines with
// every kind of entry, After for records of fiscal documents only.
class JournalTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(kDevice), kOk);
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  }
  // Registers one position of a receipt of the given driver method.
  LONG Position(HRESULT (QEL_CALL IFprnM45::*method)(LONG*), double price) {
    // Used for returns and annulments, which have no wrapper in Driver. Unlike Driver::Sale it
    // writes only price, quantity and department, and leaves the name alone.
    d->put_Price(price);
    d->put_Quantity(1.0);
    d->put_Department(1);
    return d.Call(method);
  }
  LONG Close() { return d.Call(&IFprnM45::CloseCheck); }
  std::string Text() {
    // Asks for the length, reads with one byte more for the terminator, then cuts that byte off.
    std::string text(static_cast<size_t>(FprnEmuGetJournal(kDevice, nullptr, 0)) + 1, '\0');
    FprnEmuGetJournal(kDevice, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
  }
  // The file name carries the device number, so it has to change together with kDevice.
  std::filesystem::path StateFile() const { return std::filesystem::path(stateDir_) / "device1.json"; }
  // Gives the documents with numbers above the given one, oldest first; 0 gives them all. The
  // first call only counts, the second fills, and both must report the same number.
  std::vector<FprnEmuClosedDocument> After(int number) {
    std::vector<FprnEmuClosedDocument> entries(static_cast<size_t>(FprnEmuGetClosedDocuments(kDevice, number, nullptr, 0)));
    const int count = FprnEmuGetClosedDocuments(kDevice, number, entries.data(), static_cast<int>(entries.size()));
    EXPECT_EQ(count, static_cast<int>(entries.size()));
    return entries;
  }
  Driver d;
};

// Six numbers are used but five documents listed. Cash in takes 1, the sale 2 (200.00 less 10.00 =
// 190.00), the cancelled receipt 3, the return 4, the annulment 5 and cash out 6. In the records
// type 1 is a sale, 2 a return, 3 an annulment, 4 cash in and 5 cash out.
TEST_F(JournalTest, HoldsClosedReceiptsAndCashRecordsButNotCancelledReceipts) {
  ASSERT_EQ(d.Cash(true, 500.0), kOk);
  ASSERT_EQ(d.Sale(200.0), kOk);
  ASSERT_EQ(d.Discount(10.0, 0), kOk);
  ASSERT_EQ(d.Pay(200.0), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(d.Sale(99.0), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  ASSERT_EQ(Position(&IFprnM45::Return, 40.0), kOk);
  ASSERT_EQ(d.Pay(40.0), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(Position(&IFprnM45::Annulate, 25.5), kOk);
  ASSERT_EQ(d.Pay(25.5), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(d.Cash(false, 30.0), kOk);
  const int last = FprnEmuGetDocNumber(kDevice);
  FprnEmuReload();  // the journal is part of the saved state

  struct Expected {
    int number;
    int type;
    double total;
  };
  // The cancelled receipt took number 3 but is no fiscal document.
  const Expected expected[] = {{1, 4, 500.0}, {2, 1, 190.0}, {4, 2, 40.0}, {5, 3, 25.5}, {6, 5, 30.0}};
  const std::vector<FprnEmuClosedDocument> all = After(0);
  ASSERT_EQ(all.size(), std::size(expected));
  EXPECT_EQ(last, 6);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].number, expected[i].number) << i;
    EXPECT_EQ(all[i].type, expected[i].type) << i;
    EXPECT_DOUBLE_EQ(all[i].total, expected[i].total) << i;
    // An OLE date-time counts days from 30 December 1899, so 40000 falls in July 2009; a Unix time
    // or a zero would stand out.
    EXPECT_GT(all[i].closedAt, 40000.0) << "an OLE date-time of the printer clock";
    if (i > 0) {
      // Equal times are allowed, since two documents can be completed within one step of the
      // clock.
      EXPECT_GE(all[i].closedAt, all[i - 1].closedAt);
    }
  }

  // The number itself is excluded: asking after 3 gives 4, 5 and 6. A host passes the last number
  // it knows and gets only what it missed.
  const std::vector<FprnEmuClosedDocument> later = After(3);
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later.front().number, 4);
  FprnEmuClosedDocument one[1] = {};
  EXPECT_EQ(FprnEmuGetClosedDocuments(kDevice, 0, one, 1), 5) << "the count of all, however few fit";
  EXPECT_EQ(one[0].number, 1);
  // Nothing is newer than the last document, so the answer is 0 and not an error.
  EXPECT_EQ(FprnEmuGetClosedDocuments(kDevice, last, one, 1), 0);
  EXPECT_EQ(FprnEmuGetClosedDocuments(0, 0, one, 1), 0) << "no device 0";
}

// 205 documents less the 200 kept drops numbers 1 to 5, so the list runs from 6 to 205. Numbering
// goes on regardless of what was dropped.
TEST_F(JournalTest, KeepsTheNewestTwoHundredDocuments) {
  for (int i = 0; i < 205; ++i) ASSERT_EQ(d.Cash(true, 1.0), kOk);
  FprnEmuReload();  // as saved after the oldest went
  const std::vector<FprnEmuClosedDocument> all = After(0);
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front().number, 6);
  EXPECT_EQ(all.back().number, 205);
}

TEST_F(JournalTest, ItsTextReadsTheSavedEntriesWholeAfterARestart) {
  ASSERT_EQ(d.Cash(true, 100.0), kOk);
  // Moves only the point from which the text starts. The entries before it stay in the saved
  // journal and come back at the end of this test.
  FprnEmuClearJournal();
  ASSERT_EQ(d.Sale(12.5, W("Хлеб"), 2.0), kOk);
  ASSERT_EQ(d.Sale(30.0, W("Молоко")), kOk);
  // Destination 1 takes the 5.00 off the latest position, the milk: 30.00 becomes 25.00. With
  // 25.00 for the bread and a receipt charge of 1.00 the total is 51.00, paid as 40.00 and 11.00.
  ASSERT_EQ(d.Discount(5.0, 1), kOk);
  ASSERT_EQ(d.Discount(1.0, 0, true), kOk);
  ASSERT_EQ(d.Pay(40.0), kOk);
  ASSERT_EQ(d.Pay(11.0, 2), kOk);
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(d.Sale(7.0), kOk);
  ASSERT_EQ(d.Call(&IFprnM45::CancelCheck), kOk);
  const std::string expected =
      "receipt #2 sale | Хлеб 12.50 x2 = 25.00 | Молоко 30.00 x1 = 25.00 | adjustment 1.00 | total 51.00"
      " | paid 40.00 0.00 11.00 0.00\n"
      "cancelled #3 sale\n";
  ASSERT_EQ(Text(), expected) << "from the clearing on";

  // A reload keeps the starting point as well as the entries, so the text is the same before and
  // after.
  FprnEmuReload();
  EXPECT_EQ(Text(), expected) << "the saved journal, from the same entry on";
  ASSERT_EQ(d.Cash(false, 20.0), kOk);
  EXPECT_EQ(Text(), expected + "cash out #4 20.00\n");
  // A host that sets the directory again starts over: all the saved journal.
  ASSERT_EQ(FprnEmuSetStateDirectory(stateDir_.c_str()), 0);
  // Setting the directory, even the same one, forgets the starting point, so the shift opening and
  // cash in #1 show again before the rest.
  EXPECT_EQ(Text(), "shift 1 opened\ncash in #1 100.00\n" + expected + "cash out #4 20.00\n");
}

// Rewrites the saved file by hand into the older, shorter form of the journal and checks that both
// ways of reading it still work and that new entries follow on.
TEST_F(JournalTest, AStateSavedWhenTheJournalHeldOnlyFiscalDocumentsLoads) {
  ASSERT_EQ(d.Cash(true, 10.0), kOk);
  // Must come before the edit. The emulator goes back to the file at its next use, so the Cash
  // call below finds the edited state and not the one held in memory.
  FprnEmuReload();
  // As an emulator that kept [number, type, total, closed at] left its file.
  std::stringstream text;
  text << std::ifstream(StateFile(), std::ios::binary).rdbuf();
  nlohmann::json state = nlohmann::json::parse(text.str());
  // Totals are stored in hundredths: 1000 reads back as 10.00, 9950 as 99.50 and 250 as 2.50.
  state["journal"] = nlohmann::json::array({{1, 4, 1000, 45000.5}, {2, 1, 9950, 45000.75}, {3, 3, 250, 45001.0}});
  state.erase("journalRecorded");
  // Matches the last entry written above, so the next document is number 4.
  state["lastDocNumber"] = 3;
  // The stream is a temporary, flushed and closed at the end of this statement, before the
  // emulator reads the file.
  std::ofstream(StateFile(), std::ios::binary | std::ios::trunc) << state.dump(1);

  ASSERT_EQ(d.Cash(true, 5.0), kOk);
  struct Expected {
    int number, type;
    double total, closedAt;
  };
  // The last row is the new cash-in. Its 0 marks a time taken from the printer clock, which the
  // loop below does not compare.
  const Expected expected[] = {{1, 4, 10.0, 45000.5}, {2, 1, 99.5, 45000.75}, {3, 3, 2.5, 45001.0}, {4, 4, 5.0, 0}};
  const std::vector<FprnEmuClosedDocument> all = After(0);
  ASSERT_EQ(all.size(), std::size(expected));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].number, expected[i].number) << i;
    EXPECT_EQ(all[i].type, expected[i].type) << i;
    EXPECT_DOUBLE_EQ(all[i].total, expected[i].total) << i;
    if (expected[i].closedAt > 0) {
      EXPECT_DOUBLE_EQ(all[i].closedAt, expected[i].closedAt) << i;
    }
  }
  // The short entries hold no positions, adjustment or payments, so those parts are left out or
  // printed as 0.00 beside the stored total. There is no shift line because the array put into the
  // file replaced the one that held it.
  EXPECT_EQ(Text(),
            "cash in #1 10.00\nreceipt #2 sale | adjustment 0.00 | total 99.50 | paid 0.00 0.00 0.00 0.00\n"
            "receipt #3 annulment | adjustment 0.00 | total 2.50 | paid 0.00 0.00 0.00 0.00\ncash in #4 5.00\n");
}

}  // namespace
}  // namespace qel::emulator::test
