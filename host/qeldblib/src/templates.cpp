// QELDBLIB's module side: the document templates of a component.
//
// A template is a row (owner key, type set) with its texts and dumps kept per
// language. A read in a language the template lacks gets, for each text and
// for the dump on its own, the language that was stored first for it; the
// record then names the language the text came from.
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "call_support.h"
#include "qel/platform/text.h"
#include "qel/template_records.h"
#include "qeldblib/host_api.h"

using namespace qel;
using namespace qel::host;

namespace {

// Languages are 16-bit; the record carries them signed, the calls unsigned.
int64_t LanguageKey(uint16_t language) { return language; }
int64_t LanguageKey(int16_t language) { return static_cast<uint16_t>(language); }

// A text field of the caller's record, never read past its last byte.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size - 1)); }

std::string NotFoundText(int32_t templateId) {
  return platform::Format("No document template with ID %lld.", static_cast<long long>(templateId));
}

// The owner key of a stored template; throws when there is none.
int64_t OwnerOf(sqlite3* db, int32_t templateId) {
  Statement s(db, "SELECT owner_key FROM templates WHERE id = ?");
  s.Bind(1, int64_t{templateId});
  if (!s.Next()) throw DbError{kDbNotFound, NotFoundText(templateId)};
  return s.Int(0);
}

// Name and description each under the language the record gives it; the
// other languages of the template stay as they are.
void StoreTexts(sqlite3* db, int32_t templateId, const __QEL_DOC_TEMPLATE_INFO& record) {
  Statement(db,
            "INSERT INTO template_texts(template_id, language, name) VALUES(?, ?, ?) "
            "ON CONFLICT(template_id, language) DO UPDATE SET name = excluded.name")
      .Bind(1, int64_t{templateId})
      .Bind(2, LanguageKey(record.NameLangId))
      .BindBytes(3, FieldText(record.TemplateName, sizeof record.TemplateName))
      .Run();
  Statement(db,
            "INSERT INTO template_texts(template_id, language, description) VALUES(?, ?, ?) "
            "ON CONFLICT(template_id, language) DO UPDATE SET description = excluded.description")
      .Bind(1, int64_t{templateId})
      .Bind(2, LanguageKey(record.DescriptionLangId))
      .BindBytes(3, FieldText(record.TemplateDescription, sizeof record.TemplateDescription))
      .Run();
}

// One text of a template in the language asked for, else in the language
// stored first; false when the template has none.
bool FindText(sqlite3* db, const char* column, int32_t templateId, uint16_t language, int16_t* found,
              std::string* text) {
  const std::string sql = std::string("SELECT language, ") + column + " FROM template_texts WHERE template_id = ? AND " +
                          column + " IS NOT NULL ORDER BY language = ? DESC, rowid LIMIT 1";
  Statement s(db, sql.c_str());
  s.Bind(1, int64_t{templateId}).Bind(2, LanguageKey(language));
  if (!s.Next()) return false;
  *found = static_cast<int16_t>(static_cast<uint16_t>(s.Int(0)));
  *text = s.Bytes(1);
  return true;
}

// The dump under the same rule; throws when the template has none.
std::string FindDump(sqlite3* db, int32_t templateId, uint16_t language) {
  OwnerOf(db, templateId);
  Statement s(db, "SELECT dump FROM template_dumps WHERE template_id = ? ORDER BY language = ? DESC, rowid LIMIT 1");
  s.Bind(1, int64_t{templateId}).Bind(2, LanguageKey(language));
  if (!s.Next()) throw DbError{kDbNotFound, platform::Format("Document template %lld has no stored dump.", static_cast<long long>(templateId))};
  return s.Bytes(0);
}

// One change of the templates: serialised, inside the open transaction.
bool Change(__QEL_ERROR_INFO* status, int32_t transaction, const std::function<bool(sqlite3*)>& body) {
  return Guarded(status, [&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireOpenTransaction(TheDatabase(), transaction);
    return body(db);
  });
}

}  // namespace

extern "C" {

// The context argument (the module passes 1) is not used.
QELDBLIB_API bool QEL_CALL EnumMyDocTemplates(__QEL_ERROR_INFO* status, int32_t, QEL_ENUM_CALLBACK callback,
                                              void* data, int32_t componentKey) {
  return Enumerate(status, "SELECT id FROM templates WHERE owner_key = ? ORDER BY id", callback, data,
                   [&](Statement& s) { s.Bind(1, int64_t{componentKey}); });
}

QELDBLIB_API bool QEL_CALL GetDocTemplateInfo(__QEL_ERROR_INFO* status, int32_t, int32_t templateId,
                                              __QEL_DOC_TEMPLATE_INFO* record, uint16_t language) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    Statement s(db, "SELECT type_set, owner_key FROM templates WHERE id = ?");
    s.Bind(1, int64_t{templateId});
    if (!s.Next()) return Fail(status, kDbNotFound, NotFoundText(templateId));
    __QEL_DOC_TEMPLATE_INFO filled;
    std::memset(&filled, 0, sizeof filled);
    filled.TemplateId = templateId;
    filled.TypeSet = static_cast<int32_t>(s.Int(0));
    filled.OwnerKey = static_cast<int32_t>(s.Int(1));
    std::string text;
    if (FindText(db, "name", templateId, language, &filled.NameLangId, &text))
      SetText(filled.TemplateName, sizeof filled.TemplateName, text);
    if (FindText(db, "description", templateId, language, &filled.DescriptionLangId, &text))
      SetText(filled.TemplateDescription, sizeof filled.TemplateDescription, text);
    *record = filled;
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetDocTemplateSize(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId,
                                              uint32_t* size, uint16_t language) {
  return Guarded(status, [&] {
    Require(size != nullptr, "size");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireTransaction(TheDatabase(), transaction);
    *size = static_cast<uint32_t>(FindDump(db, templateId, language).size());
    return Succeed(status);
  });
}

// A buffer too small for the whole dump is refused and left untouched.
QELDBLIB_API bool QEL_CALL GetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId,
                                              void* buffer, uint32_t size, uint16_t language) {
  return Guarded(status, [&] {
    Require(buffer != nullptr || size == 0, "buffer");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireTransaction(TheDatabase(), transaction);
    const std::string dump = FindDump(db, templateId, language);
    if (dump.size() > size)
      return Fail(status, kDbBadArgument,
                  platform::Format("The buffer is smaller than the template's dump of %lld bytes.",
                         static_cast<long long>(dump.size())));
    if (!dump.empty()) std::memcpy(buffer, dump.data(), dump.size());
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL AddNewDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction,
                                             __QEL_DOC_TEMPLATE_INFO* record) {
  return Change(status, transaction, [&](sqlite3* db) {
    Require(record != nullptr, "record");
    int32_t id = -1;
    Atomically(db, [&] {
      Statement(db, "INSERT INTO templates(owner_key, type_set) VALUES(?, ?)")
          .Bind(1, int64_t{record->OwnerKey})
          .Bind(2, int64_t{record->TypeSet})
          .Run();
      id = static_cast<int32_t>(sqlite3_last_insert_rowid(db));
      StoreTexts(db, id, *record);
    });
    record->TemplateId = id;
    return Succeed(status);
  });
}

// Type set and the texts of the record's languages; the owner stays, and a
// record naming another owner is refused.
QELDBLIB_API bool QEL_CALL UpdateDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction,
                                             __QEL_DOC_TEMPLATE_INFO* record) {
  return Change(status, transaction, [&](sqlite3* db) {
    Require(record != nullptr, "record");
    if (OwnerOf(db, record->TemplateId) != record->OwnerKey)
      return Fail(status, kDbBadArgument,
                  platform::Format("Document template %lld belongs to another component.",
                                   static_cast<long long>(record->TemplateId)));
    Atomically(db, [&] {
      Statement(db, "UPDATE templates SET type_set = ? WHERE id = ?")
          .Bind(1, int64_t{record->TypeSet})
          .Bind(2, int64_t{record->TemplateId})
          .Run();
      StoreTexts(db, record->TemplateId, *record);
    });
    return Succeed(status);
  });
}

// Replaces the dump of that language, or adds the language.
QELDBLIB_API bool QEL_CALL SetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId,
                                              const void* bytes, uint32_t byteCount, uint16_t language) {
  return Change(status, transaction, [&](sqlite3* db) {
    Require(bytes != nullptr || byteCount == 0, "bytes");
    Require(byteCount <= static_cast<uint32_t>(INT32_MAX), "a dump below 2 GB");
    OwnerOf(db, templateId);
    const std::string dump = byteCount ? std::string(static_cast<const char*>(bytes), byteCount) : std::string();
    Statement(db,
              "INSERT INTO template_dumps(template_id, language, dump) VALUES(?, ?, ?) "
              "ON CONFLICT(template_id, language) DO UPDATE SET dump = excluded.dump")
        .Bind(1, int64_t{templateId})
        .Bind(2, LanguageKey(language))
        .BindBytes(3, dump)
        .Run();
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL DeleteDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId) {
  return Change(status, transaction, [&](sqlite3* db) {
    OwnerOf(db, templateId);
    Atomically(db, [&] {
      for (const char* sql : {"DELETE FROM template_dumps WHERE template_id = ?",
                              "DELETE FROM template_texts WHERE template_id = ?", "DELETE FROM templates WHERE id = ?"})
        Statement(db, sql).Bind(1, int64_t{templateId}).Run();
    });
    return Succeed(status);
  });
}

}  // extern "C"
