// The fiscal printer component's document templates, managed by the host
// itself (no module): stored, listed, exported and deleted through the host
// library's template functions, under the key the host gives the component.
// A file is read as the component reads it when it adds a template.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "commands.h"
#include "host.h"
#include "data_and_texts.h"
#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/reference_records.h"
#include "qel/template_records.h"
#include "qeldblib/host_api.h"

namespace qel::host {

// templates/shop_slip_en.tpl as the build found it (demo_slip.cpp, generated).
extern const std::string_view kDemoSlipTemplate;

namespace {

// What the component takes from a template file's [MAIN] section. A file
// whose FPTEMPLATE is not 1 keeps the values of a new template: type set -1,
// language 0, no names; its bytes are stored all the same.
struct TemplateFile {
  // Stays false for a file that was read but does not declare itself a template. Callers decide
  // what that means, since reading it still counts as a success.
  bool isTemplate = false;
  int32_t typeSet = -1;
  int32_t langId = 0;
  std::string description, description2;  // cp1251
  std::string bytes;
};

// Works on file->bytes, which must be filled first, so a file from disk and the built-in
// demonstration slip are read the same way.
void ParseTemplateText(TemplateFile* file) {
  const platform::IniText ini(file->bytes);
  file->isTemplate = ini.ReadInteger("MAIN", "FPTEMPLATE", 0) == 1;
  if (!file->isTemplate) return;
  file->typeSet = ini.ReadInteger("MAIN", "TEMPLATETYPESET", -1);
  // A template without LANGID gets -1, not the 0 of a file that is no template. As a 16-bit
  // language number -1 is 65535, which is what the messages then show.
  file->langId = ini.ReadInteger("MAIN", "LANGID", -1);
  file->description = ini.ReadString("MAIN", "DESCRIPTION", "");
  file->description2 = ini.ReadString("MAIN", "DESCRIPTION2", "");
}

bool ReadTemplateFile(Host& host, const std::string& step, const std::string& path, TemplateFile* file) {
  // Only an unreadable file is a failure. One without the template mark prints a notice and
  // returns true with the default values.
  if (!platform::ReadWholeFile(path, &file->bytes)) {
    host.Print(step + ": cannot read " + path);
    return false;
  }
  ParseTemplateText(file);
  if (!file->isTemplate) host.Print(step + ": " + path + " is not a template: its [MAIN] FPTEMPLATE is not 1");
  return true;
}

// Cuts the text to leave a closing zero: in a field of 4 bytes "abcdef" becomes "abc" and a zero.
// cp1251 has one byte per character, so the cut cannot split one. The size must be at least 1, or
// size - 1 would wrap around.
void CopyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

__QEL_DOC_TEMPLATE_INFO MakeRecord(const TemplateFile& file, int32_t templateId, int32_t owner) {
  __QEL_DOC_TEMPLATE_INFO record;
  // Clears the whole record, so fields not set below and any padding reach the library as zeros.
  std::memset(&record, 0, sizeof record);
  record.NameLangId = static_cast<int16_t>(file.langId);
  record.DescriptionLangId = static_cast<int16_t>(file.langId);
  CopyField(record.TemplateName, sizeof record.TemplateName, file.description);
  CopyField(record.TemplateDescription, sizeof record.TemplateDescription, file.description2);
  // -1 here stands for a new template; StoreTemplate reads the ID from the same field after the
  // library call.
  record.TemplateId = templateId;
  record.TypeSet = file.typeSet;
  record.OwnerKey = owner;
  return record;
}

std::string Utf8Field(const char* field, size_t size) {
  // strnlen stops at the field's end, so a name that fills it without a closing zero is not read
  // past.
  return platform::Cp1251ToUtf8(std::string(field, strnlen(field, size)));
}

// A new record for each library call keeps the Result of an earlier one from being judged again.
// Result starts at 0, so a call that leaves it untouched counts as failed.
__QEL_ERROR_INFO FreshStatus() {
  __QEL_ERROR_INFO status{};
  status.ObjectID = -1;
  return status;
}

// A library call succeeded when it returned true with a Result above 0; a
// failure is shown with the status record the library filled.
bool Judge(Host& host, const std::string& call, bool returned, const __QEL_ERROR_INFO& status) {
  // The status comes by reference because callers make the library call inside this argument list.
  // A copy could be taken before the call had filled it.
  if (returned && status.Result > 0) return true;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status.ErrorCode);
  host.Print("FAIL " + call + (returned ? "" : " (refused)") + ": Result " + std::to_string(status.Result) +
             "  ErrorCode " + code + "  ErrorClass " + std::to_string(status.ErrorClass) + "  Text \"" +
             Utf8Field(status.Text, sizeof status.Text) + "\"");
  return false;
}

// One transaction of the host library; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Host& host) : host_(host) {}
  // Makes an early return enough to undo the work. The outcome of the rollback is not reported,
  // since the failure that led here already was.
  ~Transaction() {
    if (handle_ == -1) return;
    __QEL_ERROR_INFO status = FreshStatus();
    RollbackTransaction(&status, &handle_);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Start() {
    __QEL_ERROR_INFO status = FreshStatus();
    return Judge(host_, "StartTransaction", StartTransaction(&status, &handle_), status);
  }
  // To be called once, as the last step: afterwards handle() is -1 and the destructor has nothing
  // to roll back.
  bool Commit() {
    __QEL_ERROR_INFO status = FreshStatus();
    const bool ok = Judge(host_, "CommitTransaction", CommitTransaction(&status, &handle_), status);
    handle_ = -1;  // a failed commit has ended it as well
    return ok;
  }
  int32_t handle() const { return handle_; }

 private:
  Host& host_;
  int32_t handle_ = -1;
};

// The key the host answers service request 5 with for the component.
bool ComponentKey(Host& host, const std::string& step, int32_t* key) {
  *key = DataComponentKey(kComponentGuid);
  // -1 means there is no key. Callers must stop then, because the owner key selects and checks the
  // templates in the later calls.
  if (*key != -1) return true;
  host.Print(step + ": the host library gave no key for the fiscal printer component");
  return false;
}

// The enumeration callback: data is the vector given to EnumMyDocTemplates. The key is untyped, so
// its size is checked and its bytes are copied, which needs no alignment.
bool QEL_CALL CollectId(void* data, const void* key, uint32_t size) {
  if (size != sizeof(int32_t)) return false;
  int32_t id;
  std::memcpy(&id, key, sizeof id);
  static_cast<std::vector<int32_t>*>(data)->push_back(id);
  return true;
}

// Appends to ids without clearing it. The library reports an empty list through an error code;
// that is accepted before Judge, which would otherwise print a FAIL line for a component that has
// no templates yet.
bool OwnTemplates(Host& host, int32_t owner, std::vector<int32_t>* ids) {
  __QEL_ERROR_INFO status = FreshStatus();
  const bool returned = EnumMyDocTemplates(&status, 1, &CollectId, ids, owner);
  return (returned && status.ErrorCode == kHostNothingToList) ||
         Judge(host, "EnumMyDocTemplates", returned, status);
}

// The template's record, refused when it is not the component's own.
bool OwnTemplate(Host& host, const std::string& step, int32_t templateId, int32_t owner,
                 __QEL_DOC_TEMPLATE_INFO* record) {
  // Updating and deleting go through this check first. On success the record stays filled for the
  // caller, which needs the type set or the name from it.
  __QEL_ERROR_INFO status = FreshStatus();
  if (!Judge(host, "GetDocTemplateInfo", GetDocTemplateInfo(&status, 1, templateId, record, host.options().language),
             status))
    return false;
  if (record->OwnerKey != owner) {
    host.Print(step + ": template " + std::to_string(templateId) + " belongs to another component");
    return false;
  }
  return true;
}

// Shows the number without sign: 0x0419 prints as 1049, and -1 as 65535.
std::string LanguageText(int32_t language) { return std::to_string(static_cast<uint16_t>(language)); }

// "ru", "en", a language number (decimal or 0x...), or empty for the workstation's.
bool ParseLanguage(const std::string& text, uint16_t workstation, uint16_t* language) {
  // Signed and unsigned 16-bit forms are both accepted, so -1 and 65535 mean the same language
  // while 65536 is refused. On false the output is left as it was.
  int32_t value = 0;
  if (text.empty()) {
    *language = workstation;
  } else if (text == "ru") {
    *language = 0x0419;
  } else if (text == "en") {
    *language = 0x0409;
  } else if (platform::IniText::ParseInteger(text, &value) && value >= INT16_MIN && value <= UINT16_MAX) {
    *language = static_cast<uint16_t>(value);
  } else {
    return false;
  }
  return true;
}

// Record and dump of a file in one transaction: a new template (templateId
// -1) or another language or dump of a stored one.
int StoreTemplate(Host& host, const std::string& step, const TemplateFile& file, int32_t templateId, int32_t owner,
                  int32_t* storedId = nullptr) {
  // The record goes in before the dump, because the dump is stored under the record's ID. Any
  // return before the commit lets the Transaction destructor roll both back, so no record remains
  // without its bytes.
  __QEL_DOC_TEMPLATE_INFO record = MakeRecord(file, templateId, owner);
  Transaction transaction(host);
  if (!transaction.Start()) return 1;
  __QEL_ERROR_INFO status = FreshStatus();
  // For a new template the record goes in with ID -1, and the code below takes the number from
  // record.TemplateId, so the call has to receive this record and not a copy.
  const bool stored = templateId == -1 ? Judge(host, "AddNewDocTemplate",
                                               AddNewDocTemplate(&status, transaction.handle(), &record), status)
                                       : Judge(host, "UpdateDocTemplate",
                                               UpdateDocTemplate(&status, transaction.handle(), &record), status);
  if (!stored) return 1;
  status = FreshStatus();
  // The commit stands behind the || and so runs only when the dump was stored.
  if (!Judge(host, "SetDocTemplateDump",
             SetDocTemplateDump(&status, transaction.handle(), record.TemplateId, file.bytes.data(),
                                static_cast<uint32_t>(file.bytes.size()), static_cast<uint16_t>(file.langId)),
             status) ||
      !transaction.Commit())
    return 1;
  // Printed after the commit, so the line never announces a template that was rolled back. The
  // name comes from the record and is therefore shown as cut to the field.
  host.Print(step + ": template " + std::to_string(record.TemplateId) + " \"" +
             Utf8Field(record.TemplateName, sizeof record.TemplateName) + "\", type set " +
             std::to_string(file.typeSet) + ", language " + LanguageText(file.langId) + ", " +
             std::to_string(file.bytes.size()) + " bytes stored");
  // Written only on success; a caller's own start value survives a failure.
  if (storedId) *storedId = record.TemplateId;
  return 0;
}

// Gathers the languages of one template into the vector passed as data, in the order they are
// reported.
bool QelDbLanguage(void* data, uint16_t language) {
  static_cast<std::vector<uint16_t>*>(data)->push_back(language);
  return true;
}

}  // namespace

int TemplateList(Host& host) {
  int32_t owner = -1;
  std::vector<int32_t> ids;
  if (!ComponentKey(host, "template list", &owner) || !OwnTemplates(host, owner, &ids)) return 1;
  // Having no templates is a normal answer and exits with 0; a missing key or a failed enumeration
  // exits with 1.
  if (ids.empty()) {
    host.Print("no templates stored for the fiscal printer component");
    return 0;
  }
  host.Print("templates of the fiscal printer component (names in language " +
             LanguageText(host.options().language) + " where they have it):");
  host.Print("     ID  type set  languages     name");
  for (int32_t id : ids) {
    __QEL_DOC_TEMPLATE_INFO record;
    __QEL_ERROR_INFO status = FreshStatus();
    // A record that cannot be read ends the listing with 1, after the lines of the templates
    // before it have been printed.
    if (!Judge(host, "GetDocTemplateInfo", GetDocTemplateInfo(&status, 1, id, &record, host.options().language),
               status))
      return 1;
    std::vector<uint16_t> languages;
    QelDbListTemplateLanguages(id, &QelDbLanguage, &languages);
    std::string list;
    for (uint16_t language : languages) list += (list.empty() ? "" : ", ") + LanguageText(language);
    // Pads short lists so the names line up: "1049, 1033" has 10 characters and gets two spaces. A
    // longer list is kept whole and pushes its name to the right.
    if (list.size() < 12) list.resize(12, ' ');
    char numbers[32];
    // Two 32-bit numbers take at most 11 characters each; with the 6 spaces and the closing zero
    // that is 29 bytes, within the 32.
    std::snprintf(numbers, sizeof numbers, "  %5d  %8d  ", id, record.TypeSet);
    host.Print(numbers + list + "  " + Utf8Field(record.TemplateName, sizeof record.TemplateName));
  }
  return 0;
}

int TemplateAdd(Host& host, const std::string& path) {
  TemplateFile file;
  int32_t owner = -1;
  if (!ReadTemplateFile(host, "template add", path, &file) || !ComponentKey(host, "template add", &owner)) return 1;
  if (!file.isTemplate)
    host.Print("template add: stored all the same, as the component stores such a file: with an empty name, type "
               "set -1 and the file's bytes");
  // Passing -1 always makes a new template, so adding the same file twice stores it twice under
  // different IDs.
  return StoreTemplate(host, "template add", file, -1, owner);
}

// As the settings dialog updates a template: the file must have the stored
// template's type set; its language is added, or replaced when it has it.
int TemplateUpdate(Host& host, int32_t templateId, const std::string& path) {
  int32_t owner = -1;
  __QEL_DOC_TEMPLATE_INFO stored;
  // Ownership is settled before the file is opened, and the record read here supplies the type set
  // compared below.
  if (!ComponentKey(host, "template update", &owner) || !OwnTemplate(host, "template update", templateId, owner, &stored))
    return 1;
  TemplateFile file;
  if (!ReadTemplateFile(host, "template update", path, &file)) return 1;
  // A file without the template mark has type set -1, so it gets through only if the stored
  // template has -1 as well.
  if (file.typeSet != stored.TypeSet) {
    host.Print("template update: the file's type set " + std::to_string(file.typeSet) + " is not template " +
               std::to_string(templateId) + "'s type set " + std::to_string(stored.TypeSet) + "; nothing changed");
    return 1;
  }
  return StoreTemplate(host, "template update", file, templateId, owner);
}

int TemplateExport(Host& host, int32_t templateId, const std::string& path, const std::string& languageText) {
  uint16_t language = 0;
  // An empty text, which is what remains when --lang is not given, selects the workstation's
  // language.
  if (!ParseLanguage(languageText, host.options().language, &language)) {
    host.Print("template export: not a language: " + languageText + " (ru, en or a number such as 1049)");
    return 1;
  }
  uint32_t size = 0;
  __QEL_ERROR_INFO status = FreshStatus();
  // The first call gives the size and the second fills a buffer of that size. Both must name the
  // same language, since dumps of different languages can differ in length.
  if (!Judge(host, "GetDocTemplateSize", GetDocTemplateSize(&status, -1, templateId, &size, language), status))
    return 1;
  std::string bytes(size, '\0');
  status = FreshStatus();
  if (!Judge(host, "GetDocTemplateDump", GetDocTemplateDump(&status, -1, templateId, bytes.data(), size, language),
             status))
    return 1;
  // The bytes go out unconverted, so an exported file can be added or updated again unchanged.
  if (!platform::WriteWholeFile(path, bytes)) {
    host.Print("template export: cannot write " + path);
    return 1;
  }
  host.Print("template export: template " + std::to_string(templateId) + " in language " + LanguageText(language) +
             " written to " + path + ", " + std::to_string(bytes.size()) + " bytes");
  return 0;
}

int TemplateDelete(Host& host, int32_t templateId) {
  int32_t owner = -1;
  __QEL_DOC_TEMPLATE_INFO stored;
  if (!ComponentKey(host, "template delete", &owner) || !OwnTemplate(host, "template delete", templateId, owner, &stored))
    return 1;
  const std::string question = "Delete template " + std::to_string(templateId) + " \"" +
                               std::string(stored.TemplateName, strnlen(stored.TemplateName, sizeof stored.TemplateName)) +
                               "\" with all its languages?";
  // A refusal exits with 1 like a failure, so a calling script can tell that the template is still
  // there.
  if (!host.terminal().AskYesNo("Confirmation", question)) {
    host.Print("template delete: not confirmed; nothing deleted");
    return 1;
  }
  // Started only after the answer, so no transaction stays open while the question waits for the
  // user.
  Transaction transaction(host);
  if (!transaction.Start()) return 1;
  __QEL_ERROR_INFO status = FreshStatus();
  if (!Judge(host, "DeleteDocTemplate", DeleteDocTemplate(&status, transaction.handle(), templateId), status) ||
      !transaction.Commit())
    return 1;
  host.Print("template delete: template " + std::to_string(templateId) + " deleted");
  return 0;
}

// The last template is taken to be the one with the highest ID. A missing key, a failed
// enumeration and an empty list all give nullopt, and the empty test also protects the max_element
// result from being read at the end.
std::optional<int32_t> LastTemplateId(Host& host) {
  int32_t owner = -1;
  std::vector<int32_t> ids;
  if (!ComponentKey(host, "template", &owner) || !OwnTemplates(host, owner, &ids) || ids.empty()) return std::nullopt;
  return *std::max_element(ids.begin(), ids.end());
}

// Looks for the slip among the stored templates before adding it, so repeated calls return the
// same ID instead of piling up copies.
std::optional<int32_t> DemoSlipTemplate(Host& host) {
  TemplateFile file;
  file.bytes = std::string(kDemoSlipTemplate);
  ParseTemplateText(&file);
  int32_t owner = -1;
  std::vector<int32_t> ids;
  if (!ComponentKey(host, "demo slip", &owner) || !OwnTemplates(host, owner, &ids)) return std::nullopt;
  for (int32_t id : ids) {
    __QEL_DOC_TEMPLATE_INFO record;
    __QEL_ERROR_INFO status = FreshStatus();
    // Names are compared as cp1251 bytes, in the slip's own language. A record that cannot be read
    // just does not match and prints no FAIL line. The slip's description must fit the name field,
    // because a name cut by CopyField would never match and each call would store another copy.
    if (GetDocTemplateInfo(&status, 1, id, &record, static_cast<uint16_t>(file.langId)) && status.Result > 0 &&
        std::string(record.TemplateName, strnlen(record.TemplateName, sizeof record.TemplateName)) == file.description)
      return id;
  }
  int32_t stored = -1;
  if (StoreTemplate(host, "demo slip", file, -1, owner, &stored) != 0) return std::nullopt;
  return stored;
}

void RegisterTemplateCommands(CLI::App& app, Command& chosen) {
  // One set of values serves all the subcommands. They do not clash, because exactly one
  // subcommand is required per run.
  struct Arguments {
    int32_t templateId = 0;
    std::string file;
    std::string language;
  };
  // Shared ownership is needed: the options write into these fields during parsing and the
  // commands read them later, both after this function has returned.
  auto args = std::make_shared<Arguments>();
  // The callback only records the command in chosen; nothing runs during parsing. chosen is held
  // by reference and must outlive the parsing of app.
  auto pick = [&chosen](CLI::App* sub, std::function<int(Host&)> run) {
    sub->callback([&chosen, run] { chosen = Command{false, run}; });
  };
  CLI::App* templates = app.add_subcommand("template", "the fiscal printer component's document templates");
  templates->require_subcommand(1);
  pick(templates->add_subcommand("list", "ID, type set, languages and name of every stored template"), TemplateList);
  CLI::App* add = templates->add_subcommand("add", "store a template file (.tpl) as a new template");
  add->add_option("FILE", args->file, "template file")->required();
  pick(add, [args](Host& host) { return TemplateAdd(host, args->file); });
  CLI::App* update = templates->add_subcommand(
      "update", "store a template file under a stored template: another language of it, or a new dump of one");
  update->add_option("ID", args->templateId, "template ID (see template list)")->required();
  update->add_option("FILE", args->file, "template file with the template's type set")->required();
  pick(update, [args](Host& host) { return TemplateUpdate(host, args->templateId, args->file); });
  // Named exported because export is a C++ keyword.
  CLI::App* exported = templates->add_subcommand("export", "write a stored template to a file, byte for byte");
  exported->add_option("ID", args->templateId, "template ID")->required();
  exported->add_option("FILE", args->file, "file to create or overwrite")->required();
  // Not required: when it is left out, language stays empty and TemplateExport falls back to the
  // workstation's.
  exported->add_option("--lang", args->language,
                       "language of the dump: ru, en or a number such as 1049 (default: the workstation's; a "
                       "template without that language gives the one stored first)");
  pick(exported,
       [args](Host& host) { return TemplateExport(host, args->templateId, args->file, args->language); });
  CLI::App* remove = templates->add_subcommand("delete", "delete a stored template with all its languages (asks)");
  remove->add_option("ID", args->templateId, "template ID")->required();
  pick(remove, [args](Host& host) { return TemplateDelete(host, args->templateId); });
}

}  // namespace qel::host
