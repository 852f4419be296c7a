// The host's template commands over a day's data directory: the shipped
// example templates stored and exported byte for byte, languages added to a
// template, files that are no template, deletion after a confirmation, and
// the component key they are stored under.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "data_and_texts.h"
#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qel/platform/system.h"
#include "qel/template_records.h"
#include "scenario_support.h"

namespace qel::host {
namespace {

using namespace scenario;

// Enumeration callback for StoredIds: data is the vector that collects the ids. The key arrives as
// untyped bytes, so its size is checked before anything is read, and the id is copied out with
// memcpy rather than through a cast pointer. A key that is not exactly four bytes adds nothing and
// returns false.
bool QEL_CALL CollectId(void* data, const void* key, uint32_t size) {
  int32_t id = 0;
  if (size != sizeof id) return false;
  std::memcpy(&id, key, sizeof id);
  static_cast<std::vector<int32_t>*>(data)->push_back(id);
  return true;
}

class Templates : public HostDataTest {
 protected:
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = Out(name);
    EXPECT_TRUE(platform::WriteWholeFile(path, bytes));
    return path;
  }
  // What the library holds for the component, as the module would list it.
  std::vector<int32_t> StoredIds() {
    std::vector<int32_t> ids;
    Run([&](Host&) {
      __QEL_ERROR_INFO status{};
      EnumMyDocTemplates(&status, 1, &CollectId, &ids, DataComponentKey(kComponentGuid));
      return 0;
    });
    return ids;
  }
  // The check inside the lambda is not fatal, so a failed lookup marks the test failed but still
  // returns a record, which starts out zeroed. The language is a Windows language id, such as
  // 0x0409 for US English.
  __QEL_DOC_TEMPLATE_INFO Record(int32_t id, uint16_t language) {
    __QEL_DOC_TEMPLATE_INFO record{};
    Run([&](Host&) {
      __QEL_ERROR_INFO status{};
      EXPECT_TRUE(GetDocTemplateInfo(&status, 1, id, &record, language)) << status.Text;
      return 0;
    });
    return record;
  }
  int Add(const std::string& path) {
    return Run([&](Host& host) { return TemplateAdd(host, path); }).status;
  }
  // The export of a template in a language, or a marker when it failed.
  std::string Exported(int32_t id, const std::string& language) {
    const std::string path = Out("exported.tpl");
    // Every export in a test goes to the same path. Without the removal, an export that reported
    // success but wrote nothing would be compared against the file left by the call before.
    std::remove(path.c_str());
    const RunResult r = Run([&](Host& host) { return TemplateExport(host, id, path, language); });
    // The marker cannot equal a template's bytes, so a comparison with it fails and prints the
    // host's output along with it.
    return r.status == 0 ? Bytes(path) : "<export failed>\n" + r.out;
  }
};

TEST_F(Templates, ShippedTemplatesComeBackByteForByte) {
  const struct {
    const char* file;
    const char* language;
    const char* name;  // UTF-8, as listed
  } cases[] = {
      {"shop_slip_en.tpl", "en", "Shop slip"},
      {"shop_slip_ru.tpl", "ru", "Товарный чек"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = Shipped(c.file);
    const std::string bytes = Bytes(source);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(Add(source), 0);
    // On the second pass the library holds two templates, and back() takes the one just added; the
    // listing below confirms the ids 1 and 2 in that order.
    const int32_t id = StoredIds().back();
    EXPECT_EQ(Exported(id, c.language), bytes);
    EXPECT_EQ(Exported(id, ""), bytes) << "its only language, whatever the workstation's";
  }
  const RunResult list = Run(TemplateList);
  EXPECT_EQ(list.status, 0);
  // 1033 is 0x0409, US English, and 1049 is 0x0419, Russian.
  ExpectInOrder(list.out, {"1         1  1033", "Shop slip", "2         1  1049", "Товарный чек"});

  // Both files keep to what the component reads from them.
  const auto ru = Record(2, 0x0419);
  EXPECT_EQ(ru.NameLangId, 1049);
  EXPECT_EQ(ru.TypeSet, 1);
  // The record keeps the name in cp1251, while the host lists it in UTF-8, so the expected bytes
  // are spelled out here.
  EXPECT_STREQ(ru.TemplateName, "\xD2\xEE\xE2\xE0\xF0\xED\xFB\xE9 \xF7\xE5\xEA");  // Товарный чек, cp1251
}

TEST_F(Templates, UpdateAddsALanguageOfTheSameTypeSetOnly) {
  const std::string en = Shipped("shop_slip_en.tpl"), ru = Shipped("shop_slip_ru.tpl");
  ASSERT_EQ(Add(en), 0);
  // at() throws on an empty list, so a template that was not stored fails the test here instead of
  // reading past the end.
  const int32_t id = StoredIds().at(0);
  ASSERT_EQ(Run([&](Host& host) { return TemplateUpdate(host, id, ru); }).status, 0);
  EXPECT_EQ(StoredIds(), std::vector<int32_t>{id}) << "one template, two languages";
  EXPECT_EQ(Exported(id, "ru"), Bytes(ru));
  // The short name, the decimal id and the hexadecimal id all select a language: "ru" and "1049"
  // reach the same text.
  EXPECT_EQ(Exported(id, "1049"), Bytes(ru));
  EXPECT_EQ(Exported(id, "en"), Bytes(en));
  // 0x0407 is German, which neither file provides; the English file was added first, so it is the
  // one that comes back.
  EXPECT_EQ(Exported(id, "0x0407"), Bytes(en)) << "a language it lacks gives the one stored first";
  EXPECT_STREQ(Record(id, 0x0409).TemplateName, "Shop slip");
  ExpectInOrder(Run(TemplateList).out, {"1033, 1049"});

  // Another dump of a language replaces that one.
  std::string newer = Bytes(en);
  // 21 is the length of "DESCRIPTION=Shop slip", 12 for the key with its equals sign and 9 for the
  // name. If the shipped file lost that text, find would give npos and replace would throw.
  newer.replace(newer.find("DESCRIPTION=Shop slip"), 21, "DESCRIPTION=Shop slip 2");
  ASSERT_EQ(Run([&](Host& host) { return TemplateUpdate(host, id, Write("newer.tpl", newer)); }).status, 0);
  EXPECT_EQ(Exported(id, "en"), newer);
  EXPECT_STREQ(Record(id, 0x0409).TemplateName, "Shop slip 2");

  std::string otherSet = Bytes(ru);
  // The 17 characters replaced differ only in the last digit, so the type set is the only
  // difference from the Russian file already stored.
  otherSet.replace(otherSet.find("TEMPLATETYPESET=1"), 17, "TEMPLATETYPESET=2");
  const RunResult refused = Run([&](Host& host) { return TemplateUpdate(host, id, Write("set2.tpl", otherSet)); });
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("type set 2 is not template " + std::to_string(id) + "'s type set 1"), std::string::npos)
      << refused.out;
  EXPECT_EQ(Exported(id, "ru"), Bytes(ru)) << "nothing changed";
  EXPECT_EQ(Run([&](Host& host) { return TemplateUpdate(host, id + 1, ru); }).status, 1) << "no such template";
}

TEST_F(Templates, AFileThatIsNoTemplateIsStoredWithAnEmptyName) {
  // FPTEMPLATE is 2 here, so the description and language that follow it must not be taken over:
  // the record checked below has an empty name and type set -1. The bytes are stored and exported
  // unchanged all the same.
  const std::string bytes = "[MAIN]\r\nFPTEMPLATE=2\r\nDESCRIPTION=Not read\r\nLANGID=1049\r\n";
  const RunResult r = Run([&](Host& host) { return TemplateAdd(host, Write("other.tpl", bytes)); });
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("is not a template: its [MAIN] FPTEMPLATE is not 1"), std::string::npos) << r.out;
  const int32_t id = StoredIds().at(0);
  const auto record = Record(id, 0x0409);
  EXPECT_STREQ(record.TemplateName, "");
  EXPECT_EQ(record.TypeSet, -1);
  EXPECT_EQ(Exported(id, "0"), bytes);
  // Out only names the path and nothing is written there, so the add fails and the count below
  // stays at one.
  EXPECT_EQ(Run([&](Host& host) { return TemplateAdd(host, Out("missing.tpl")); }).status, 1);
  EXPECT_EQ(StoredIds().size(), 1u);
}

TEST_F(Templates, DeleteAsksAndKeepsTheTemplateUnlessTheAnswerIsYes) {
  ASSERT_EQ(Add(Shipped("shop_slip_en.tpl")), 0);
  const int32_t id = StoredIds().at(0);
  // The last argument of Run answers the confirmation: false declines, which ends with status 1
  // and leaves the template stored.
  const RunResult no = Run([&](Host& host) { return TemplateDelete(host, id); }, false);
  EXPECT_EQ(no.status, 1);
  ExpectInOrder(no.out, {"Delete template " + std::to_string(id) + " \"Shop slip\"", "nothing deleted"});
  EXPECT_EQ(StoredIds().size(), 1u);
  EXPECT_EQ(Run([&](Host& host) { return TemplateDelete(host, id); }, true).status, 0);
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_NE(Exported(id, "en").find("<export failed>"), std::string::npos);
  // The confirmation is answered yes again, so the status 1 comes from the missing template and
  // not from a refusal.
  EXPECT_EQ(Run([&](Host& host) { return TemplateDelete(host, id); }, true).status, 1) << "gone already";
  ExpectInOrder(Run(TemplateList).out, {"no templates stored"});
}

// The module asks for its key with service request 5 and finds its templates
// under it: the host's own commands store them under the same key.
TEST_F(Templates, RequestFiveAnswersTheKeyTheHostStoresTemplatesUnder) {
  ASSERT_EQ(Add(Shipped("shop_slip_en.tpl")), 0);
  const int32_t owner = Record(StoredIds().at(0), 0x0409).OwnerKey;
  // Starts at -1, as does the Id in the lookup, so a request that fills in nothing leaves a value
  // that the checks at the end reject.
  int32_t answered = -1;
  Run([&](Host& host) {
    InitRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = kComponentObjectId;
    request.Mode = kServiceComponentKey;
    // The lookup goes both ways: it carries the component's GUID in, and the key is read back from
    // its Id after the call.
    QEL_GUID_LOOKUP lookup{kComponentGuid, -1};
    EXPECT_TRUE(host.MakeContext().HostService(&request, &lookup, sizeof lookup));
    EXPECT_EQ(request.Error.Result, 1);
    answered = lookup.Id;
    return 0;
  });
  // Checked first because two keys of -1 would compare equal and let the test pass without any
  // real key.
  EXPECT_NE(owner, -1);
  EXPECT_EQ(answered, owner);
}

}  // namespace
}  // namespace qel::host
