// Shift totals against a scripted printer.
#include "operations/shift_totals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "operation_fixture.h"
#include "qel/operation_records.h"

namespace qel::test {
namespace {

using ShiftTotalsTest = HandlerTest;

// Checks how shift totals are filled from a single printer register holding the cash sum. Each
// case gives the tenders of the first payment mean, the tenders the host asks for and a raw
// register value; the test builds the host's arrays from them, runs ReadShiftTotals and compares
// every entry. The cash goes to one tender, the other tenders get zero, and values the printer is
// not asked for are reported as -1. The remaining tests cover requests with no tenders or with
// missing arrays.
struct TotalsCase {
  const char* name;
  std::vector<int32_t> cashMeanTenders;
  std::vector<int32_t> requested;
  int16_t pointPosition;
  double registerSum;
  // The requested tender that also belongs to the first payment mean, else the first one
  // requested: {4, 9} against {5, 7} shares nothing, so 5 takes the cash.
  int32_t cashTender;
  double cash;
};

class ShiftTotals : public HandlerTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(ShiftTotals, ReportsCashInTheCashTenderOnly) {
  const TotalsCase& c = GetParam();
  settings.PaymentMeanByIndex(0)->TenderIDs = c.cashMeanTenders;
  commands.PointPosition = c.pointPosition;
  driver.SetDouble("get_Summ", c.registerSum);
  std::vector<QEL_TOTALS_TENDER> tenders(c.requested.size());
  // The filler shows that the host's own bytes survive. The tender IDs must be set after it.
  std::memset(tenders.data(), 0x5A, tenders.size() * sizeof(QEL_TOTALS_TENDER));
  for (size_t i = 0; i < c.requested.size(); ++i) tenders[i].TenderID = c.requested[i];
  std::vector<QEL_TOTALS_TAX> taxes(2);
  QEL_SHIFT_TOTALS_DATA totals{static_cast<uint32_t>(tenders.size()), tenders.data(),
                               static_cast<uint32_t>(taxes.size()), taxes.data()};

  EXPECT_EQ(Run([&] { ReadShiftTotals(context, &request, &totals, sizeof totals); }).thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{ocGetSessionTotals}));
  EXPECT_TRUE(DriverCalled("put_RegisterNumber(12)"));
  EXPECT_EQ(request.Error.Result, 1);
  for (const QEL_TOTALS_TENDER& entry : tenders) {
    EXPECT_EQ(entry.CashTenderID, c.cashTender);
    // With 5 and 9 requested and 9 as the cash tender, entry 5 must hold 0.0 and entry 9 the
    // 123.45.
    EXPECT_DOUBLE_EQ(entry.Amount, entry.TenderID == c.cashTender ? c.cash : 0.0) << entry.TenderID;
    for (double value : entry.Unavailable) EXPECT_EQ(value, -1.0);
    EXPECT_EQ(entry.HostData[0], 0x5A);
  }
  for (const QEL_TOTALS_TAX& tax : taxes) {
    EXPECT_EQ(tax.Value, -1);
    EXPECT_EQ(tax.Amount, -1.0);
  }
}

// Point position 0 divides the register value by 100 and position 1 by 10000, so 150000 becomes
// 1500.0 or 15.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftTotals,
    ::testing::Values(TotalsCase{"CashMeanTenderRequested", {9}, {5, 9}, 0, 12345, 9, 123.45},
                      TotalsCase{"CashMeanEmpty", {}, {5, 9}, 0, 12345, 5, 123.45},
                      TotalsCase{"CashMeanTenderNotRequested", {4, 9}, {5, 7}, 0, 12345, 5, 123.45},
                      TotalsCase{"PointPositionZero", {5}, {5}, 0, 150000, 5, 1500.0},
                      TotalsCase{"PointPositionOne", {5}, {5}, 1, 150000, 5, 15.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShiftTotalsTest, ShiftTotalsWithoutTendersFail) {
  QEL_SHIFT_TOTALS_DATA totals{0, nullptr, 0, nullptr};
  EXPECT_EQ(Run([&] { ReadShiftTotals(context, &request, &totals, sizeof totals); }).thrown, 0u);
  // A zero count is reported in the request with nothing thrown, unlike a count without its array,
  // which is thrown as code 2.
  ExpectFailure(-2, 0xB0000, 4);
  EXPECT_STREQ(request.Error.Text, "Invalid request: Total tenders count = 0");
}

TEST_F(ShiftTotalsTest, ShiftTotalsWithACountButNoArrayAreRefusedBeforeThePrinterIsAsked) {
  QEL_TOTALS_TENDER tender{};
  tender.TenderID = 5;
  // The second request has a valid tender array and lacks only the tax array. Both arrays must
  // therefore be checked before the first entry is written, which the zero CashTenderID confirms
  // at the end.
  const QEL_SHIFT_TOTALS_DATA cases[] = {{2, nullptr, 0, nullptr}, {1, &tender, 3, nullptr}};
  for (QEL_SHIFT_TOTALS_DATA totals : cases) {
    EXPECT_EQ(Run([&] { ReadShiftTotals(context, &request, &totals, sizeof totals); }).thrown, 2u)
        << totals.TenderCount << " tenders, " << totals.TaxCount << " taxes";
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(tender.CashTenderID, 0) << "no entry written";
}

}  // namespace
}  // namespace qel::test
