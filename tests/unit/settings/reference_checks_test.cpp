// The tender check and the tax filter against the printer mapping.
#include "settings/reference_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors.h"
#include "qel/operation_records.h"

namespace qel::test {
namespace {

// Differs from the -1 the fixture passes when it resets the block, so a test can see that the
// object number was written.
constexpr int32_t kObject = 7;

// Holds a small mapping and the block and list the checks write to. Tenders 3, 4 and 5 are mapped,
// spread over two payment means; taxes 21 and 23 are assigned, with zeros in the places between
// and after.
class ReferenceCheckTest : public ::testing::Test {
 protected:
  ReferenceCheckTest() : settings(InstallationDefaults{}, nullptr) {
    settings.ResetToDefaults();
    settings.PaymentMeanByIndex(1)->TenderIDs = {3};
    settings.PaymentMeanByIndex(2)->TenderIDs = {4, 5};
    settings.TaxIDs = {21, 0, 23, 0};
    ResetBlock(block, -1, 0);
  }
  // Builds the host's record over its own copy of the list, which lives until the check has
  // returned. Gives 0 when nothing was thrown, else the thrown code.
  uint32_t CheckTenders(std::vector<int32_t> tenders) {
    QEL_TENDER_CHECK_DATA record{static_cast<uint32_t>(tenders.size()), tenders.data()};
    return Guard([&] { RunTenderCheck(settings, stored, block, kObject, &record, sizeof record); });
  }
  // Turns a thrown ErrorCode into its number. Other exceptions pass through and fail the test.
  template <typename Body>
  static uint32_t Guard(Body&& body) {
    try {
      body();
    } catch (const ErrorCode& e) {
      return e.code;
    }
    return 0;
  }

  CQELFPCfg settings;
  // Starts with an ID no test hands in, so a refused call can be told from one that replaced the
  // list.
  std::vector<int32_t> stored = {99};
  __QEL_ERROR_INFO block{};
};

// Unmapped tenders are not an exception: the call returns normally and the block carries the
// finding. Tender 3 is mapped, so 7 and 12 are named, and the whole list is stored all the same.
TEST_F(ReferenceCheckTest, UnmappedTendersAreNamed) {
  EXPECT_EQ(CheckTenders({3, 7, 12}), 0u);
  EXPECT_EQ(block.Result, -2);
  EXPECT_EQ(block.ErrorCode, 0xB0001u);
  EXPECT_EQ(block.ErrorClass, 3);
  EXPECT_STREQ(block.Text, "Tenders not mapped:  7 12.");
  EXPECT_EQ(stored, (std::vector<int32_t>{3, 7, 12}));
}

struct MappedCase {
  const char* name;
  std::vector<int32_t> tenders;
};

// Adds a list parameter to the fixture, so each case starts from a fresh block and mapping.
class TenderCheckSuccess : public ReferenceCheckTest, public ::testing::WithParamInterface<MappedCase> {};

TEST_P(TenderCheckSuccess, SetsTheComponentsSuccess) {
  EXPECT_EQ(CheckTenders(GetParam().tenders), 0u);
  EXPECT_EQ(block.ObjectID, kObject);
  EXPECT_EQ(block.Result, 1);
  EXPECT_EQ(block.ErrorCode, 0u);
  EXPECT_EQ(block.ErrorClass, 0);
  EXPECT_STREQ(block.Text, "");
  EXPECT_EQ(stored, GetParam().tenders);
}

// An empty list has nothing unmapped and succeeds. The second list is out of order to show that it
// is stored as given.
INSTANTIATE_TEST_SUITE_P(Lists, TenderCheckSuccess,
                         ::testing::Values(MappedCase{"Empty", {}}, MappedCase{"AllMapped", {5, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null record is code 2 even with a size beside it, and a record one byte short is code 4. Both
// are refused before the stored list changes.
TEST_F(ReferenceCheckTest, RecordChecksComeFirst) {
  QEL_TENDER_CHECK_DATA tenders{0, nullptr};
  EXPECT_EQ(Guard([&] { RunTenderCheck(settings, stored, block, kObject, nullptr, 8); }), 2u);
  EXPECT_EQ(Guard([&] { RunTenderCheck(settings, stored, block, kObject, &tenders, sizeof tenders - 1); }), 4u);
  QEL_TAX_FILTER_DATA taxes{0, nullptr, nullptr};
  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, nullptr, 12); }), 2u);
  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, &taxes, sizeof taxes - 1); }), 4u);
  EXPECT_EQ(stored, (std::vector<int32_t>{99}));
}

// A count whose array the host left out is missing data, refused before
// anything is read or written.
TEST_F(ReferenceCheckTest, CountWithoutItsArrayIsRefusedAsMissingData) {
  QEL_TENDER_CHECK_DATA tenders{2, nullptr};
  EXPECT_EQ(Guard([&] { RunTenderCheck(settings, stored, block, kObject, &tenders, sizeof tenders); }), 2u);
  EXPECT_EQ(stored, (std::vector<int32_t>{99}));

  const std::vector<int32_t> in = {21, 22};
  // The filter writes an ID or -1, so a remaining 555 proves that an entry was not written.
  std::vector<int32_t> out(in.size(), 555);
  QEL_TAX_FILTER_DATA noInput{2, nullptr, out.data()};
  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, &noInput, sizeof noInput); }), 2u);
  EXPECT_EQ(out, (std::vector<int32_t>{555, 555}));
  // The input is complete here, which leaves the missing output array as the one reason to refuse.
  QEL_TAX_FILTER_DATA noOutput{2, in.data(), nullptr};
  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, &noOutput, sizeof noOutput); }), 2u);
  EXPECT_EQ(block.Result, 0) << "nothing reported as done";

  // Without entries there is nothing to point at.
  QEL_TAX_FILTER_DATA none{0, nullptr, nullptr};
  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, &none, sizeof none); }), 0u);
  EXPECT_EQ(block.Result, 1);
}

// Each output entry answers the input entry at the same place: 23 and 21 are assigned and come
// back, 22 and 7 are not and become -1. The order is the host's, not that of the settings.
TEST_F(ReferenceCheckTest, TaxFilterCopiesAssignedIdsAndMarksTheRest) {
  const std::vector<int32_t> in = {23, 22, 21, 7};
  std::vector<int32_t> out(in.size(), 555);
  QEL_TAX_FILTER_DATA record{static_cast<uint32_t>(in.size()), in.data(), out.data()};

  EXPECT_EQ(Guard([&] { RunTaxFilter(settings, block, kObject, &record, sizeof record); }), 0u);

  // The ID itself, not its group number.
  EXPECT_EQ(out, (std::vector<int32_t>{23, -1, 21, -1}));
  EXPECT_EQ(block.ObjectID, kObject);
  EXPECT_EQ(block.Result, 1);
}

}  // namespace
}  // namespace qel::test
