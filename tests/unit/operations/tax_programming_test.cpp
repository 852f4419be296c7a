// Tax table programming against a scripted printer and host.
#include "operations/tax_programming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "operation_fixture.h"

namespace qel::test {
namespace {

// Compares the tax groups assigned in the settings with the printer's table 6 and checks that only
// differing rates and names are written. The map of rows plays the printer's table: a hook on the
// driver loads the answer for each ReadTable call from the row asked for. Tests set the
// assignments and rows first, then call Program, and read the outcome from the recorded driver
// calls. Writes do not change the map.
class TaxProgramming : public HandlerTest {
 protected:
  struct Row {
    LONG rate = 0;
    std::string name;
  };
  TaxProgramming() {
    // Each entry is ID, name and rate. The 1799.9 is there to show what happens to a fraction.
    data.taxes = {{10, "VAT", 1800}, {11, "Reduced", 1799.9}, {12, "Zero", 0}};
    // Table 6 as the printer holds it; ReadTable answers from the row asked.
    driver.OnCall = [this](const std::string& call) {
      int table = 0, row = 0, field = 0;
      // Other driver calls do not match the pattern and leave the prepared answers alone.
      if (std::sscanf(call.c_str(), "ReadTable(%d,%d,%d)", &table, &row, &field) != 3) return;
      // Rate and name are both prepared whichever field is asked for. A row the test did not set
      // is created here with rate 0 and an empty name, so unassigned groups have nothing to
      // correct.
      driver.SetLong("ReadTable", printer[row].rate);
      driver.SetText("ReadTable", printer[row].name);
    };
  }
  Outcome Program() {
    uint8_t record[16] = {};
    return Run([&] { ProgramTaxes(context, &request, record, sizeof record); });
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    // Calls are kept in the order made, and a write that failed is among them.
    for (const std::string& call : driver.Calls())
      if (call.rfind("WriteTable", 0) == 0) writes.push_back(call);
    return writes;
  }
  std::vector<std::string> Reads() {
    std::vector<std::string> reads;
    for (const std::string& call : driver.Calls())
      if (call.rfind("ReadTable", 0) == 0) reads.push_back(call);
    return reads;
  }
  std::map<int, Row> printer;
};

struct TaxCase {
  const char* name;
  // 0, -1 and an ID the host does not know all count as no tax: the rate must become 0 and the
  // printer's name is left as it is.
  int32_t taxId;  // assigned to group 3
  LONG printerRate;
  std::string printerName;
  std::vector<std::string> writes;
};

class TaxProgrammingCase : public TaxProgramming, public ::testing::WithParamInterface<TaxCase> {};

TEST_P(TaxProgrammingCase, WritesOnlyWhatDiffers) {
  const TaxCase& c = GetParam();
  // The position decides the group: the third entry is group 3, held in row 3 of the table.
  settings.TaxIDs = {0, 0, c.taxId, 0};
  printer[3] = {c.printerRate, c.printerName};

  EXPECT_EQ(Program().thrown, 0u);

  EXPECT_EQ(Writes(), c.writes);
  // Rate (field 1) and name (field 2) are read for all four groups, even where no tax is assigned
  // or nothing needs writing.
  EXPECT_EQ(Reads(), (std::vector<std::string>{"ReadTable(6,1,1)", "ReadTable(6,1,2)", "ReadTable(6,2,1)",
                                               "ReadTable(6,2,2)", "ReadTable(6,3,1)", "ReadTable(6,3,2)",
                                               "ReadTable(6,4,1)", "ReadTable(6,4,2)"}));
  EXPECT_EQ(request.Error.ObjectID, kObjectId);
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(LogMessages().front(), "Program taxes");
}

// An expected write reads table, row, field, number, text; a rate leaves the text empty and a name
// carries 0 as number. In RateTruncated the host's 1799.9 is written as 1799, not rounded to 1800.
INSTANTIATE_TEST_SUITE_P(
    Groups, TaxProgrammingCase,
    ::testing::Values(TaxCase{"NoTaxRateZero", 0, 0, "Old", {}},
                      TaxCase{"NoTaxRateSet", -1, 700, "Old", {"WriteTable(6,3,1,0,)"}},
                      TaxCase{"Equal", 10, 1800, "VAT", {}},
                      TaxCase{"RateDiffers", 10, 1000, "VAT", {"WriteTable(6,3,1,1800,)"}},
                      TaxCase{"NameDiffers", 10, 1800, "Old", {"WriteTable(6,3,2,0,VAT)"}},
                      TaxCase{"UnknownHostTax", 99, 500, "Old", {"WriteTable(6,3,1,0,)"}},
                      TaxCase{"RateTruncated", 11, 0, "Reduced", {"WriteTable(6,3,1,1799,)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaxProgramming, HostFailureComesBeforeAnyTableAccess) {
  // The host's tax list is fetched first, so without it no printer row is read or changed, and the
  // host's own text reaches the request.
  data.enumAnswer = {false, 0, 0, "no database"};
  EXPECT_EQ(Program().thrown, 1u);
  EXPECT_TRUE(Commands().empty());
  ExpectFailure(-2, 1, 4);
  EXPECT_STREQ(request.Error.Text, "no database");
}

TEST_F(TaxProgramming, FailedWriteRaisesWithTheLogText) {
  // The printer's rows are empty here, so both rate and name of group 1 differ and need a write.
  settings.TaxIDs = {10, 11, 0, 0};
  FailCommand(ocWriteTable, {0, 5});  // the rate of group 1 is written, its name fails
  EXPECT_EQ(Program().thrown, 0xB0003u);
  ExpectFailure(-2, 0xB0003, 3);
  EXPECT_NE(std::string(request.Error.Text).find("ocWriteTable"), std::string::npos) << request.Error.Text;
  // Programming stops at the failed name: group 2, which would also need its rate and name, is not
  // written, and the rate already written to group 1 is not taken back.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"WriteTable(6,1,1,1800,)", "WriteTable(6,1,2,0,VAT)"}));
}

}  // namespace
}  // namespace qel::test
