// QELDBLIB stand-in: registration, transactions, reference listings, document
// templates and the records they fill, through the functions the module imports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"
#include "qel/dialog_records.h"
#include "qel/document_records.h"
#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qel/reference_records.h"
#include "qel/template_records.h"
#include "qeldblib/host_api.h"

namespace {

// The thirteen operations the component publishes.
const GUID kPublished[] = {
    {0xFC85170C, 0xAB69, 0x434F, {0xBB, 0xC8, 0x36, 0x16, 0x35, 0x97, 0x53, 0x66}},
    {0x3F6538B9, 0x87AF, 0x4AF2, {0xA4, 0x65, 0xB2, 0x85, 0x43, 0xAA, 0x44, 0xD0}},
    {0x94D599F3, 0x4531, 0x4FEF, {0x97, 0xD6, 0xA6, 0xCF, 0xFD, 0x7A, 0x9F, 0x2A}},
    {0x22F65BA6, 0xA745, 0x49E9, {0xAF, 0xA6, 0xB0, 0x65, 0xA7, 0x99, 0x1D, 0xB1}},
    {0x102E7781, 0x7ADF, 0x4B48, {0x8D, 0x68, 0x82, 0xA5, 0xBB, 0xF6, 0x58, 0x8A}},
    {0x9A5F8369, 0xEE8F, 0x420B, {0xB3, 0xC4, 0x72, 0x4D, 0xF3, 0xCD, 0xF4, 0xBC}},
    {0x84156EF3, 0x6DB3, 0x4313, {0x9B, 0x4E, 0xB8, 0x70, 0x1B, 0x98, 0x32, 0x43}},
    {0x8961C2F8, 0x5251, 0x4F06, {0x94, 0x65, 0x55, 0x6D, 0xFE, 0x27, 0x7A, 0x0D}},
    {0x9BE3E6A0, 0x93DF, 0x415C, {0x99, 0x81, 0xD7, 0x0C, 0xD9, 0x2F, 0x52, 0x0F}},
    {0xD8EA7DDD, 0x0D26, 0x4AB1, {0xA2, 0xC0, 0xA5, 0x2B, 0x81, 0xCA, 0xB0, 0xAF}},
    {0x630BAA29, 0x78B7, 0x4EA8, {0xBB, 0xCC, 0xA9, 0x23, 0x72, 0xCF, 0x2F, 0x49}},
    {0x820A4737, 0x349A, 0x4A66, {0x9A, 0x69, 0xFE, 0x05, 0xAA, 0xAC, 0x63, 0xC5}},
    {0xD3AA216D, 0xEA25, 0x4A2D, {0xAC, 0x56, 0xF8, 0x5F, 0x1D, 0x8A, 0x42, 0x62}},
};
// Unlike the published operations, this one must be found right after opening, before any message
// file is registered.
const GUID kDriverOperation = {0x2F668D86, 0x6220, 0x4660, {0x95, 0x44, 0xDD, 0x92, 0x5B, 0xBC, 0x90, 0x71}};

// Gives each call a fresh record with zero results and ObjectID -1, so a check can't pass on what
// an earlier call left behind.
__QEL_ERROR_INFO Status() {
  __QEL_ERROR_INFO status{};
  status.ObjectID = -1;
  return status;
}

// Failures share Result -2 and class 3 and differ in the error code. Callers also check the false
// return themselves, since this sees only the record.
void ExpectFailure(const __QEL_ERROR_INFO& status, uint32_t code) {
  EXPECT_EQ(status.Result, -2);
  EXPECT_EQ(status.ErrorCode, code);
  EXPECT_EQ(status.ErrorClass, 3);
  EXPECT_NE(status.Text[0], 0) << "a failure carries a text";
}

// Result 1 means work was done. A listing with no entries also returns true but leaves Result 0,
// so it doesn't pass here.
void ExpectSuccess(const __QEL_ERROR_INFO& status) {
  EXPECT_EQ(status.Result, 1);
  EXPECT_EQ(status.ErrorCode, 0u);
  EXPECT_STREQ(status.Text, "") << status.Text;
}

// The file name is appended directly, so GetQELInfDir has to give a directory that ends in a
// separator.
std::string ShippedMessageFile() {
  char dir[1025];
  EXPECT_TRUE(GetQELInfDir(dir, sizeof dir));
  return std::string(dir) + qel::kMessageFileName;
}

// Keeps one byte vector per callback, in call order. The default limit of 1000 lets the short
// lists in these tests run to their end.
struct Collected {
  std::vector<std::vector<uint8_t>> calls;
  size_t stopAfter = 1000;
};

// Copies the key bytes, so the checks don't depend on the pointer after the callback returns. The
// call that reaches the limit is still recorded: with stopAfter 2 the first call returns true (1 <
// 2), the second returns false, and two entries remain.
bool QEL_CALL Collect(void* data, const void* key, uint32_t size) {
  auto* c = static_cast<Collected*>(data);
  const auto* bytes = static_cast<const uint8_t*>(key);
  c->calls.emplace_back(bytes, bytes + size);
  return c->calls.size() < c->stopAfter;
}

// Copying avoids reading an int32_t from an address that may not be aligned for it. There is no
// bounds check: the vector must hold at least offset + 4 bytes.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Gives each test its own empty in-memory database, so keys and operation numbers start afresh and
// no test sees another's rows.
class QelDbLib : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelDbOpen(":memory:")) << QelDbLastError(); }
  // Also runs after tests that have closed the database themselves, so these tests rely on a
  // second close doing no harm.
  void TearDown() override { QelDbClose(); }

  // Demands both a true return and Result 1. Passing -1 as the transaction registers outside any
  // explicit transaction.
  bool Register(int32_t transaction, const std::string& file) {
    auto status = Status();
    return UpdateQELComponentInfo(&status, transaction, file.c_str()) && status.Result == 1;
  }
};

TEST_F(QelDbLib, ComponentIsUnknownUntilRegisteredThenEveryOperationHasAStableId) {
  int32_t driver = QelDbDriverOperationId();
  EXPECT_GT(driver, 0) << "the host's driver operation exists from the start";
  int32_t id = -1;
  // The lookup by GUID and the dedicated driver call must agree on one number.
  EXPECT_TRUE(QelDbFindOperationId(&kDriverOperation, &id));
  EXPECT_EQ(id, driver);
  EXPECT_FALSE(QelDbComponentKnown(&qel::kComponentGuid));
  for (const auto& guid : kPublished) EXPECT_FALSE(QelDbFindOperationId(&guid, &id));

  ASSERT_TRUE(Register(-1, ShippedMessageFile()));
  EXPECT_TRUE(QelDbComponentKnown(&qel::kComponentGuid));
  // Holds the numbers in the order of kPublished, so the second registration can be compared index
  // by index.
  std::vector<int32_t> ids;
  for (const auto& guid : kPublished) {
    int32_t found = -1;
    ASSERT_TRUE(QelDbFindOperationId(&guid, &found));
    EXPECT_NE(found, -1);
    EXPECT_NE(found, driver);
    // Comparing each new number with those found before it covers every pair once.
    for (int32_t other : ids) EXPECT_NE(found, other) << "operation numbers are distinct";
    ids.push_back(found);
  }

  // The second pass must find the existing rows by GUID rather than insert new ones, or numbers
  // stored elsewhere would point to nothing.
  ASSERT_TRUE(Register(-1, ShippedMessageFile())) << "registering again is allowed";
  for (size_t i = 0; i < ids.size(); ++i) {
    int32_t again = -1;
    ASSERT_TRUE(QelDbFindOperationId(&kPublished[i], &again));
    EXPECT_EQ(again, ids[i]) << "numbers stay the same";
  }
  EXPECT_EQ(QelDbDriverOperationId(), driver);
}

TEST_F(QelDbLib, RegistrationFailuresAreReported) {
  qel::test::TempDir temp;
  // The cases fail at different depths: no file at all, a section without a guid, and a good guid
  // followed by an operation line whose key isn't a GUID. All three report the same error code.
  struct {
    std::string file;
  } cases[] = {
      {temp.Dir() + "missing.qnf"},
      {temp.Write("noguid.qnf", "[component]\nname=X\n")},
      {temp.Write("badop.qnf", "[component]\nguid={56FBFF16-C42F-4BE8-833C-D3D4B59C00E8}\n[operations]\n{nope}=x\n")},
  };
  for (const auto& c : cases) {
    auto status = Status();
    EXPECT_FALSE(UpdateQELComponentInfo(&status, -1, c.file.c_str())) << c.file;
    ExpectFailure(status, qel::kDbMessageFile);
  }
  EXPECT_FALSE(QelDbComponentKnown(&qel::kComponentGuid)) << "nothing half-registered";
}

TEST_F(QelDbLib, RollbackUndoesRegistrationAndCommitKeepsIt) {
  // Rollback comes first because both rounds share one database: the commit round starts from an
  // unregistered component only if the rollback really removed everything. The flag doubles as the
  // expected answer of the lookups below.
  for (bool commit : {false, true}) {
    auto status = Status();
    int32_t transaction = -1;
    ASSERT_TRUE(StartTransaction(&status, &transaction));
    ExpectSuccess(status);
    ASSERT_NE(transaction, -1);
    ASSERT_TRUE(Register(transaction, ShippedMessageFile()));
    status = Status();
    // Both calls take the transaction by pointer and set it to -1 when they succeed, so an ended
    // number can't be used again by accident.
    ASSERT_TRUE(commit ? CommitTransaction(&status, &transaction) : RollbackTransaction(&status, &transaction));
    ExpectSuccess(status);
    EXPECT_EQ(transaction, -1);
    int32_t id = -1;
    EXPECT_EQ(QelDbFindOperationId(&kPublished[0], &id), commit);
    EXPECT_EQ(QelDbComponentKnown(&qel::kComponentGuid), commit);
    int32_t key = -1;
    // Asking for a key succeeds in both rounds, because a GUID gets a key whether or not its
    // component is registered. The record lookup that follows is what tells the two states apart.
    ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &key));
    __QEL_COMPONENT_INFO record{};
    status = Status();
    EXPECT_EQ(GetRegisteredComponentInfo(&status, -1, key, &record, 0x0409), commit)
        << "a rolled back registration is gone with it";
  }
}

// What the generic property page shows: the name and description that the
// message file's [component] section registered, found by the host's key.
TEST_F(QelDbLib, RegisteredComponentIsFoundByItsKey) {
  int32_t key = -1;
  __QEL_COMPONENT_INFO record;
  auto status = Status();
  // Key 1 is the one the first component will get below, so this shows that the number alone
  // doesn't produce a record.
  EXPECT_FALSE(GetRegisteredComponentInfo(&status, -1, 1, &record, 0x0409)) << "nothing registered yet";
  ExpectFailure(status, qel::kDbNotFound);

  ASSERT_TRUE(Register(-1, ShippedMessageFile()));
  ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &key));
  EXPECT_EQ(key, 1) << "the first component registered has key 1";
  qel::test::TempDir temp;
  // The binary form of the guid line in the file below: the last two text groups, 4444 and
  // 555555555555, together make the eight bytes of the final array.
  const GUID scale = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  ASSERT_TRUE(Register(-1, temp.Write("scale.qnf",
                                      "[component]\nguid={11111111-2222-3333-4444-555555555555}\n"
                                      "name=\xC2\xE5\xF1\xFB\ndescription=Shop scale\n")));
  int32_t scaleKey = -1;
  ASSERT_TRUE(QelDbComponentKey(&scale, &scaleKey));
  EXPECT_NE(scaleKey, key);
  // Registers the first component again after a second one exists, so a key that was simply
  // renumbered in order of registration would show up as a change.
  ASSERT_TRUE(Register(-1, ShippedMessageFile()));
  int32_t again = -1;
  ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &again));
  EXPECT_EQ(again, key) << "registering again keeps the key";

  const struct {
    int32_t key;
    GUID guid;
    const char* name;
    const char* description;
  } cases[] = {
      {key, qel::kComponentGuid, "FP FELIX RK", "ATOL Felix-RK fiscal printer"},
      {scaleKey, scale, "\xC2\xE5\xF1\xFB", "Shop scale"},  // "Весы", bytes as stored
  };
  for (const auto& c : cases) {
    // Fills the record with non-zero bytes, so the zero checked at the end of the name can only
    // come from the call.
    std::memset(&record, 0xCC, sizeof record);
    status = Status();
    ASSERT_TRUE(GetRegisteredComponentInfo(&status, -1, c.key, &record, 0x0419)) << status.Text;
    ExpectSuccess(status);
    EXPECT_STREQ(record.Info.Name, c.name);
    EXPECT_STREQ(record.Info.Description, c.description);
    // The last byte of the field lies far behind these short names; a plain string copy would stop
    // at the terminator and leave 0xCC here.
    EXPECT_EQ(record.Info.Name[sizeof record.Info.Name - 1], 0) << "the field is zero-filled";
    EXPECT_EQ(record.ComponentKey, c.key);
    EXPECT_TRUE(record.ComponentGUID == c.guid);
  }
  status = Status();
  // scaleKey is the newest key handed out, so the next number belongs to no component.
  EXPECT_FALSE(GetRegisteredComponentInfo(&status, -1, scaleKey + 1, &record, 0x0409));
  ExpectFailure(status, qel::kDbNotFound);
  status = Status();
  // The key is valid here, which leaves the null record as the only reason to refuse.
  EXPECT_FALSE(GetRegisteredComponentInfo(&status, -1, key, nullptr, 0x0409));
  ExpectFailure(status, qel::kDbBadArgument);
}

// A host database written before components had keys gives each registered
// component one when it is opened.
TEST_F(QelDbLib, DatabaseFromBeforeKeysGivesItsComponentsKeys) {
  qel::test::TempDir temp;
  const std::string path = temp.Dir() + "old.db";
  // Leaves the in-memory database opened by SetUp; this test needs a file that outlives a close.
  QelDbClose();
  ASSERT_TRUE(QelDbOpen(path.c_str())) << QelDbLastError();
  ASSERT_TRUE(Register(-1, ShippedMessageFile()));
  // The host must let go of the file before plain SQLite changes its tables behind its back.
  QelDbClose();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Removing just this table leaves the registration rows in place, which is the state of a
  // database from before keys. EXPECT is used so that a failure still reaches sqlite3_close.
  EXPECT_EQ(sqlite3_exec(db, "DROP TABLE component_keys", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  ASSERT_TRUE(QelDbOpen(path.c_str())) << QelDbLastError();
  int32_t key = -1;
  ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &key));
  __QEL_COMPONENT_INFO record{};
  auto status = Status();
  // Success needs the new key to be tied to the registration already in the file, since nothing is
  // registered again after the reopening.
  ASSERT_TRUE(GetRegisteredComponentInfo(&status, -1, key, &record, 0x0409)) << status.Text;
  EXPECT_STREQ(record.Info.Name, "FP FELIX RK");
  // The TempDir is destroyed when this body ends, before TearDown runs, so the file has to be
  // closed here first.
  QelDbClose();
}

TEST_F(QelDbLib, TransactionMisuseFails) {
  auto status = Status();
  int32_t transaction = -1;
  ASSERT_TRUE(StartTransaction(&status, &transaction));

  // One transaction is allowed at a time: a second start is refused instead of nested, and the
  // first must survive the refusal.
  int32_t second = -1;
  status = Status();
  EXPECT_FALSE(StartTransaction(&status, &second));
  ExpectFailure(status, qel::kDbTransaction);

  // Only one transaction is open, so its number plus one names none.
  int32_t wrong = transaction + 1;
  status = Status();
  EXPECT_FALSE(CommitTransaction(&status, &wrong));
  ExpectFailure(status, qel::kDbTransaction);
  status = Status();
  // Registration checks the transaction before its work: the file is good, and the number is the
  // only thing wrong.
  EXPECT_FALSE(UpdateQELComponentInfo(&status, wrong, ShippedMessageFile().c_str()));
  ExpectFailure(status, qel::kDbTransaction);

  status = Status();
  // Still works after three refused calls, so none of them ended or damaged the open transaction.
  EXPECT_TRUE(RollbackTransaction(&status, &transaction));
  int32_t none = -1;
  status = Status();
  EXPECT_FALSE(RollbackTransaction(&status, &none)) << "nothing to roll back";
  ExpectFailure(status, qel::kDbTransaction);
}

using EnumFn = bool(QEL_CALL*)(__QEL_ERROR_INFO*, uint32_t, QEL_ENUM_CALLBACK, void*);

// An empty list isn't an error: the call returns true, Result is 0 rather than 1, and the code
// says there was nothing to list. The callback must not run even once.
TEST_F(QelDbLib, EmptyListsAnswerNothingToList) {
  for (EnumFn enumerate : {&EnumTenders, &EnumTaxes, &EnumTaxSchemas}) {
    auto status = Status();
    Collected collected;
    EXPECT_TRUE(enumerate(&status, 1, &Collect, &collected));
    EXPECT_EQ(status.Result, 0);
    EXPECT_EQ(status.ErrorCode, qel::kHostNothingToList);
    EXPECT_TRUE(collected.calls.empty());
  }
}

TEST_F(QelDbLib, ListingsGiveEachKeyAsFourBytesInOrderAndStopOnFalse) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  // Adds a key with a gap behind the seeded ones. Only the tender list gets it, so the check below
  // asks for at least three entries instead of an exact count.
  ASSERT_TRUE(QelDbAddTender(12, "Gift card"));
  for (EnumFn enumerate : {&EnumTenders, &EnumTaxes}) {
    auto status = Status();
    Collected collected;
    ASSERT_TRUE(enumerate(&status, 1, &Collect, &collected));
    ExpectSuccess(status);
    ASSERT_GE(collected.calls.size(), 3u);
    for (size_t i = 0; i < collected.calls.size(); ++i) {
      ASSERT_EQ(collected.calls[i].size(), 4u);
      // The first three keys must be 1, 2 and 3 for tenders and taxes alike. Later entries are
      // checked for width alone.
      if (i < 3) {
        EXPECT_EQ(Int32At(collected.calls[i], 0), static_cast<int32_t>(i + 1));
      }
    }
  }
  auto status = Status();
  Collected stopping;
  stopping.stopAfter = 2;
  // A callback that ends the listing early is not a failure: the call still returns true.
  ASSERT_TRUE(EnumTenders(&status, 1, &Collect, &stopping));
  EXPECT_EQ(stopping.calls.size(), 2u);
}

TEST_F(QelDbLib, TenderAndTaxRecordsHaveTheirBytesInPlace) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  __QEL_TENDER_INFO tender;
  // Any byte the call doesn't write stays 0xEE, which makes gaps in the zero-filling visible.
  std::memset(&tender, 0xEE, sizeof tender);
  auto status = Status();
  ASSERT_TRUE(GetTenderInfo(&status, 1, 1, &tender, 0x0419));
  ExpectSuccess(status);
  // The fields are read by byte offset, not by member, because the module relies on the binary
  // layout. A change to the struct that still compiles would be caught here.
  const auto* t = reinterpret_cast<const uint8_t*>(&tender);
  EXPECT_STREQ(reinterpret_cast<const char*>(t + 2), "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5");  // Наличные
  // Ties the struct to the raw offsets: the name starts at byte 2, so its last character, index
  // 128, sits at byte 130.
  EXPECT_EQ(t + 2 + 128, reinterpret_cast<const uint8_t*>(&tender.Info.Name[128]));
  EXPECT_EQ(t[2 + 128], 0) << "the name field is zero-filled";
  int32_t tenderId;
  // The ID is at 1164 in a tender record but at 1160 in a tax record, so the two layouts can't
  // share one reader.
  std::memcpy(&tenderId, t + 1164, 4);
  EXPECT_EQ(tenderId, 1);

  __QEL_TAX_INFO tax{};
  status = Status();
  ASSERT_TRUE(GetTaxInfo(&status, 1, 2, &tax, 0x0419));
  const auto* x = reinterpret_cast<const uint8_t*>(&tax);
  EXPECT_STREQ(reinterpret_cast<const char*>(x + 2), "\xCD\xC4\xD1 10%");
  int32_t taxId;
  double rate;
  std::memcpy(&taxId, x + 1160, 4);
  std::memcpy(&rate, x + 1168, 8);
  EXPECT_EQ(taxId, 2);
  // The rate is in hundredths of a percent: the tax named 10% holds 1000.0. That value is exact in
  // a double, so it can be compared without a tolerance.
  EXPECT_EQ(rate, 1000.0);

  status = Status();
  EXPECT_FALSE(GetTaxInfo(&status, 1, 99, &tax, 0x0419));
  ExpectFailure(status, qel::kDbNotFound);
}

TEST_F(QelDbLib, TaxSchemaHeaderAndPairsInOrder) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  // Deliberately unsorted, with tax 2 before tax 1, and two taxes sharing group 1. A listing
  // ordered by tax ID would start with 1 and fail.
  const QEL_TAX_SCHEMA_PAIR pairs[] = {{2, 1}, {1, 1}, {3, 2}};
  ASSERT_TRUE(QelDbAddTaxSchema(5, "Mixed", pairs, 3));

  __QEL_TAX_SCHEMA_EX schema{};
  // Puts a known pointer into the record before the call, so the check can tell whether the header
  // call replaced it.
  __QEL_TAX_GROUP groups[1] = {};
  schema.Schema.Groups = groups;  // the caller's: left alone
  auto status = Status();
  ASSERT_TRUE(GetTaxSchemaInfo(&status, 1, 5, &schema, 0x0419));
  EXPECT_EQ(schema.Schema.SchemaID, 5);
  EXPECT_EQ(schema.Schema.Groups, groups);
  EXPECT_STREQ(schema.Info.Name, "Mixed");

  // Schema 1 comes from the demo shop and schema 5 from the pairs above. Each must list its own
  // pairs only.
  const struct {
    int32_t key;
    std::vector<std::pair<int32_t, int32_t>> expected;  // (tax ID, group number)
  } cases[] = {
      {1, {{1, 1}, {2, 2}, {3, 3}}},
      {5, {{2, 1}, {1, 1}, {3, 2}}},
  };
  for (const auto& c : cases) {
    Collected collected;
    status = Status();
    ASSERT_TRUE(GetTaxSchema(&status, 1, c.key, &Collect, &collected));
    ExpectSuccess(status);
    ASSERT_EQ(collected.calls.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Each callback gets one pair as 8 bytes: the tax ID at offset 0 and the group number at
      // offset 4.
      ASSERT_EQ(collected.calls[i].size(), 8u);
      EXPECT_EQ(Int32At(collected.calls[i], 0), c.expected[i].first) << c.key << "/" << i;
      EXPECT_EQ(Int32At(collected.calls[i], 4), c.expected[i].second) << c.key << "/" << i;
    }
  }
  status = Status();
  __QEL_TAX_SCHEMA_EX demo{};
  ASSERT_TRUE(GetTaxSchemaInfo(&status, 1, 1, &demo, 0x0419));
  EXPECT_STREQ(demo.Info.Name, "") << "the demo schema leaves its name to the module";
}

TEST_F(QelDbLib, NamesAreBoundNotSpliced) {
  // The quotes and the closing bracket would end a statement built by pasting text together, and
  // the rest would drop the table. Bound as a value, it is just a name.
  const std::string name = "O'Brien\"); DROP TABLE tenders; --";
  ASSERT_TRUE(QelDbAddTender(7, name.c_str()));
  ASSERT_TRUE(QelDbAddTender(8, "Second"));
  __QEL_TENDER_INFO tender{};
  auto status = Status();
  ASSERT_TRUE(GetTenderInfo(&status, 1, 7, &tender, 0x0409));
  EXPECT_EQ(std::string(tender.Info.Name), name);
  Collected collected;
  status = Status();
  // Finding both tenders shows that the table survived and that the odd name produced exactly one
  // row.
  ASSERT_TRUE(EnumTenders(&status, 1, &Collect, &collected));
  EXPECT_EQ(collected.calls.size(), 2u);
}

TEST_F(QelDbLib, PosNumberAndUser) {
  // The calls here pass -1 as the transaction and work without one being started.
  int32_t pos = 0;
  auto status = Status();
  EXPECT_FALSE(GetPOSID(&status, -1, &pos)) << "no POS number before seeding";
  ExpectFailure(status, qel::kDbNotFound);

  ASSERT_TRUE(QelDbSeedDemoShop());
  status = Status();
  ASSERT_TRUE(GetPOSID(&status, -1, &pos));
  EXPECT_EQ(pos, 1);
  __QEL_USER_INFO user{};
  status = Status();
  ASSERT_TRUE(GetUserInfo(&status, -1, 1, &user, 0x0419));
  EXPECT_STREQ(user.Info.Name, "\xCA\xE0\xF1\xF1\xE8\xF0 1");  // Кассир 1
  EXPECT_EQ(user.UserID, 1);
  status = Status();
  // A user ID that was not seeded fails the call instead of giving an empty record.
  EXPECT_FALSE(GetUserInfo(&status, -1, 42, &user, 0x0419));
  ExpectFailure(status, qel::kDbNotFound);
}

TEST_F(QelDbLib, SeedingKeepsAnExistingShop) {
  // Uses a key the demo shop also uses, so seeding would have to overwrite this row or leave it
  // alone.
  ASSERT_TRUE(QelDbAddTender(1, "Own cash"));
  ASSERT_TRUE(QelDbSeedDemoShop());
  __QEL_TENDER_INFO tender{};
  auto status = Status();
  ASSERT_TRUE(GetTenderInfo(&status, 1, 1, &tender, 0x0409));
  EXPECT_STREQ(tender.Info.Name, "Own cash");
  status = Status();
  // Tender 2 belongs to the demo set. Its absence shows that one existing tender keeps the whole
  // set out, not just the row with the same key.
  EXPECT_FALSE(GetTenderInfo(&status, 1, 2, &tender, 0x0409));
}

// The texts of a client record as the receipt and the templates read them:
// by byte offset, each zero-filled to the end of its field.
std::string TextAt(const void* record, size_t offset, size_t width) {
  // Reads up to the first zero or the full width, then requires zeros to the end. For "Anna" in a
  // 129-byte field, n is 4 and bytes 4 to 128 are checked. A field with no zero returns all its
  // characters, so comparing it with the expected text exposes the missing terminator.
  const char* p = static_cast<const char*>(record) + offset;
  size_t n = 0;
  while (n < width && p[n]) ++n;
  for (size_t i = n; i < width; ++i) EXPECT_EQ(p[i], 0) << "field at " << offset << " not zero-filled";
  return std::string(p, n);
}

TEST_F(QelDbLib, ClientRecordsHaveTheirTextsAtTheirOffsets) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  const std::string longName(200, 'x');
  // Covers the edge inputs in one client: quotes in the nickname, an empty first name, a last name
  // longer than its field and a null patronymic. The null must come back as an empty text, like
  // the empty string.
  ASSERT_TRUE(QelDbAddClient(9, "O'Neil\"); DROP TABLE clients; --", "", longName.c_str(), nullptr));
  // The last name of client 9 is left empty in this table because its expected value is cut from
  // longName in the loop.
  const struct {
    int32_t id;
    const char *nick, *first, *last, *patronymic;
  } cases[] = {
      {1, "\xCF\xEE\xF1\xF2\xEE\xFF\xED\xED\xFB\xE9", "\xC8\xE2\xE0\xED", "\xCF\xE5\xF2\xF0\xEE\xE2",
       "\xD1\xE5\xF0\xE3\xE5\xE5\xE2\xE8\xF7"},  // Постоянный, Иван Петров Сергеевич
      {2, "", "\xC0\xED\xED\xE0", "\xD1\xEC\xE8\xF0\xED\xEE\xE2\xE0", ""},  // Анна Смирнова
      {9, "O'Neil\"); DROP TABLE clients; --", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    __QEL_CLIENT_INFO client;
    std::memset(&client, 0xEE, sizeof client);
    auto status = Status();
    ASSERT_TRUE(GetClientInfoEx(&status, -1, c.id, &client, 0x0419));
    ExpectSuccess(status);
    int32_t id;
    // The ID is the first field of the record, at byte 0.
    std::memcpy(&id, &client, 4);
    EXPECT_EQ(id, c.id);
    // A nickname may be cut to its field, never overrun it.
    EXPECT_EQ(TextAt(&client, 4, 32), std::string(c.nick).substr(0, 31));
    // The three name fields start 132 bytes apart, at 38, 170 and 302, and each is 129 bytes wide.
    EXPECT_EQ(TextAt(&client, 38, 129), c.first);
    if (c.id == 9) {
      // Of the 200 characters 128 remain, since the last of the 129 bytes is kept for the
      // terminator.
      EXPECT_EQ(TextAt(&client, 170, 129), longName.substr(0, 128));
    } else {
      EXPECT_EQ(TextAt(&client, 170, 129), c.last);
    }
    EXPECT_EQ(TextAt(&client, 302, 129), c.patronymic);
  }
}

TEST_F(QelDbLib, PolicyRecordHasItsNameAtByteTwo) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {
      {1, "\xD1\xEA\xE8\xE4\xEA\xE0 \xEF\xEE\xF1\xF2\xEE\xFF\xED\xED\xEE\xE3\xEE "
          "\xEF\xEE\xEA\xF3\xEF\xE0\xF2\xE5\xEB\xFF"},  // Скидка постоянного покупателя
      {2, "\xCD\xE0\xF6\xE5\xED\xEA\xE0 \xE7\xE0 \xE4\xEE\xF1\xF2\xE0\xE2\xEA\xF3"},  // Наценка за доставку
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The record is reached through raw offsets: the name at byte 2 and the ID at byte 1160.
    __QEL_POLICY_SCRIPT_INFO policy;
    std::memset(&policy, 0xEE, sizeof policy);
    auto status = Status();
    ASSERT_TRUE(GetPolicyScriptInfo(&status, -1, c.id, &policy, 0x0419));
    ExpectSuccess(status);
    // TextAt also checks that the rest of the name field was zeroed over the 0xEE fill.
    EXPECT_EQ(TextAt(&policy, 2, 129), c.name);
    int32_t id;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(&policy) + 1160, 4);
    EXPECT_EQ(id, c.id);
  }
}

// Each call here has one thing wrong and everything else right, so the code reported can have just
// one cause.
TEST_F(QelDbLib, UnknownClientOrPolicyFailsWithNotFound) {
  ASSERT_TRUE(QelDbSeedDemoShop());
  __QEL_CLIENT_INFO client{};
  __QEL_POLICY_SCRIPT_INFO policy{};
  auto status = Status();
  EXPECT_FALSE(GetClientInfoEx(&status, -1, 42, &client, 0x0419));
  ExpectFailure(status, qel::kDbNotFound);
  status = Status();
  EXPECT_FALSE(GetPolicyScriptInfo(&status, -1, 42, &policy, 0x0419));
  ExpectFailure(status, qel::kDbNotFound);
  status = Status();
  // Client 1 exists in the demo shop, so only the transaction number 77 can make this fail.
  EXPECT_FALSE(GetClientInfoEx(&status, 77, 1, &client, 0x0419)) << "no such transaction";
  ExpectFailure(status, qel::kDbTransaction);
  status = Status();
  // Policy 1 exists too, which leaves the null record as the reason.
  EXPECT_FALSE(GetPolicyScriptInfo(&status, -1, 1, nullptr, 0x0419));
  ExpectFailure(status, qel::kDbBadArgument);
}

// Seeding decides for each kind of data separately: clients are added because there are none,
// while a single policy is enough to keep the demo policies out.
TEST_F(QelDbLib, SeedingAddsClientsAndPoliciesOnlyWhereNoneExist) {
  ASSERT_TRUE(QelDbAddTender(1, "Own cash"));  // an existing shop without clients
  ASSERT_TRUE(QelDbAddPolicy(5, "Own policy"));
  ASSERT_TRUE(QelDbSeedDemoShop());
  __QEL_CLIENT_INFO client{};
  auto status = Status();
  EXPECT_TRUE(GetClientInfoEx(&status, -1, 2, &client, 0x0419)) << "clients were missing: seeded";
  __QEL_POLICY_SCRIPT_INFO policy{};
  status = Status();
  EXPECT_TRUE(GetPolicyScriptInfo(&status, -1, 5, &policy, 0x0419));
  status = Status();
  EXPECT_FALSE(GetPolicyScriptInfo(&status, -1, 1, &policy, 0x0419)) << "the host's own policies stay alone";
}

// A call the host doesn't serve must return false with its own code, so the module can't mistake
// an untouched record for an answer.
TEST_F(QelDbLib, UnservedCallsFailHonestly) {
  auto status = Status();
  EXPECT_FALSE(GetFiscalInfo(&status, 1, nullptr, 0x0409));
  ExpectFailure(status, qel::kDbNotAvailable);
}

// Without a database, calls that have a status record report the failure there; the driver lookup
// has none and answers -1.
TEST_F(QelDbLib, ClosedDatabaseFails) {
  QelDbClose();
  auto status = Status();
  int32_t transaction = -1;
  EXPECT_FALSE(StartTransaction(&status, &transaction));
  ExpectFailure(status, qel::kDbNotOpen);
  EXPECT_EQ(QelDbDriverOperationId(), -1);
}

// ---- document templates ----

constexpr uint16_t kEn = 0x0409, kRu = 0x0419, kDe = 0x0407;

// A template file's bytes as a dump: zero bytes, CR LF and cp1251 letters
// must come back exactly.
const std::string kEnDump("[MAIN]\r\nFPTEMPLATE=1\r\nLANGID=1033\r\n\0tail\xFF", 40);
// Contains no zero byte, so building it from a plain literal keeps its full length.
const std::string kRuDump = "[MAIN]\r\nFPTEMPLATE=1\r\nLANGID=1049\r\nDESCRIPTION=\xD7\xE5\xEA\r\n";  // Чек

// Builds the record as the module would pass it, with one language for both texts. The default ID
// of -1 stands for a template that has no number yet.
__QEL_DOC_TEMPLATE_INFO TemplateRecord(int16_t language, const std::string& name, const std::string& description,
                                       int32_t typeSet, int32_t owner, int32_t id = -1) {
  __QEL_DOC_TEMPLATE_INFO record;
  std::memset(&record, 0, sizeof record);
  record.NameLangId = language;
  record.DescriptionLangId = language;
  // Copies at most the field's size and adds no terminator. A name of 200 characters fills the
  // whole field without a zero, which the truncation test relies on.
  std::memcpy(record.TemplateName, name.data(), std::min(name.size(), sizeof record.TemplateName));
  std::memcpy(record.TemplateDescription, description.data(),
              std::min(description.size(), sizeof record.TemplateDescription));
  record.TemplateId = id;
  record.TypeSet = typeSet;
  record.OwnerKey = owner;
  return record;
}

// Adds an owner key and helpers that wrap each change in a transaction, because the template calls
// that write refuse to run without one.
class QelDbTemplates : public QelDbLib {
 protected:
  void SetUp() override {
    QelDbLib::SetUp();
    // The component itself is never registered here; a key for its GUID is all that owning
    // templates takes.
    ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &owner_));
  }

  int32_t Begin() {
    auto status = Status();
    int32_t transaction = -1;
    EXPECT_TRUE(StartTransaction(&status, &transaction));
    return transaction;
  }
  // Takes the number by value, so the -1 written on success stays in this copy. The caller's
  // variable keeps the old number until it is assigned from Begin again.
  void End(int32_t transaction, bool commit = true) {
    auto status = Status();
    EXPECT_TRUE(commit ? CommitTransaction(&status, &transaction) : RollbackTransaction(&status, &transaction));
  }
  // A template with a dump in one language, in a transaction of its own.
  int32_t Add(int16_t language, const std::string& name, const std::string& dump, int32_t owner, int32_t typeSet = 7) {
    const int32_t transaction = Begin();
    auto record = TemplateRecord(language, name, name + " in full", typeSet, owner);
    auto status = Status();
    // The call writes the new ID into record.TemplateId, so the dump can only be stored after it.
    EXPECT_TRUE(AddNewDocTemplate(&status, transaction, &record)) << status.Text;
    ExpectSuccess(status);
    status = Status();
    EXPECT_TRUE(SetDocTemplateDump(&status, transaction, record.TemplateId, dump.data(),
                                   static_cast<uint32_t>(dump.size()), static_cast<uint16_t>(language)))
        << status.Text;
    End(transaction);
    return record.TemplateId;
  }
  // Without ok, a failed lookup fails the test. With ok, the result goes to the caller, for tests
  // that expect the template to be gone.
  __QEL_DOC_TEMPLATE_INFO Info(int32_t id, uint16_t language, bool* ok = nullptr) {
    __QEL_DOC_TEMPLATE_INFO record;
    // Makes unwritten bytes stand out when the record is compared by offset.
    std::memset(&record, 0xEE, sizeof record);
    auto status = Status();
    const bool found = GetDocTemplateInfo(&status, 1, id, &record, language);
    if (ok) *ok = found;
    else EXPECT_TRUE(found) << status.Text;
    return record;
  }
  // The dump as the module reads it: size first, then a buffer of that size.
  std::string Dump(int32_t id, uint16_t language) {
    uint32_t size = 0;
    auto status = Status();
    // Failures come back as text in angle brackets, so a caller comparing dumps sees the reason in
    // the mismatch. An empty dump gives an empty string and stays distinct from a missing one.
    if (!GetDocTemplateSize(&status, -1, id, &size, language)) return "<no size: " + std::string(status.Text) + ">";
    std::string buffer(size, '\0');
    status = Status();
    if (!GetDocTemplateDump(&status, -1, id, buffer.data(), size, language))
      return "<no dump: " + std::string(status.Text) + ">";
    return buffer;
  }
  // Expects true even for an owner without templates. The caller checks the status to tell a
  // filled list from an empty one.
  std::vector<int32_t> Listed(int32_t owner, __QEL_ERROR_INFO* status) {
    Collected collected;
    EXPECT_TRUE(EnumMyDocTemplates(status, 1, &Collect, &collected, owner));
    std::vector<int32_t> ids;
    for (const auto& key : collected.calls) {
      EXPECT_EQ(key.size(), 4u);
      ids.push_back(Int32At(key, 0));
    }
    return ids;
  }
  // Static because it is passed as a plain function pointer; the vector travels in data. Returning
  // true keeps the listing going.
  static bool CollectLanguage(void* data, uint16_t language) {
    static_cast<std::vector<uint16_t>*>(data)->push_back(language);
    return true;
  }
  // The order is kept as listed, because the tests also check which language was stored first.
  std::vector<uint16_t> Languages(int32_t id) {
    std::vector<uint16_t> languages;
    EXPECT_TRUE(QelDbListTemplateLanguages(id, &CollectLanguage, &languages));
    return languages;
  }

  // Key of the component GUID, set in SetUp and used as owner of the templates.
  int32_t owner_ = -1;
};

TEST_F(QelDbTemplates, ComponentKeyIsHandedOutOnceAndKeptPerGuid) {
  qel::test::TempDir temp;
  const std::string file = temp.Dir() + "qel.db";
  // Opens a file while the in-memory database from SetUp is still open; the file takes its place.
  ASSERT_TRUE(QelDbOpen(file.c_str()));
  int32_t printer = -1, kind = -1, again = -1;
  ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &printer));
  ASSERT_TRUE(QelDbComponentKey(&qel::kKindGuid, &kind));
  EXPECT_GT(printer, 0);
  EXPECT_NE(kind, printer) << "each GUID has its own key";
  // Opening the same file again stands in for a restart: the key has to come from the file.
  ASSERT_TRUE(QelDbOpen(file.c_str()));
  ASSERT_TRUE(QelDbComponentKey(&qel::kComponentGuid, &again));
  EXPECT_EQ(again, printer) << "the key outlives the process";
  EXPECT_FALSE(QelDbComponentKey(nullptr, &again));
  // Closed here because the directory is removed before TearDown runs.
  QelDbClose();
}

TEST_F(QelDbTemplates, LanguagesAddUpUnderOneIdAndDumpsComeBackByteForByte) {
  // Stores the English texts and dump first, which makes English the fallback for languages the
  // template lacks.
  const int32_t id = Add(static_cast<int16_t>(kEn), "Shop slip", kEnDump, owner_);
  ASSERT_GT(id, 0);

  // The record's bytes where the module reads them.
  __QEL_DOC_TEMPLATE_INFO en = Info(id, kEn);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&en);
  int16_t nameLanguage;
  std::memcpy(&nameLanguage, bytes, 2);
  EXPECT_EQ(nameLanguage, static_cast<int16_t>(kEn));
  EXPECT_EQ(TextAt(&en, 2, 129), "Shop slip");
  // The name field covers bytes 2 to 130, and byte 131 is the one just behind it. It must be zero
  // too, not left at the 0xEE that Info filled in.
  EXPECT_EQ(bytes[131], 0);
  EXPECT_EQ(TextAt(&en, 134, 1025), "Shop slip in full");
  // The ID, type set and owner follow one another at 1160, 1164 and 1168. The record is copied
  // into a vector because Int32At reads from one.
  EXPECT_EQ(Int32At(std::vector<uint8_t>(bytes, bytes + sizeof en), 1160), id);
  EXPECT_EQ(Int32At(std::vector<uint8_t>(bytes, bytes + sizeof en), 1164), 7);
  EXPECT_EQ(Int32At(std::vector<uint8_t>(bytes, bytes + sizeof en), 1168), owner_);
  EXPECT_EQ(Dump(id, kEn), kEnDump);

  // Another language of the same template: its own names and dump, a new type set.
  int32_t transaction = Begin();
  auto ru = TemplateRecord(static_cast<int16_t>(kRu), "\xD7\xE5\xEA", "\xD7\xE5\xEA \xEC\xE0\xE3\xE0\xE7\xE8\xED\xE0",
                           9, owner_, id);  // Чек, Чек магазина
  auto status = Status();
  // The same ID with a new language adds a set of texts beside the English ones. The type set is
  // stored once per template, so the 9 given here replaces the 7 for both languages.
  ASSERT_TRUE(UpdateDocTemplate(&status, transaction, &ru)) << status.Text;
  status = Status();
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, id, kRuDump.data(), static_cast<uint32_t>(kRuDump.size()), kRu));
  End(transaction);

  // Asks for both stored languages and one that is absent. The language fields of the record must
  // name the language actually given, so the caller can notice the fallback.
  const struct {
    uint16_t asked;
    uint16_t given;
    const char* name;
    const std::string* dump;
  } cases[] = {
      {kRu, kRu, "\xD7\xE5\xEA", &kRuDump},
      {kEn, kEn, "Shop slip", &kEnDump},
      {kDe, kEn, "Shop slip", &kEnDump},  // none in German: the language stored first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const auto record = Info(id, c.asked);
    EXPECT_EQ(static_cast<uint16_t>(record.NameLangId), c.given);
    EXPECT_EQ(static_cast<uint16_t>(record.DescriptionLangId), c.given);
    EXPECT_STREQ(record.TemplateName, c.name);
    EXPECT_EQ(record.TypeSet, 9) << "the type set belongs to the template";
    EXPECT_EQ(Dump(id, c.asked), *c.dump);
  }
  EXPECT_EQ(Languages(id), (std::vector<uint16_t>{kEn, kRu}));

  // A new dump of a language replaces that one only; the first language stays first.
  const std::string newer = "[MAIN]\nFPTEMPLATE=1\n";
  transaction = Begin();
  status = Status();
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, id, newer.data(), static_cast<uint32_t>(newer.size()), kEn));
  End(transaction);
  EXPECT_EQ(Dump(id, kEn), newer);
  // German still falls back to English, so it has to show the new English dump. Had replacing
  // moved English behind Russian, the Russian dump would appear here.
  EXPECT_EQ(Dump(id, kDe), newer);
  EXPECT_EQ(Dump(id, kRu), kRuDump);
  EXPECT_EQ(Languages(id), (std::vector<uint16_t>{kEn, kRu}));

  // Deleting takes the texts and every dump with it; the ID is not given again.
  transaction = Begin();
  status = Status();
  ASSERT_TRUE(DeleteDocTemplate(&status, transaction, id));
  ExpectSuccess(status);
  End(transaction);
  bool found = true;
  Info(id, kEn, &found);
  EXPECT_FALSE(found);
  // The nine characters compared are the prefix Dump returns when even the size can't be read.
  EXPECT_EQ(Dump(id, kRu).substr(0, 9), "<no size:");
  EXPECT_TRUE(Languages(id).empty());
  status = Status();
  EXPECT_TRUE(Listed(owner_, &status).empty());
  EXPECT_EQ(status.ErrorCode, qel::kHostNothingToList);
  // A number above the deleted one shows that IDs aren't reused, so an old reference can't end up
  // at a different template.
  EXPECT_GT(Add(static_cast<int16_t>(kEn), "Next", kEnDump, owner_), id);
}

TEST_F(QelDbTemplates, TextsAreCutToTheirFieldsAndAnEmptyDumpIsADump) {
  int32_t transaction = Begin();
  // The name fills all 129 bytes of its field and the description all 1025 of its own, both
  // without a terminator. The host may not read past either field.
  auto record = TemplateRecord(-1, std::string(200, 'n'), std::string(2000, 'd'), -1, owner_);
  auto status = Status();
  ASSERT_TRUE(AddNewDocTemplate(&status, transaction, &record));
  status = Status();
  // A null pointer is accepted because the length is 0. The language 0xFFFF is the unsigned form
  // of the record's -1.
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, record.TemplateId, nullptr, 0, 0xFFFF));
  End(transaction);
  // English isn't stored, so the lookup falls back to the only language there is, -1.
  const auto info = Info(record.TemplateId, kEn);
  EXPECT_EQ(TextAt(&info, 2, 129), std::string(128, 'n')) << "a name without its zero is read no further";
  EXPECT_EQ(TextAt(&info, 134, 1025), std::string(1024, 'd'));
  EXPECT_EQ(info.NameLangId, -1) << "LANGID -1 of a file comes back as it went in";
  EXPECT_EQ(info.TypeSet, -1);
  // An empty string means that both the size and the dump could be read; a missing dump would give
  // a text in angle brackets.
  EXPECT_EQ(Dump(record.TemplateId, kEn), "");
}

TEST_F(QelDbTemplates, EachOwnerListsItsOwnTemplatesInIdOrder) {
  int32_t other = -1;
  ASSERT_TRUE(QelDbComponentKey(&qel::kKindGuid, &other));
  const int32_t a = Add(static_cast<int16_t>(kEn), "A", kEnDump, owner_);
  // Stored between the two templates of the first owner, so a listing by a range of IDs instead of
  // by owner would include it.
  const int32_t b = Add(static_cast<int16_t>(kEn), "B", kEnDump, other);
  const int32_t c = Add(static_cast<int16_t>(kRu), "C", kRuDump, owner_);
  auto status = Status();
  EXPECT_EQ(Listed(owner_, &status), (std::vector<int32_t>{a, c}));
  ExpectSuccess(status);
  status = Status();
  EXPECT_EQ(Listed(other, &status), (std::vector<int32_t>{b}));
  status = Status();
  // Both keys are positive, so their sum plus 100 matches neither owner.
  EXPECT_TRUE(Listed(owner_ + other + 100, &status).empty());
  EXPECT_EQ(status.Result, 0);
  EXPECT_EQ(status.ErrorCode, qel::kHostNothingToList);

  Collected stopping;
  stopping.stopAfter = 1;
  status = Status();
  ASSERT_TRUE(EnumMyDocTemplates(&status, 1, &Collect, &stopping, owner_));
  EXPECT_EQ(stopping.calls.size(), 1u) << "false from the callback ends the listing";
}

// Every change made in a transaction that is rolled back is gone: a new
// template, its dump, another language, a deletion.
TEST_F(QelDbTemplates, RollbackLeavesNothingBehind) {
  // Committed before the transaction to be undone, so it shows what the rollback has to restore.
  const int32_t kept = Add(static_cast<int16_t>(kEn), "Kept", kEnDump, owner_);

  int32_t transaction = Begin();
  auto fresh = TemplateRecord(static_cast<int16_t>(kEn), "Fresh", "", 3, owner_);
  auto status = Status();
  ASSERT_TRUE(AddNewDocTemplate(&status, transaction, &fresh));
  status = Status();
  // Stores only the first 5 bytes; the content doesn't matter, as nothing of it may remain.
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, fresh.TemplateId, kEnDump.data(), 5, kEn));
  auto ru = TemplateRecord(static_cast<int16_t>(kRu), "Other", "", 4, owner_, kept);
  status = Status();
  ASSERT_TRUE(UpdateDocTemplate(&status, transaction, &ru));
  status = Status();
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, kept, kRuDump.data(), 3, kRu));
  status = Status();
  // Overwrites a committed dump, so the rollback must bring back old content and not merely remove
  // new rows.
  ASSERT_TRUE(SetDocTemplateDump(&status, transaction, kept, "x", 1, kEn));
  status = Status();
  // Deletes what the steps before have changed, so the rollback has to undo several layers on one
  // template.
  ASSERT_TRUE(DeleteDocTemplate(&status, transaction, kept));
  End(transaction, false);

  status = Status();
  EXPECT_EQ(Listed(owner_, &status), (std::vector<int32_t>{kept}));
  bool found = true;
  // The ID was handed out inside the transaction and must lead nowhere afterwards.
  Info(fresh.TemplateId, kEn, &found);
  EXPECT_FALSE(found);
  // Asks in Russian on purpose: if the added texts had survived, "Other" would be returned instead
  // of the English fallback.
  const auto info = Info(kept, kRu);
  EXPECT_STREQ(info.TemplateName, "Kept") << "no Russian name was kept";
  // The original type set, not the 4 from the undone update.
  EXPECT_EQ(info.TypeSet, 7);
  EXPECT_EQ(Dump(kept, kEn), kEnDump);
  EXPECT_EQ(Languages(kept), (std::vector<uint16_t>{kEn}));
}

TEST_F(QelDbTemplates, RefusedCallsSayWhyAndChangeNothing) {
  const int32_t id = Add(static_cast<int16_t>(kEn), "Slip", kEnDump, owner_);
  // Stays open through the whole table, so open is a valid transaction for the cases that fail for
  // another reason and open + 1 is an unknown one.
  const int32_t open = Begin();
  auto record = TemplateRecord(static_cast<int16_t>(kEn), "Changed", "", 1, owner_, id);
  // Right in everything but the owner: a template can't be changed under another component's key.
  auto stranger = TemplateRecord(static_cast<int16_t>(kEn), "Changed", "", 1, owner_ + 1, id);
  auto missing = TemplateRecord(static_cast<int16_t>(kEn), "Changed", "", 1, owner_, id + 50);
  char small[8];
  // Marks the buffer, which is shorter than the stored dump, so a partial copy would be visible.
  std::memset(small, '#', sizeof small);
  uint32_t size = 0;
  // Each entry holds a call to run later with a fresh status. The lambdas capture by reference, so
  // the records, the buffer and the transaction above must stay alive until the loop ends.
  const struct {
    const char* what;
    std::function<bool(__QEL_ERROR_INFO*)> call;
    uint32_t code;
  } cases[] = {
      {"add without a transaction", [&](auto* s) { return AddNewDocTemplate(s, -1, &record); }, qel::kDbTransaction},
      {"add in an unknown one", [&](auto* s) { return AddNewDocTemplate(s, open + 1, &record); }, qel::kDbTransaction},
      {"update without a transaction", [&](auto* s) { return UpdateDocTemplate(s, -1, &record); },
       qel::kDbTransaction},
      {"dump without a transaction", [&](auto* s) { return SetDocTemplateDump(s, -1, id, "x", 1, kEn); },
       qel::kDbTransaction},
      {"delete in an unknown one", [&](auto* s) { return DeleteDocTemplate(s, open + 1, id); }, qel::kDbTransaction},
      {"size read in an unknown one", [&](auto* s) { return GetDocTemplateSize(s, open + 1, id, &size, kEn); },
       qel::kDbTransaction},
      {"update of a missing template", [&](auto* s) { return UpdateDocTemplate(s, open, &missing); },
       qel::kDbNotFound},
      {"update of another owner's", [&](auto* s) { return UpdateDocTemplate(s, open, &stranger); },
       qel::kDbBadArgument},
      {"dump of a missing template", [&](auto* s) { return SetDocTemplateDump(s, open, id + 50, "x", 1, kEn); },
       qel::kDbNotFound},
      {"delete of a missing template", [&](auto* s) { return DeleteDocTemplate(s, open, id + 50); },
       qel::kDbNotFound},
      {"info of a missing template", [&](auto* s) { return GetDocTemplateInfo(s, 1, id + 50, &record, kEn); },
       qel::kDbNotFound},
      {"size of a missing template", [&](auto* s) { return GetDocTemplateSize(s, -1, id + 50, &size, kEn); },
       qel::kDbNotFound},
      {"a buffer short of the dump",
       [&](auto* s) { return GetDocTemplateDump(s, -1, id, small, static_cast<uint32_t>(sizeof small), kEn); },
       qel::kDbBadArgument},
      {"no record", [&](auto* s) { return AddNewDocTemplate(s, open, nullptr); }, qel::kDbBadArgument},
      {"no bytes", [&](auto* s) { return SetDocTemplateDump(s, open, id, nullptr, 4, kEn); }, qel::kDbBadArgument},
      {"no callback", [&](auto* s) { return EnumMyDocTemplates(s, 1, nullptr, nullptr, owner_); },
       qel::kDbBadArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = Status();
    EXPECT_FALSE(c.call(&status));
    // The code must name the particular cause; a general failure wouldn't tell the module whether
    // to start a transaction, pick another template or correct its arguments.
    ExpectFailure(status, c.code);
  }
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, '#')) << "a short buffer is left alone";
  // Commits instead of rolling back, so any change a refused call had made after all would be
  // stored and show up in the checks below.
  End(open);
  const auto info = Info(id, kEn);
  EXPECT_STREQ(info.TemplateName, "Slip");
  EXPECT_EQ(info.TypeSet, 7);
  EXPECT_EQ(Dump(id, kEn), kEnDump);

  // A template stored without a dump has a record but nothing to read.
  const int32_t transaction = Begin();
  auto bare = TemplateRecord(static_cast<int16_t>(kEn), "Bare", "", 1, owner_);
  auto status = Status();
  ASSERT_TRUE(AddNewDocTemplate(&status, transaction, &bare));
  End(transaction);
  status = Status();
  // The template exists, yet its size is reported as not found, which differs from the size 0 of
  // an empty dump.
  EXPECT_FALSE(GetDocTemplateSize(&status, -1, bare.TemplateId, &size, kEn));
  ExpectFailure(status, qel::kDbNotFound);

  QelDbClose();
  status = Status();
  // The ID was valid until the close, so the missing database is the reason given rather than a
  // missing template.
  EXPECT_FALSE(GetDocTemplateSize(&status, -1, id, &size, kEn));
  ExpectFailure(status, qel::kDbNotOpen);
}

}  // namespace
