// Host reference lists filled from a host data library in memory.
#include "settings/reference_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host_data.h"

namespace qel::test {
namespace {

// Handed to Fill and expected again in each fetch the lists make.
constexpr uint16_t kLanguage = 25;

// Puts the in-memory host in place for each test and supplies a block for the lists to report in.
// Fill turns a thrown ErrorCode into its number, 0 meaning that none was thrown, so tests can
// compare the code and then look at the block.
class ReferenceListTest : public ::testing::Test {
 protected:
  ReferenceListTest() { ResetBlock(block, 7, 0); }
  template <typename List>
  uint32_t Fill(List& list) {
    try {
      list.Fill(block, kLanguage);
    } catch (const ErrorCode& e) {
      return e.code;
    }
    return 0;
  }
  // Collects one number from each record in list order, which makes the sorting visible. The
  // record type is taken from what At returns; decltype does not run the call, so an empty list is
  // fine.
  template <typename List>
  static std::vector<int32_t> Keys(const List& list, int32_t (*key)(const typename std::remove_pointer<
                                                          decltype(list.At(0))>::type*)) {
    std::vector<int32_t> keys;
    for (size_t i = 0; i < list.Count(); ++i) keys.push_back(key(list.At(i)));
    return keys;
  }
  static int32_t TaxIdOf(const __QEL_TAX_INFO* r) { return r->Tax.TaxID; }
  static int32_t TenderIdOf(const __QEL_TENDER_INFO* r) { return r->TenderID; }

  // Its constructor installs the host table, so it has to live as long as a test fills lists.
  HostData data;
  __QEL_ERROR_INFO block{};
};

// The host lists 30, 10, 20 and the records are fetched in that order; sorting shows up in the
// finished list.
TEST_F(ReferenceListTest, TaxesAreFetchedByKeyAndSorted) {
  data.taxes = {{30, "C", 1000}, {10, "A", 1800}, {20, "B", 0}};
  CTaxes taxes;

  EXPECT_EQ(Fill(taxes), 0u);

  EXPECT_EQ(data.fetchedKeys, (std::vector<int32_t>{30, 10, 20}));
  // Covers the enumeration and the three fetches, as both kinds of call record their context.
  for (uint32_t context : data.contexts) EXPECT_EQ(context, 1u);
  for (uint16_t language : data.languages) EXPECT_EQ(language, kLanguage);
  EXPECT_EQ(Keys(taxes, &TaxIdOf), (std::vector<int32_t>{10, 20, 30}));
  ASSERT_NE(taxes.Find(20), nullptr);
  EXPECT_STREQ(taxes.Find(20)->Info.Name, "B");
  EXPECT_EQ(taxes.Find(30)->Tax.Rate, 1000);
  // Lies between two existing keys, where a search that settles for the nearest one would go
  // wrong.
  EXPECT_EQ(taxes.Find(15), nullptr);
  EXPECT_EQ(block.Result, 1);
}

TEST_F(ReferenceListTest, TendersAreSortedAsUnsignedAndPreset) {
  // As a signed number -1 would come first; as unsigned it is 0xFFFFFFFF and comes last. Find must
  // use the same order to reach it.
  data.tenders = {{-1, "minus one"}, {5, "Cash"}, {2, "Card"}};
  CTenders tenders;

  EXPECT_EQ(Fill(tenders), 0u);

  // -1 is the largest key as unsigned.
  EXPECT_EQ(Keys(tenders, &TenderIdOf), (std::vector<int32_t>{2, 5, -1}));
  ASSERT_NE(tenders.Find(-1), nullptr);
  EXPECT_STREQ(tenders.Find(-1)->Info.Name, "minus one");
  // Fields only the host knows keep their presets.
  const __QEL_TENDER_INFO* cash = tenders.Find(5);
  // The in-memory host writes just the ID and the name, so these values were set before the fetch.
  EXPECT_EQ(cash->HostValue1, -1);
  EXPECT_EQ(cash->Rate, 1.0);
  EXPECT_EQ(cash->Flag, 1);
}

// The second fill lists tax 3 alone; 1 and 2 must not survive from the first.
TEST_F(ReferenceListTest, RefillStartsFromAnEmptyList) {
  data.taxes = {{1, "A", 0}, {2, "B", 0}};
  CTaxes taxes;
  ASSERT_EQ(Fill(taxes), 0u);
  data.taxes = {{3, "C", 0}};
  ASSERT_EQ(Fill(taxes), 0u);
  EXPECT_EQ(Keys(taxes, &TaxIdOf), (std::vector<int32_t>{3}));
}

TEST_F(ReferenceListTest, NothingToListIsAnEmptySuccess) {
  data.taxes = {{1, "A", 0}};
  // Result 0 would be a failure with another code or none. With this one the fill succeeds, and
  // the host's code and text do not stay in the block.
  data.enumAnswer = {true, 0, kHostNothingToList, "nothing"};
  CTaxes taxes;

  EXPECT_EQ(Fill(taxes), 0u);

  EXPECT_EQ(taxes.Count(), 0u);
  EXPECT_EQ(block.Result, 1);
  EXPECT_EQ(block.ErrorCode, 0u);
  EXPECT_STREQ(block.Text, "");
}

// One scripted answer to the enumeration, with the code expected as an exception and the class,
// text and tag expected in the block.
struct FillFailure {
  const char* name;
  HostData::EnumAnswer answer;
  uint32_t thrown;
  int32_t errorClass;
  const char* text;
  uint16_t textTag;  // the host's tag stays with the host's text
};

class ReferenceFillFailure : public ReferenceListTest, public ::testing::WithParamInterface<FillFailure> {};

TEST_P(ReferenceFillFailure, IsWrittenIntoTheBlockAndRaised) {
  const FillFailure& c = GetParam();
  data.enumAnswer = c.answer;
  CTaxes taxes;

  EXPECT_EQ(Fill(taxes), c.thrown);

  // The host's own result is kept when the call returned and gave a code; in the other cases the
  // result is set to -2. The thrown code and the block's code are the same.
  EXPECT_EQ(block.Result, c.answer.returned && c.answer.code ? c.answer.result : -2);
  EXPECT_EQ(block.ErrorCode, c.thrown);
  EXPECT_EQ(block.ErrorClass, c.errorClass);
  EXPECT_STREQ(block.Text, c.text);
  EXPECT_EQ(block.TextTag, c.textTag);
}

// A call that returned false keeps the host's text and tag, with code 1 and class 4. Without a
// result and without a code the text "stale" is dropped together with its tag, and the class is 3.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReferenceFillFailure,
    ::testing::Values(FillFailure{"CallFailed", {false, 0, 0, "db down", 0x77}, 1, 4, "db down", 0x77},
                      FillFailure{"NoResultNoCode", {true, 0, 0, "stale", 0x77}, 1, 3, "", 0},
                      // A host code is raised as it stands.
                      FillFailure{"NoResultWithCode", {true, -2, 0x60001, "locked", 0x77}, 0x60001, 0, "locked",
                                  0x77}),
    [](const auto& info) { return std::string(info.param.name); });

// Here returns is copied to failReturns, so true means that the fetch of the record returns false.
struct RecordFailure {
  const char* name;
  bool returns;
  uint32_t code;
  uint32_t thrown;
};

class ReferenceRecordFailure : public ReferenceListTest, public ::testing::WithParamInterface<RecordFailure> {};

// Tax 2 of three fails. Its key is recorded, while tax 3 is not asked for.
TEST_P(ReferenceRecordFailure, IsPassedOn) {
  data.taxes = {{1, "A", 0}, {2, "B", 0}, {3, "C", 0}};
  data.failKey = 2;
  data.failReturns = GetParam().returns;
  data.failCode = GetParam().code;
  CTaxes taxes;

  EXPECT_EQ(Fill(taxes), GetParam().thrown);

  // The enumeration stops at the failed record.
  EXPECT_EQ(data.fetchedKeys, (std::vector<int32_t>{1, 2}));
}

// A host code is thrown unchanged; a false return, or a missing result without a code, becomes 1.
INSTANTIATE_TEST_SUITE_P(Answers, ReferenceRecordFailure,
                         ::testing::Values(RecordFailure{"ReturnsFalse", true, 0, 1},
                                           RecordFailure{"NoResultWithCode", false, 0x60007, 0x60007},
                                           RecordFailure{"NoResultNoCode", false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- tax schemas ----

class TaxSchemaTest : public ReferenceListTest {
 protected:
  // Copies the groups into vectors, which can be compared as a whole and print well when they
  // differ.
  static std::vector<std::vector<int32_t>> Groups(const CTaxSchemaRecord& r) {
    std::vector<std::vector<int32_t>> groups;
    for (uint32_t i = 0; i < r.Schema.GroupCount; ++i) {
      // Packed record: copy the pointer out rather than bind to it.
      const int32_t* ids = r.Schema.Groups[i].TaxIDs;
      const uint32_t count = r.Schema.Groups[i].TaxCount;
      // The pointer and the count mark a range of IDs, copied here element by element.
      groups.emplace_back(ids, ids + count);
    }
    return groups;
  }
};

TEST_F(TaxSchemaTest, GroupsAreCollectedAndAMissingNameIsMadeUp) {
  data.taxes = {{10, "VAT", 1800}, {11, "Sales", 500}};
  // Pairs are {tax, group}: in schema 2 taxes 10 and 11 fall into group 1 and tax 11 again into
  // group 2. Schema 4 has an empty name, so one is made from its group, with the rate 1800 shown
  // as 18%.
  data.schemas = {{4, "", {{10, 1}}}, {2, "Host name", {{10, 1}, {11, 1}, {11, 2}}}};
  CTaxSchemas schemas;

  EXPECT_EQ(Fill(schemas), 0u);

  ASSERT_EQ(schemas.Count(), 2u);
  const CTaxSchemaRecord* named = schemas.Find(2);
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->Info.Name, "Host name");
  EXPECT_EQ(Groups(*named), (std::vector<std::vector<int32_t>>{{10, 11}, {11}}));
  const CTaxSchemaRecord* made = schemas.Find(4);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Schema.SchemaID, 4);
  EXPECT_STREQ(made->Info.Name, "[1] VAT: 18.000000%; ");
}

// Tax names and rates come from the host, so the taxes have to be set up even though no list is
// filled.
TEST_F(TaxSchemaTest, MadeUpNameCoversEveryGroupAndIsCut) {
  data.taxes = {{10, "VAT", 1800}, {11, "Sales", 500}};
  EXPECT_EQ(MadeUpSchemaName({{10, 11}, {11}}, 1, kLanguage),
            "[1] VAT: 18.000000%; Sales: 5.000000%; [2] Sales: 5.000000%; ");
  // Twenty groups need 21 or 22 characters each, 431 in all, well beyond the 128 that are kept.
  const std::vector<std::vector<int32_t>> many(20, std::vector<int32_t>{10});
  EXPECT_EQ(MadeUpSchemaName(many, 1, kLanguage).size(), 128u);
}

// Group 3 follows group 1, so the numbers have a gap. The fill throws 2, and the schema begun is
// not left in the list.
TEST_F(TaxSchemaTest, GroupNumberJumpFailsWithError2) {
  data.taxes = {{10, "VAT", 1800}};
  data.schemas = {{1, "S", {{10, 1}, {10, 3}}}};
  CTaxSchemas schemas;
  EXPECT_EQ(Fill(schemas), 2u);
  EXPECT_EQ(schemas.Count(), 0u);
}

TEST_F(TaxSchemaTest, FirstGroupMustBeNumberOne) {
  // The numbers have no gap among themselves, yet starting at 2 is refused with the same code.
  data.schemas = {{1, "S", {{10, 2}}}};
  CTaxSchemas schemas;
  EXPECT_EQ(Fill(schemas), 2u);
}

}  // namespace
}  // namespace qel::test
