// The six template operations on the real host data library: the host calls
// in their order, the records and dumps they store, the failures they report
// and roll back, and what each failure leaves in the component's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/platform/system.h"
#include "storage_fixture.h"

namespace qel::test {
namespace {

using Calls = std::vector<std::string>;

// The 200-character name is longer than the record's name field, which is what tells the parsed
// texts in the list from the host's: the list holds all 200 after the add and 128 after the
// refresh. Type set 3 and language 1049 differ from the fixture's defaults, so a default used by
// mistake would show.
TEST_F(StorageTest, AddStoresTheFileAndRefreshTakesTheHostsTexts) {
  const std::string longName(200, 'N');
  const std::string bytes = TemplateText(longName, 3, 1049);
  ASSERT_TRUE(store.AddFromFile(File("slip.tpl", bytes)));
  EXPECT_TRUE(services.Boxes().empty());
  // The record goes in before the dump because the host assigns the ID the dump is stored under.
  EXPECT_EQ(calls.TakeLog(),
            (Calls{"StartTransaction", "service 5", "AddNewDocTemplate", "SetDocTemplateDump", "CommitTransaction"}));

  const std::vector<int32_t> ids = StoredIds();
  ASSERT_EQ(ids.size(), 1u);
  const __QEL_DOC_TEMPLATE_INFO record = StoredRecord(ids[0], 1049);
  EXPECT_EQ(record.NameLangId, 1049);
  EXPECT_EQ(record.DescriptionLangId, 1049);
  EXPECT_EQ(std::string(record.TemplateName), longName.substr(0, 128));
  EXPECT_EQ(std::string(record.TemplateDescription), "About " + longName);
  EXPECT_EQ(record.TypeSet, 3);
  EXPECT_EQ(record.OwnerKey, OwnKey());
  EXPECT_EQ(StoredDump(ids[0], 1049), bytes);

  // The added template is listed as parsed, under the ID the host gave it.
  ASSERT_EQ(store.List().size(), 1u);
  EXPECT_EQ(store.List()[0], (TemplateListEntry{ids[0], longName, "About " + longName, 3}));
  const CDocTemplatePtr added = store.Find(ids[0]);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->LangId, 1049);
  ASSERT_EQ(added->DocCount(), 1u);
  EXPECT_EQ(added->Doc(0).HeaderLine(0), "header");

  ASSERT_TRUE(store.Refresh());
  // The info, size and dump reads take a language, so it is requested ahead of them. The services
  // answer 1033 while the template is stored under 1049, and it still has to be listed.
  EXPECT_EQ(calls.TakeLog(), (Calls{"language", "service 5", "EnumMyDocTemplates", "GetDocTemplateInfo",
                                    "GetDocTemplateSize", "GetDocTemplateDump"}));
  EXPECT_EQ(store.List()[0].Name, longName.substr(0, 128));
  // A reader keeps the template it had, unchanged, after the list was rebuilt.
  EXPECT_EQ(added->Description, longName);
  EXPECT_NE(store.Find(ids[0]), added);
  EXPECT_EQ(store.Find(ids[0])->Doc(0), added->Doc(0));
}

// The record says "Host name" and the dump "File name", so the Description shows which of the two
// a found template carries. The store begins empty, which makes the first Find a miss that loads
// the list.
TEST_F(StorageTest, FindUsesTheLoadedListAndReloadsItOnAMiss) {
  const int32_t first = StoreDirectly("Host name", TemplateText("File name", 1, 1033, "one"));
  EXPECT_EQ(store.Find(first)->Description, "File name") << "a find takes the file's texts";
  EXPECT_EQ(calls.TakeLog(), (Calls{"language", "service 5", "EnumMyDocTemplates", "GetDocTemplateInfo",
                                    "GetDocTemplateSize", "GetDocTemplateDump"}));
  EXPECT_TRUE(store.Find(first));
  EXPECT_TRUE(calls.TakeLog().empty()) << "a loaded template is found without the host";

  const int32_t second = StoreDirectly("Second", TemplateText("Second file", 1, 1033, "two"));
  const CDocTemplatePtr found = store.Find(second);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Doc(0).HeaderLine(0), "two");
  // Language, key and enumeration once, then info, size and dump for each of two templates: 3 + 2
  // * 3 = 9.
  EXPECT_EQ(calls.TakeLog().size(), 9u) << "a miss reloads every template";
  EXPECT_EQ(store.Find(second + 100), nullptr);
  EXPECT_EQ(store.List().size(), 2u);

  // Another component's templates are none of this one's.
  const int32_t foreign = StoreDirectly("Foreign", TemplateText("Foreign"), OwnKey() + 1000);
  EXPECT_EQ(store.Find(foreign), nullptr);
}

TEST_F(StorageTest, RefreshRefusedKeyAndEmptyEnumeration) {
  ASSERT_TRUE(store.AddFromFile(File("a.tpl", TemplateText("A"))));
  services.refuseKey = true;
  EXPECT_FALSE(store.Refresh());
  EXPECT_EQ(store.List().size(), 1u) << "the list stays when the host gives no key";
  // An unknown ID forces a reload, which the refused key stops; Find answers null here, whereas a
  // failed host read makes it throw ErrorCode, as the fetch failures below show.
  EXPECT_EQ(store.Find(12345), nullptr);
  services.refuseKey = false;

  // The host reports "nothing to list" as an empty list, not as a failure.
  calls.Inject({"EnumMyDocTemplates", 1, true, 0, kDbNothingToList, 3, "nothing"});
  // The fault follows the real enumeration, so the key of A has already been passed to the
  // callback. The list must come out empty all the same.
  EXPECT_TRUE(store.Refresh());
  EXPECT_TRUE(store.List().empty());
  EXPECT_TRUE(services.Boxes().empty());
}

struct FetchCase {
  const char* name;
  HostFault fault;
  uint32_t code;       // raised, and in the failure record
  int32_t errorClass;  // of the failure record
  const char* text;    // of the failure record
  size_t listed;       // templates in the list afterwards
};

// Before the list is rebuilt it stays as it was (two templates); a failure
// while the templates are read leaves those read before it (of three).
TEST_F(StorageTest, FetchFailuresAndWhatTheyLeaveInTheList) {
  // Fields left out of a fault take the HostFault defaults, so a refusal also writes code 0x60002.
  // A false return makes that code 1; after a true return the host's code counts, or 1 if it is 0.
  // The counts give away the order: a failure at the second info read leaves both old entries, so
  // the infos are read before the old list goes, while a failure at the second size read leaves
  // the 1 template already rebuilt.
  const FetchCase cases[] = {
      {"enumeration refused", {"EnumMyDocTemplates", 1, false}, 1, 4, "injected failure", 2},
      {"enumeration without success or code", {"EnumMyDocTemplates", 1, true, 0, 0, 0, ""}, 1, 3, "", 2},
      {"enumeration with the host's code",
       {"EnumMyDocTemplates", 1, true, -2, 0x60002},
       0x60002,
       3,
       "injected failure",
       2},
      {"info refused", {"GetDocTemplateInfo", 2, false}, 1, 4, "injected failure", 2},
      {"info without success", {"GetDocTemplateInfo", 3, true, 0, 0x60003}, 0x60003, 3, "injected failure", 2},
      {"size read refused", {"GetDocTemplateSize", 2, false}, 1, 3, "injected failure", 1},
      {"dump read refused", {"GetDocTemplateDump", 1, false}, 1, 3, "injected failure", 0},
      {"dump read refused at the last", {"GetDocTemplateDump", 3, false}, 1, 3, "injected failure", 2},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing drops the in-memory database, so a case starts with no templates and its counts do
    // not depend on the cases before.
    QelDbClose();
    ASSERT_TRUE(QelDbOpen(":memory:"));
    CTemplateStorage fresh(services);
    ASSERT_TRUE(fresh.AddFromFile(File("a.tpl", TemplateText("A"))));
    ASSERT_TRUE(fresh.AddFromFile(File("b.tpl", TemplateText("B"))));
    StoreDirectly("C", TemplateText("C"));
    // Armed after the setup, since the adds go through the wrappers too and the occurrence is
    // counted from here.
    calls.Inject(c.fault);
    __QEL_ERROR_INFO failure{};
    try {
      fresh.RefreshTemplates(&failure);
      ADD_FAILURE() << "no failure raised";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, c.code);
    }
    // -2 is expected even for the cases whose fault writes a Result of 0, so the storage sets it
    // itself.
    EXPECT_EQ(failure.Result, -2);
    EXPECT_EQ(failure.ErrorCode, c.code);
    EXPECT_EQ(failure.ErrorClass, c.errorClass);
    EXPECT_STREQ(failure.Text, c.text);
    EXPECT_EQ(fresh.List().size(), c.listed);
    EXPECT_TRUE(services.Boxes().empty()) << "a refresh shows nothing; its caller decides";

    // Find passes the same failure on; the list as after a failed refresh.
    calls.Inject(c.fault);
    try {
      // No template has this ID, so Find has to reload and runs into the fault, which was armed
      // again because it fires once.
      fresh.Find(999999);
      ADD_FAILURE() << "no failure raised";
    } catch (const ErrorCode& e) {
      EXPECT_EQ(e.code, c.code);
    }
    calls.Inject({});
    EXPECT_TRUE(fresh.Refresh());
    EXPECT_EQ(fresh.List().size(), 3u);
  }
}

// Offers one eight-byte key with Result 1 and returns what the callback answered, so a callback
// that rejects the size makes the enumeration return false.
bool QEL_CALL EnumerateWideKeys(__QEL_ERROR_INFO* status, int32_t, QEL_ENUM_CALLBACK callback, void* data, int32_t) {
  const int64_t key = 1;
  const bool more = callback(data, &key, sizeof key);
  status->Result = 1;
  return more;
}

// A host that lists its keys in another width fails the fetch with 4 and
// leaves the list as it was.
TEST_F(StorageTest, TemplateKeysOfAnotherSizeFailTheFetch) {
  ASSERT_TRUE(store.AddFromFile(File("a.tpl", TemplateText("A"))));
  HostLibraries wide = RealHostLibraries();
  wide.EnumMyDocTemplates = &EnumerateWideKeys;
  SetHostLibraries(&wide);
  __QEL_ERROR_INFO failure{};
  try {
    store.RefreshTemplates(&failure);
    ADD_FAILURE() << "no failure raised";
  } catch (const ErrorCode& e) {
    EXPECT_EQ(e.code, err::kTooSmall);
  }
  // wide is a local, so its table has to be withdrawn before the test returns.
  SetHostLibraries(nullptr);
  EXPECT_EQ(failure.ErrorCode, err::kTooSmall);
  EXPECT_EQ(failure.Result, -2);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"A"});
}

enum class Operation { Add, Update, Remove };

struct ChangeCase {
  const char* name;
  Operation operation;
  HostFault fault;
  uint32_t code;
  int32_t errorClass;
  const char* text;
};

// Every failing call of a change is shown with the operation's message, and
// the transaction is rolled back: the host database and the list are as
// before, and the next change gets a transaction.
TEST_F(StorageTest, FailedChangesAreReportedAndRolledBack) {
  // The real commit is skipped, because after it the change would be permanent and a rollback
  // could not undo it.
  const HostFault beforeCommit{"CommitTransaction", 1, false, -2, 0, 3, "commit refused", false};
  // What the box shows depends on how the host failed. A false return gives the operation's code
  // (0xB0027 add, 0xB0028 remove, 0xB0029 update) and class 4 with the host's text, even though
  // the default fault writes 0x60002. A true return with a bad Result gives the host's code and
  // text if the code is not 0, as for "disk"; with code 0 it gives the operation's code, class 3
  // and no text, so the "x" of the -5 case is dropped.
  const ChangeCase cases[] = {
      {"add: start refused", Operation::Add, {"StartTransaction", 1, false}, 0xB0027, 4, "injected failure"},
      {"add: started with a bad status", Operation::Add, {"StartTransaction", 1, true, -2, 0, 3, ""}, 0xB0027, 3, ""},
      {"add: record refused", Operation::Add, {"AddNewDocTemplate", 1, false}, 0xB0027, 4, "injected failure"},
      {"add: record stored with a bad status",
       Operation::Add,
       {"AddNewDocTemplate", 1, true, -5, 0, 3, "x"},
       0xB0027,
       3,
       ""},
      {"add: dump with the host's code",
       Operation::Add,
       {"SetDocTemplateDump", 1, true, -2, 0x60002, 3, "disk"},
       0x60002,
       3,
       "disk"},
      {"add: commit refused", Operation::Add, beforeCommit, 0xB0027, 4, "commit refused"},
      {"update: record refused", Operation::Update, {"UpdateDocTemplate", 1, false}, 0xB0029, 4, "injected failure"},
      {"update: dump refused after the record changed",
       Operation::Update,
       {"SetDocTemplateDump", 1, false},
       0xB0029,
       4,
       "injected failure"},
      {"update: commit refused", Operation::Update, beforeCommit, 0xB0029, 4, "commit refused"},
      {"remove: delete with a bad status",
       Operation::Remove,
       {"DeleteDocTemplate", 1, true, -2, 0, 3, ""},
       0xB0028,
       3,
       ""},
      {"remove: commit refused", Operation::Remove, beforeCommit, 0xB0028, 4, "commit refused"},
  };
  const std::string original = TemplateText("Original", 1, 1033);
  const std::string changed = TemplateText("Changed", 1, 1033, "changed");
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QelDbClose();
    ASSERT_TRUE(QelDbOpen(":memory:"));
    CTemplateStorage fresh(services);
    ASSERT_TRUE(fresh.AddFromFile(File("original.tpl", original)));
    const int32_t id = StoredIds().at(0);
    services.ClearBoxes();
    calls.TakeLog();
    calls.Inject(c.fault);
    bool done = false;
    switch (c.operation) {
      case Operation::Add: done = fresh.AddFromFile(File("changed.tpl", changed)); break;
      case Operation::Update:
        done = fresh.UpdateFromFile(id, File("changed.tpl", changed)) == TemplateUpdate::Stored;
        break;
      case Operation::Remove: done = fresh.Remove(id); break;
    }
    calls.Inject({});
    EXPECT_FALSE(done);
    const std::vector<ShownBox> boxes = services.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].byId);
    EXPECT_EQ(boxes[0].source, 2);
    EXPECT_EQ(boxes[0].messageNumber, c.operation == Operation::Add ? 48 : c.operation == Operation::Update ? 50 : 49);
    EXPECT_EQ(boxes[0].block.Result, -2);
    EXPECT_EQ(boxes[0].block.ErrorCode, c.code);
    EXPECT_EQ(boxes[0].block.ErrorClass, c.errorClass);
    EXPECT_STREQ(boxes[0].block.Text, c.text);
    const Calls log = calls.TakeLog();
    // This holds for a refused start as well: that fault fires after the real call, so the host
    // has begun a transaction although it returned false, and it still has to be ended.
    EXPECT_EQ(log.back(), "RollbackTransaction") << "rolled back before the box";

    EXPECT_EQ(StoredIds(), std::vector<int32_t>{id});
    EXPECT_STREQ(StoredRecord(id).TemplateName, "Original");
    // For the refused dump of an update, the host had already taken the new record and dump, so
    // this shows that the rollback restored both.
    EXPECT_EQ(StoredDump(id), original);
    EXPECT_EQ(ListedNames(fresh), std::vector<std::string>{"Original"});
    ASSERT_TRUE(fresh.AddFromFile(File("next.tpl", TemplateText("Next"))));
    EXPECT_EQ(StoredIds().size(), 2u);
  }
}

// Only a status below -1 is a failure of a change: -1 is not.
TEST_F(StorageTest, AStatusOfMinusOneIsNoFailure) {
  calls.Inject({"SetDocTemplateDump", 1, true, -1, 0});
  EXPECT_TRUE(store.AddFromFile(File("a.tpl", TemplateText("A"))));
  EXPECT_TRUE(services.Boxes().empty());
  EXPECT_EQ(StoredIds().size(), 1u);
}

// The host gives no key: nothing is stored, and the user is told.
TEST_F(StorageTest, AnAddWithoutTheComponentKeyStoresNothing) {
  services.refuseKey = true;
  EXPECT_FALSE(store.AddFromFile(File("a.tpl", TemplateText("A"))));
  // The refusal comes inside the transaction, before a record is written, so the log goes straight
  // from the key request to the rollback.
  EXPECT_EQ(calls.TakeLog(), (Calls{"StartTransaction", "service 5", "RollbackTransaction"}));
  const std::vector<ShownBox> boxes = services.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].messageNumber, 48);
  EXPECT_STREQ(boxes[0].defaultText.c_str(), "Error loading template.");
  EXPECT_EQ(boxes[0].block.ErrorCode, 0xB0027u);
  EXPECT_EQ(boxes[0].block.ErrorClass, 4);
  EXPECT_STREQ(boxes[0].block.Text, "no key for you");
  services.refuseKey = false;
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_TRUE(store.List().empty());
}

TEST_F(StorageTest, FilesThatCannotBeUsedAreReportedWithTheirText) {
  EXPECT_FALSE(store.AddFromFile(dir.File("missing.tpl")));
  std::vector<ShownBox> boxes = services.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // File errors go through ErrorBox with the text in the block, unlike host failures, which are
  // shown by message number.
  EXPECT_FALSE(boxes[0].byId);
  EXPECT_EQ(boxes[0].block.ErrorCode, 0xB0027u);
  EXPECT_EQ(boxes[0].block.ErrorClass, 3);
  EXPECT_NE(std::string(boxes[0].block.Text).find("missing.tpl"), std::string::npos) << boxes[0].block.Text;
  EXPECT_TRUE(calls.TakeLog().empty()) << "no transaction for a file that cannot be read";

  services.ClearBoxes();
  // Longer than kMaxTemplateSize by the length of the template text, whatever the limit is.
  EXPECT_FALSE(store.AddFromFile(File("huge.tpl", TemplateText("Huge") + std::string(kMaxTemplateSize, ';'))));
  boxes = services.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].byId);
  EXPECT_NE(std::string(boxes[0].block.Text).find("1048576"), std::string::npos) << boxes[0].block.Text;
  EXPECT_TRUE(StoredIds().empty());
}

// A file that is no template is stored all the same, with an empty name and
// its bytes as dump.
TEST_F(StorageTest, AFileThatIsNoTemplateIsStoredAsAnEmptyTemplate) {
  // FPTEMPLATE is 2 where TemplateText writes 1; the DESCRIPTION and the COMPONENTCOUNT of 1 must
  // then have no effect, hence the empty name and the 0 documents below.
  const std::string bytes = "[MAIN]\r\nFPTEMPLATE=2\r\nDESCRIPTION=Not one\r\nCOMPONENTCOUNT=1\r\n";
  ASSERT_TRUE(store.AddFromFile(File("two.tpl", bytes)));
  const int32_t id = StoredIds().at(0);
  const __QEL_DOC_TEMPLATE_INFO record = StoredRecord(id);
  EXPECT_STREQ(record.TemplateName, "");
  EXPECT_EQ(record.TypeSet, -1);
  EXPECT_EQ(StoredDump(id, 0), bytes);
  EXPECT_EQ(store.Find(id)->DocCount(), 0u);
}

TEST_F(StorageTest, UpdateAddsALanguageOfTheSameTypeSetOnly) {
  ASSERT_TRUE(store.AddFromFile(File("en.tpl", TemplateText("Slip", 2, 1033, "english"))));
  const int32_t id = StoredIds().at(0);
  calls.TakeLog();
  // Type set 5 does not match the loaded 2, and the comparison is made before a transaction is
  // started.
  EXPECT_EQ(store.UpdateFromFile(id, File("other.tpl", TemplateText("Other", 5, 1049))),
            TemplateUpdate::TypeSetDiffers);
  EXPECT_TRUE(calls.TakeLog().empty());
  // The ID is looked up in the loaded list, without a reload on a miss: the log stays empty.
  EXPECT_EQ(store.UpdateFromFile(id + 1, File("ru.tpl", TemplateText("Чек", 2, 1049))), TemplateUpdate::NotLoaded);
  EXPECT_EQ(store.UpdateFromFile(id, dir.File("missing.tpl")), TemplateUpdate::Failed);
  // One box for three rejected updates: the unreadable file is shown, while the other two are told
  // to the caller by the result alone.
  EXPECT_EQ(services.Boxes().size(), 1u);
  EXPECT_TRUE(calls.TakeLog().empty());

  const std::string russian = TemplateText("\xD7\xE5\xEA", 2, 1049, "russian");
  EXPECT_EQ(store.UpdateFromFile(id, File("ru.tpl", russian)), TemplateUpdate::Stored);
  EXPECT_EQ(calls.TakeLog(),
            (Calls{"StartTransaction", "service 5", "UpdateDocTemplate", "SetDocTemplateDump", "CommitTransaction"}));
  EXPECT_EQ(StoredIds(), std::vector<int32_t>{id});
  EXPECT_EQ(StoredDump(id, 1049), russian);
  EXPECT_EQ(StoredDump(id, 1033), TemplateText("Slip", 2, 1033, "english"));
  EXPECT_STREQ(StoredRecord(id, 1049).TemplateName, "\xD7\xE5\xEA");
  EXPECT_STREQ(StoredRecord(id, 1033).TemplateName, "Slip");
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Slip"}) << "the list changes with the next refresh";

  services.language = 1049;
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"\xD7\xE5\xEA"});
  EXPECT_EQ(store.Find(id)->Doc(0).HeaderLine(0), "russian");
}

TEST_F(StorageTest, RemoveDeletesOnlyTheComponentsOwnTemplates) {
  ASSERT_TRUE(store.AddFromFile(File("a.tpl", TemplateText("A"))));
  ASSERT_TRUE(store.AddFromFile(File("b.tpl", TemplateText("B"))));
  const std::vector<int32_t> ids = StoredIds();
  const CDocTemplatePtr held = store.Find(ids[0]);
  calls.TakeLog();
  EXPECT_TRUE(store.Remove(ids[0]));
  // No key request here: Remove goes by the loaded list, which holds none but the component's own
  // templates.
  EXPECT_EQ(calls.TakeLog(), (Calls{"StartTransaction", "DeleteDocTemplate", "CommitTransaction"}));
  EXPECT_EQ(StoredIds(), std::vector<int32_t>{ids[1]});
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"B"});
  EXPECT_EQ(held->Description, "A") << "a template in use outlives its removal";

  const int32_t foreign = StoreDirectly("Foreign", TemplateText("Foreign"), OwnKey() + 1000);
  EXPECT_FALSE(store.Remove(foreign));
  // An ID outside the list is refused before the host is asked, and unlike Find, Remove does not
  // reload on a miss.
  EXPECT_TRUE(calls.TakeLog().empty());
  EXPECT_EQ(StoredIds(OwnKey() + 1000), std::vector<int32_t>{foreign});
}

TEST_F(StorageTest, ExportWritesTheStoredBytesInTheCurrentLanguage) {
  const std::string english = TemplateText("Slip", 2, 1033, "english");
  // The missing final line end would give away an export that reformats the text and does not copy
  // the bytes.
  const std::string russian = TemplateText("Slip", 2, 1049, "russian") + "; trailing comment without a line end";
  ASSERT_TRUE(store.AddFromFile(File("en.tpl", english)));
  const int32_t id = StoredIds().at(0);
  ASSERT_EQ(store.UpdateFromFile(id, File("ru.tpl", russian)), TemplateUpdate::Stored);
  calls.TakeLog();

  const std::string out = dir.File("out.tpl");
  services.language = 1049;
  ASSERT_TRUE(store.ExportToFile(id, out));
  EXPECT_EQ(calls.TakeLog(), (Calls{"language", "GetDocTemplateSize", "GetDocTemplateDump"}));
  std::string written;
  ASSERT_TRUE(platform::ReadWholeFile(out, &written));
  EXPECT_EQ(written, russian);
  services.language = 1033;
  // The same path is written again with fewer bytes, since the English text lacks the trailing
  // comment, so the file has to be truncated for the comparison below to hold.
  ASSERT_TRUE(store.ExportToFile(id, out));
  ASSERT_TRUE(platform::ReadWholeFile(out, &written));
  EXPECT_EQ(written, english);
  EXPECT_TRUE(services.Boxes().empty());

  // A read the host refuses is shown as the host left it; no file is written.
  const std::string notWritten = dir.File("not_written.tpl");
  // A failed read keeps the host's own code 0x60003 even though the call returned false, whereas a
  // change replaces it with the operation's code.
  calls.Inject({"GetDocTemplateDump", 1, false, -2, 0x60003, 3, "gone"});
  EXPECT_FALSE(store.ExportToFile(id, notWritten));
  std::vector<ShownBox> boxes = services.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].byId);
  EXPECT_EQ(boxes[0].messageNumber, 51);
  EXPECT_EQ(boxes[0].block.ErrorCode, 0x60003u);
  EXPECT_STREQ(boxes[0].block.Text, "gone");
  // The read from the host comes before the file is created, so a failed export leaves no empty
  // file.
  EXPECT_FALSE(platform::ReadWholeFile(notWritten, &written));

  // A file that cannot be created: the operation's code with the text.
  services.ClearBoxes();
  calls.Inject({});
  EXPECT_FALSE(store.ExportToFile(id, dir.File("no such folder/out.tpl")));
  boxes = services.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].byId);
  EXPECT_EQ(boxes[0].block.ErrorCode, 0xB0030u);
  EXPECT_EQ(boxes[0].block.ErrorClass, 3);
  EXPECT_NE(std::string(boxes[0].block.Text).find("no such folder"), std::string::npos);
}

}  // namespace
}  // namespace qel::test
