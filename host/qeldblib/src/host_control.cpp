// QELDBLIB's host side: the database, the operation numbers, seeding and
// listing the shop's data for the reference host and the tests.
#include <mutex>
#include <string>
#include <vector>

#include "call_support.h"
#include "qel/platform/com.h"
#include "qeldblib/host_api.h"

namespace qel::host {
namespace {

// IF NOT EXISTS lets this run at each open, on a new file or an existing one. It makes missing
// tables but does not alter existing ones, so a column added here would not reach a database that
// already has the table. In tax_schema_taxes the key of schema and position keeps the taxes in
// order and forbids two rows at one place.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS components(guid TEXT PRIMARY KEY, name BLOB NOT NULL,
  description BLOB NOT NULL, message_file BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS operations(id INTEGER PRIMARY KEY AUTOINCREMENT,
  guid TEXT NOT NULL UNIQUE, component TEXT, name BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tenders(id INTEGER PRIMARY KEY, name BLOB NOT NULL,
  description BLOB NOT NULL DEFAULT x'');
CREATE TABLE IF NOT EXISTS taxes(id INTEGER PRIMARY KEY, name BLOB NOT NULL, rate REAL NOT NULL);
CREATE TABLE IF NOT EXISTS tax_schemas(id INTEGER PRIMARY KEY, name BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tax_schema_taxes(schema_id INTEGER NOT NULL, position INTEGER NOT NULL,
  group_number INTEGER NOT NULL, tax_id INTEGER NOT NULL, PRIMARY KEY(schema_id, position));
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, name BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS clients(id INTEGER PRIMARY KEY, nickname BLOB NOT NULL, first_name BLOB NOT NULL,
  last_name BLOB NOT NULL, patronymic BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS policies(id INTEGER PRIMARY KEY, name BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS component_keys(key INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS templates(id INTEGER PRIMARY KEY AUTOINCREMENT, owner_key INTEGER NOT NULL,
  type_set INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS template_texts(template_id INTEGER NOT NULL, language INTEGER NOT NULL,
  name BLOB, description BLOB, PRIMARY KEY(template_id, language));
CREATE TABLE IF NOT EXISTS template_dumps(template_id INTEGER NOT NULL, language INTEGER NOT NULL,
  dump BLOB NOT NULL, PRIMARY KEY(template_id, language));
)sql";

// A database from before the component keys gives its registered components
// keys in the order they were registered.
constexpr const char* kComponentKeysOfOldDatabases = R"sql(
INSERT OR IGNORE INTO component_keys(guid) SELECT guid FROM components ORDER BY rowid;
)sql";

// The host's own operation that runs a component's driver commands; its
// number is fixed when the database is made, component operations follow it.
constexpr int64_t kDriverOperationId = 100;

// The savepoint makes the tables, the component keys and the driver operation appear together or
// not at all, so a failed first open leaves no half-made schema.
void CreateSchema(sqlite3* db) {
  Atomically(db, [&] {
    Execute(db, kSchema);
    // Must follow kSchema, which makes component_keys. It runs at each open: a component that has
    // a key is ignored, one without a key gets the next. In a newly made key table, three
    // components registered as A, B, C get 1, 2, 3.
    Execute(db, kComponentKeysOfOldDatabases);
    // OR IGNORE keeps the row of an earlier open. The explicit number 100 also moves the
    // AUTOINCREMENT counter, so in a new database component operations start at 101. The NULL
    // component marks the operation as the host's own.
    Statement(db, "INSERT OR IGNORE INTO operations(id, guid, component, name) VALUES(?, ?, NULL, ?)")
        .Bind(1, kDriverOperationId)
        .BindText(2, kDriverOperationGuidText)
        .BindBytes(3, "Driver commands")
        .Run();
  });
}

struct Row {
  int32_t Id;
  std::string Name;
  // The tax rate in hundredths of a percent; the tender and user listings select a constant 0.0
  // here so that one row shape serves all three.
  double Value;
};

// The sql must yield the ID, the name and a number, in that column order. An empty table is a
// success without callbacks.
bool List(const char* sql, QelDbRowCallback callback, void* data) {
  return HostSide([&] {
    Require(callback != nullptr, "callback");
    // Rows are copied out before the first callback. The lock is not recursive, so a callback that
    // called this library while it was held would block forever.
    std::vector<Row> rows;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      Statement s(RequireOpen(TheDatabase()), sql);
      while (s.Next()) rows.push_back({static_cast<int32_t>(s.Int(0)), s.Bytes(1), s.Real(2)});
    }
    // A callback that returns false ends the listing early, and the call still succeeds. The name
    // pointer belongs to rows and is valid only until the listing returns.
    for (auto& row : rows)
      if (!callback(data, row.Id, row.Name.c_str(), row.Value)) break;
    return true;
  });
}

// A record of an ID and a name, inserted or replaced by sql.
bool AddNamed(const char* sql, int32_t id, const char* name) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    // The sql must take the ID as parameter 1 and the name as parameter 2. The temporary Statement
    // is destroyed at the end of this line, still under the lock.
    Statement(RequireOpen(TheDatabase()), sql).Bind(1, int64_t{id}).BindBytes(2, OrEmpty(name)).Run();
    return true;
  });
}

int64_t Count(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Next() ? s.Int(0) : 0;
}

}  // namespace
}  // namespace qel::host

using namespace qel;
using namespace qel::host;

extern "C" {

// ---- host side ----

QELDBLIB_API bool QelDbOpen(const char* utf8Path) {
  // Closing comes first and outside the lock below, because QelDbClose takes the same lock. So a
  // failed open, even one with an empty path, leaves no database open.
  QelDbClose();
  return HostSide([&] {
    Require(utf8Path && *utf8Path, "database path");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(utf8Path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // The text is copied before the close, since sqlite3_errmsg points into the connection.
      // SQLite may hand back a connection even when opening fails, so it has to be closed here;
      // closing a null one does nothing.
      std::string text = std::string("Cannot open the host database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
      sqlite3_close(db);
      throw DbError{kDbSqlFailed, text};
    }
    try {
      CreateSchema(db);
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
    // The connection is published only once its schema is complete, so other calls cannot meet a
    // database without tables.
    database.Db = db;
    database.Transaction = -1;
    return true;
  });
}

QELDBLIB_API void QelDbClose() {
  Database& database = TheDatabase();
  std::lock_guard<std::mutex> lock(database.Lock);
  if (database.Db) sqlite3_close_v2(database.Db);  // an open transaction is rolled back
  database.Db = nullptr;
  database.Transaction = -1;
}

QELDBLIB_API const char* QelDbLastError() {
  // The returned pointer stays valid until the same thread asks again; another thread's call or a
  // later failure cannot change it. LastError itself is shared by all threads.
  static thread_local std::string copy;
  std::lock_guard<std::mutex> lock(TheDatabase().Lock);
  copy = TheDatabase().LastError;
  return copy.c_str();
}

// An unknown operation returns false without an error text, leaves *id alone and leaves
// QelDbLastError as it was.
QELDBLIB_API bool QelDbFindOperationId(const GUID* operation, int32_t* id) {
  return HostSide([&] {
    Require(operation && id, "operation");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT id FROM operations WHERE guid = ?");
    s.BindText(1, platform::GuidToText(*operation));
    if (!s.Next()) return false;
    *id = static_cast<int32_t>(s.Int(0));
    return true;
  });
}

// CreateSchema stores the constant text as it stands, while the search uses the text GuidToText
// makes of it. Both must agree character for character, or the result is -1, as it is when no
// database is open.
QELDBLIB_API int32_t QelDbDriverOperationId() {
  GUID driver{};
  int32_t id = -1;
  platform::GuidFromText(kDriverOperationGuidText, &driver);
  return QelDbFindOperationId(&driver, &id) ? id : -1;
}

QELDBLIB_API bool QelDbComponentKnown(const GUID* component) {
  return HostSide([&] {
    Require(component != nullptr, "component");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT 1 FROM components WHERE guid = ?");
    s.BindText(1, platform::GuidToText(*component));
    return s.Next();
  });
}

// Gives a component its key, making one on first use; later calls return the same number. The
// component need not be registered in the components table.
QELDBLIB_API bool QelDbComponentKey(const GUID* component, int32_t* key) {
  return HostSide([&] {
    Require(component && key, "component or key");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    const std::string guid = platform::GuidToText(*component);
    Atomically(db, [&] {
      // OR IGNORE makes this a no-op for a known GUID, so the SELECT below serves the new and the
      // old case alike.
      Statement(db, "INSERT OR IGNORE INTO component_keys(guid) VALUES(?)").BindText(1, guid).Run();
      Statement s(db, "SELECT key FROM component_keys WHERE guid = ?");
      s.BindText(1, guid);
      if (!s.Next()) throw DbError{kDbSqlFailed, "The component key was not stored."};
      *key = static_cast<int32_t>(s.Int(0));
    });
    return true;
  });
}

QELDBLIB_API bool QelDbListTemplateLanguages(int32_t templateId, QelDbLanguageCallback callback, void* data) {
  return HostSide([&] {
    Require(callback != nullptr, "callback");
    std::vector<uint16_t> languages;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      // Languages come in the row order of the dumps, not by language number. A template without
      // dumps gives no callbacks and still returns true.
      Statement s(RequireOpen(TheDatabase()), "SELECT language FROM template_dumps WHERE template_id = ? ORDER BY rowid");
      s.Bind(1, int64_t{templateId});
      while (s.Next()) languages.push_back(static_cast<uint16_t>(s.Int(0)));
    }
    for (uint16_t language : languages)
      if (!callback(data, language)) break;
    return true;
  });
}

// REPLACE removes the old row, so adding a tender again also resets its description to the
// column's default.
QELDBLIB_API bool QelDbAddTender(int32_t id, const char* name) {
  return AddNamed("INSERT OR REPLACE INTO tenders(id, name) VALUES(?, ?)", id, name);
}

// The rate is in hundredths of a percent: 20% is passed as 2000, 10% as 1000.
QELDBLIB_API bool QelDbAddTax(int32_t id, const char* name, double rateHundredths) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO taxes(id, name, rate) VALUES(?, ?, ?)")
        .Bind(1, int64_t{id})
        .BindBytes(2, OrEmpty(name))
        .Bind(3, rateHundredths)
        .Run();
    return true;
  });
}

QELDBLIB_API bool QelDbAddTaxSchema(int32_t id, const char* name, const QEL_TAX_SCHEMA_PAIR* pairs, uint32_t count) {
  return HostSide([&] {
    Require(pairs || count == 0, "pairs");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    Atomically(db, [&] {
      // The old pairs go first, because the new ones reuse positions from 0 and would collide with
      // them; a shorter list would also leave old pairs behind. The savepoint restores them if a
      // later insert fails.
      Statement(db, "DELETE FROM tax_schema_taxes WHERE schema_id = ?").Bind(1, int64_t{id}).Run();
      Statement(db, "INSERT OR REPLACE INTO tax_schemas(id, name) VALUES(?, ?)")
          .Bind(1, int64_t{id})
          .BindBytes(2, OrEmpty(name))
          .Run();
      for (uint32_t i = 0; i < count; ++i)
        Statement(db, "INSERT INTO tax_schema_taxes(schema_id, position, group_number, tax_id) VALUES(?, ?, ?, ?)")
            .Bind(1, int64_t{id})
            .Bind(2, int64_t{i})
            .Bind(3, int64_t{pairs[i].GroupNumber})
            .Bind(4, int64_t{pairs[i].TaxID})
            .Run();
    });
    return true;
  });
}

QELDBLIB_API bool QelDbSetPOSID(int32_t posId) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO settings(key, value) VALUES('pos_id', ?)")
        .Bind(1, int64_t{posId})
        .Run();
    return true;
  });
}

QELDBLIB_API bool QelDbAddUser(int32_t id, const char* name) {
  return AddNamed("INSERT OR REPLACE INTO users(id, name) VALUES(?, ?)", id, name);
}

QELDBLIB_API bool QelDbAddClient(int32_t id, const char* nickName, const char* firstName, const char* lastName,
                                 const char* patronymicName) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement(RequireOpen(TheDatabase()),
              "INSERT OR REPLACE INTO clients(id, nickname, first_name, last_name, patronymic) VALUES(?, ?, ?, ?, ?)")
        .Bind(1, int64_t{id})
        .BindBytes(2, OrEmpty(nickName))
        .BindBytes(3, OrEmpty(firstName))
        .BindBytes(4, OrEmpty(lastName))
        .BindBytes(5, OrEmpty(patronymicName))
        .Run();
    return true;
  });
}

QELDBLIB_API bool QelDbAddPolicy(int32_t id, const char* name) {
  return AddNamed("INSERT OR REPLACE INTO policies(id, name) VALUES(?, ?)", id, name);
}

// Fills only what is empty, so calling it again on a seeded shop changes nothing and returns true.
QELDBLIB_API bool QelDbSeedDemoShop() {
  bool noShop = false, noClients = false, noPolicies = false;
  const bool ok = HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    // Tenders, taxes and users are judged together: one row in any of them marks the shop as
    // existing, and none of its demo rows are added. After seeding the sum is 3 + 3 + 1 = 7.
    noShop = Count(db,
                   "SELECT (SELECT count(*) FROM tenders) + (SELECT count(*) FROM taxes) + "
                   "(SELECT count(*) FROM users)") == 0;
    noClients = Count(db, "SELECT count(*) FROM clients") == 0;
    noPolicies = Count(db, "SELECT count(*) FROM policies") == 0;
    return true;
  });
  if (!ok) return false;
  // Windows-1251: Наличные, НДС 20%, НДС 10%, Без НДС, Кассир 1.
  const QEL_TAX_SCHEMA_PAIR schema[] = {{1, 1}, {2, 2}, {3, 3}};
  // The lock is already released here, as each call below takes it itself. The chain stops at the
  // first failure, whose text stays in LastError.
  if (noShop &&
      !(QelDbAddTender(1, "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5") && QelDbAddTender(2, "Visa") &&
        QelDbAddTender(3, "MasterCard") && QelDbAddTax(1, "\xCD\xC4\xD1 20%", 2000) &&
        QelDbAddTax(2, "\xCD\xC4\xD1 10%", 1000) && QelDbAddTax(3, "\xC1\xE5\xE7 \xCD\xC4\xD1", 0) &&
        QelDbAddTaxSchema(1, "", schema, 3) && QelDbSetPOSID(1) && QelDbAddUser(1, "\xCA\xE0\xF1\xF1\xE8\xF0 1")))
    return false;
  // Clients and policies came later than the shop: a database made before
  // them gets them too. Постоянный / Иван Петров Сергеевич; Анна Смирнова.
  if (noClients && !(QelDbAddClient(1, "\xCF\xEE\xF1\xF2\xEE\xFF\xED\xED\xFB\xE9", "\xC8\xE2\xE0\xED",
                                    "\xCF\xE5\xF2\xF0\xEE\xE2", "\xD1\xE5\xF0\xE3\xE5\xE5\xE2\xE8\xF7") &&
                     QelDbAddClient(2, "", "\xC0\xED\xED\xE0", "\xD1\xEC\xE8\xF0\xED\xEE\xE2\xE0", "")))
    return false;
  // Скидка постоянного покупателя; Наценка за доставку.
  if (noPolicies && !(QelDbAddPolicy(1,
                                     "\xD1\xEA\xE8\xE4\xEA\xE0 \xEF\xEE\xF1\xF2\xEE\xFF\xED\xED\xEE\xE3\xEE "
                                     "\xEF\xEE\xEA\xF3\xEF\xE0\xF2\xE5\xEB\xFF") &&
                      QelDbAddPolicy(2, "\xCD\xE0\xF6\xE5\xED\xEA\xE0 \xE7\xE0 \xE4\xEE\xF1\xF2\xE0\xE2\xEA\xF3")))
    return false;
  return true;
}

QELDBLIB_API bool QelDbListTenders(QelDbRowCallback callback, void* data) {
  return List("SELECT id, name, 0.0 FROM tenders ORDER BY id", callback, data);
}
QELDBLIB_API bool QelDbListTaxes(QelDbRowCallback callback, void* data) {
  return List("SELECT id, name, rate FROM taxes ORDER BY id", callback, data);
}
QELDBLIB_API bool QelDbListUsers(QelDbRowCallback callback, void* data) {
  return List("SELECT id, name, 0.0 FROM users ORDER BY id", callback, data);
}

QELDBLIB_API bool QelDbListOperations(const GUID* component, QelDbOperationCallback callback, void* data) {
  return HostSide([&] {
    Require(component && callback, "component or callback");
    struct Operation {
      GUID Guid;
      int32_t Id;
      std::string Name;
    };
    std::vector<Operation> operations;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      // The driver operation is never listed, because its NULL component equals no value in SQL.
      Statement s(RequireOpen(TheDatabase()), "SELECT guid, id, name FROM operations WHERE component = ? ORDER BY id");
      s.BindText(1, platform::GuidToText(*component));
      while (s.Next()) {
        Operation op{};
        platform::GuidFromText(s.Bytes(0), &op.Guid);
        op.Id = static_cast<int32_t>(s.Int(1));
        op.Name = s.Bytes(2);
        operations.push_back(op);
      }
    }
    for (auto& op : operations)
      if (!callback(data, &op.Guid, op.Id, op.Name.c_str())) break;
    return true;
  });
}

}  // extern "C"
