// Printer attributes against a scripted printer.
#include "operations/printer_attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "operation_fixture.h"
#include "qel/operation_records.h"

namespace qel::test {
namespace {

using AttributesTest = HandlerTest;

// Reads the printer's attributes through the handler from a scripted driver, checking what lands
// in the host's record and what is kept in the device state, and then how a driver failure and a
// short record are reported.
TEST_F(AttributesTest, AttributesAreStoredAndCutToTheirFields) {
  driver.SetText("get_SerialNumber", "1234567890123456789012345");
  driver.SetText("get_MachineNumber", "MN-2");
  driver.SetText("get_UDescription", "Felix-RK");
  driver.SetText("get_INN", "7701");
  QEL_PRINTER_ATTRIBUTES record;
  // The fill pattern shows which bytes the handler leaves alone, here the host's own fields.
  std::memset(&record, 0x5A, sizeof record);

  EXPECT_EQ(Run([&] { ReadPrinterAttributes(context, &request, &record, sizeof record); }).thrown, 0u);

  EXPECT_EQ(Commands(), (Seq{ocGetAttr}));
  EXPECT_EQ(request.Error.Result, 1);
  // The 25 digits are cut to 19 characters in the record, while the device state below keeps them
  // whole.
  EXPECT_STREQ(record.SerialNumber, "1234567890123456789");
  EXPECT_STREQ(record.MachineNumber, "MN-2");
  EXPECT_STREQ(record.TaxpayerID, "7701");
  EXPECT_STREQ(record.DeviceDescription, "Felix-RK");
  EXPECT_EQ(record.HostData1[0], 0x5A);
  EXPECT_EQ(record.HostData2[0], 0x5A);
  EXPECT_EQ(device.SerialNumber, "1234567890123456789012345");
}

TEST_F(AttributesTest, AttributesFailureIsClassThree) {
  FailCommand(ocGetAttr, {5});
  QEL_PRINTER_ATTRIBUTES record{};
  EXPECT_EQ(Run([&] { ReadPrinterAttributes(context, &request, &record, sizeof record); }).thrown, 0u);
  ExpectFailure(-2, 0xB0003, 3);
  uint8_t small[1107] = {};
  // A record that is too short throws code 4, whereas the driver failure above was put into the
  // request and the call returned.
  EXPECT_EQ(Run([&] { ReadPrinterAttributes(context, &request, small, sizeof small); }).thrown, 4u);
}

}  // namespace
}  // namespace qel::test
