// The X-report against a scripted printer.
#include "operations/x_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "operation_fixture.h"

namespace qel::test {
namespace {

using XReportTest = HandlerTest;

// An exact sequence is compared, so an extra, missing or reordered command fails the test.
TEST_F(XReportTest, XReportSetsReportModeAndPrints) {
  uint32_t record = 0;
  // A thrown value of 0 says only that the call returned normally; the outcome of the report
  // itself is read from request.Error, here Result 1.
  EXPECT_EQ(Run([&] { PrintXReport(context, &request, &record, sizeof record); }).thrown, 0u);
  // The next document number first: a failed report is checked against it.
  EXPECT_EQ(Commands(), (Seq{ocSetMode, ocGetOperationRegister, ocPrintXReport}));
  EXPECT_TRUE(DriverCalled("put_Mode(2)"));
  EXPECT_TRUE(DriverCalled("put_Password(99)"));
  EXPECT_TRUE(DriverCalled("put_ReportType(2)"));
  EXPECT_EQ(request.Error.ObjectID, kObjectId);
  EXPECT_EQ(request.Error.Result, 1);
}

// The clock is checked before the first command, so a mismatch leaves the printer untouched. The
// failure goes into request.Error and nothing is thrown.
TEST_F(XReportTest, XReportWithClockMismatchPrintsNothing) {
  device.ClockMismatch = true;
  uint32_t record = 0;
  EXPECT_EQ(Run([&] { PrintXReport(context, &request, &record, sizeof record); }).thrown, 0u);
  EXPECT_TRUE(Commands().empty());
  ExpectFailure(-2, fiscal_err::kClockMismatch.code, 4);
  EXPECT_STREQ(request.Error.Text, "Date/Time mismatch in fiscal printer and POS.");
}

TEST_F(XReportTest, XReportDeclinedFailsWithItsCode) {
  // Only the print command is made to fail, so the mode and register steps before it still
  // succeed.
  FailCommand(ocPrintXReport, {5});
  uint32_t record = 0;
  EXPECT_EQ(Run([&] { PrintXReport(context, &request, &record, sizeof record); }).thrown, 0u);
  ExpectFailure(-2, fiscal_err::kXReport.code, 4);
}

// Bad record arguments are thrown instead of being stored in request.Error: 3 bytes where 4 are
// needed give 4, a null record gives 2. The final check covers both calls.
TEST_F(XReportTest, XReportChecksItsRecord) {
  uint8_t record[3] = {};
  EXPECT_EQ(Run([&] { PrintXReport(context, &request, record, sizeof record); }).thrown, 4u);
  EXPECT_EQ(Run([&] { PrintXReport(context, &request, nullptr, 4); }).thrown, 2u);
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace qel::test
