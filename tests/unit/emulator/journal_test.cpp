// The printer's journal of the fiscal documents it completed, as a host
// reads it after it lost track of a document.
#include <vector>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

constexpr int kDevice = 1;

class JournalTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    ASSERT_EQ(d.Enable(kDevice), kOk);
    ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  }
  // Registers one position of a receipt of the given driver method.
  LONG Position(HRESULT (QEL_CALL IFprnM45::*method)(LONG*), double price) {
    d->put_Price(price);
    d->put_Quantity(1.0);
    d->put_Department(1);
    return d.Call(method);
  }
  LONG Close() { return d.Call(&IFprnM45::CloseCheck); }
  std::vector<FprnEmuClosedDocument> After(int number) {
    std::vector<FprnEmuClosedDocument> entries(static_cast<size_t>(FprnEmuGetClosedDocuments(kDevice, number, nullptr, 0)));
    const int count = FprnEmuGetClosedDocuments(kDevice, number, entries.data(), static_cast<int>(entries.size()));
    EXPECT_EQ(count, static_cast<int>(entries.size()));
    return entries;
  }
  Driver d;
};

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
    EXPECT_GT(all[i].closedAt, 40000.0) << "an OLE date-time of the printer clock";
    if (i > 0) {
      EXPECT_GE(all[i].closedAt, all[i - 1].closedAt);
    }
  }

  const std::vector<FprnEmuClosedDocument> later = After(3);
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later.front().number, 4);
  FprnEmuClosedDocument one[1] = {};
  EXPECT_EQ(FprnEmuGetClosedDocuments(kDevice, 0, one, 1), 5) << "the count of all, however few fit";
  EXPECT_EQ(one[0].number, 1);
  EXPECT_EQ(FprnEmuGetClosedDocuments(kDevice, last, one, 1), 0);
  EXPECT_EQ(FprnEmuGetClosedDocuments(0, 0, one, 1), 0) << "no device 0";
}

TEST_F(JournalTest, KeepsTheNewestTwoHundredDocuments) {
  for (int i = 0; i < 205; ++i) ASSERT_EQ(d.Cash(true, 1.0), kOk);
  const std::vector<FprnEmuClosedDocument> all = After(0);
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front().number, 6);
  EXPECT_EQ(all.back().number, 205);
}

}  // namespace
}  // namespace qel::emulator::test
