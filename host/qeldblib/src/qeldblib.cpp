// QELDBLIB stand-in: the host's data in one SQLite database. Every function
// answers in its status record: success is Result 1, ErrorCode 0; a failure is
// Result -2, a code, ErrorClass 3 and a text, and the call returns false; an
// enumeration with nothing to list returns true with Result 0 and 0x60005.
// The context argument of the reference calls is not used by this host.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "qel/document_records.h"
#include "qel/host_libraries.h"
#include "qel/platform/com.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"
#include "qel/reference_records.h"
#include "qeldblib/host_api.h"

namespace qel::host {
namespace {

// Copies at most fieldSize - 1 bytes and zeroes the rest, so the field always ends in a zero byte
// and keeps nothing of its former content. A text of 10 bytes in a field of 8 is cut to 7 bytes
// and the zero. fieldSize must be at least 1, since 0 - 1 would wrap to a huge size, and callers
// must pass sizeof of an array, not of a pointer.
void SetText(char* field, size_t fieldSize, const std::string& text) {
  std::memset(field, 0, fieldSize);
  std::memcpy(field, text.data(), text.size() < fieldSize - 1 ? text.size() : fieldSize - 1);
}

// Resets each field of the record that Fail and NothingToList set, so nothing of an earlier
// failure remains when the caller reuses the record.
bool Succeed(__QEL_ERROR_INFO* status) {
  status->Result = 1;
  status->ErrorCode = 0;
  status->ErrorClass = 0;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, "");
  return true;
}

// Returns false so that a body can end with "return Fail(...)", and Guarded passes that on as the
// call's result. A long text is cut to the record's field.
bool Fail(__QEL_ERROR_INFO* status, uint32_t code, const std::string& text) {
  status->Result = -2;
  status->ErrorCode = code;
  status->ErrorClass = 3;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, text);
  return false;
}

// An empty listing is no failure, so this returns true; the caller tells it from a real listing by
// Result 0 rather than 1.
bool NothingToList(__QEL_ERROR_INFO* status) {
  status->Result = 0;
  status->ErrorCode = kDbNothingToList;
  status->ErrorClass = 3;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, "Nothing to list.");
  return true;
}

// Runs one module-facing call: failures become the status record; nothing
// is thrown across the library's boundary.
bool Guarded(__QEL_ERROR_INFO* status, const std::function<bool()>& body) {
  // Without a record there is nowhere to report to, so the body does not run at all.
  if (!status) return false;
  try {
    // The body must fill the record itself on its normal paths, through Succeed, Fail or
    // NothingToList. Locks and statements made inside the body are released before a handler below
    // runs.
    return body();
  } catch (const DbError& e) {
    return Fail(status, e.Code, e.Text);
  } catch (const std::exception& e) {
    return Fail(status, kDbSqlFailed, std::string("Host database: ") + e.what());
  } catch (...) {
    return Fail(status, kDbSqlFailed, "Host database: unexpected failure.");
  }
}

// Host-side calls answer a boolean and keep the text for QelDbLastError.
bool HostSide(const std::function<bool()>& body) {
  // The text is kept in a local first and stored after the handlers. By then the body's own lock
  // has been released by unwinding, so taking the lock below cannot block on it. For the same
  // reason HostSide must not be called with the lock held.
  std::string error;
  bool ok = false;
  try {
    ok = body();
  } catch (const DbError& e) {
    error = e.Text;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unexpected failure";
  }
  // A body that returns false without throwing, as a search that finds nothing does, leaves
  // LastError unchanged. Success does not clear it either, so the text is meaningful only after a
  // call that failed with an error.
  if (!ok && !error.empty()) {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    TheDatabase().LastError = error;
  }
  return ok;
}

// The pattern must contain exactly one conversion, %lld, to match the long long argument; smaller
// integers are widened by the call. Results longer than 199 characters are cut.
std::string Format(const char* pattern, long long value) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// -1 means the caller names no transaction and passes at any time, even while one is open; the
// work then still joins it, as there is one connection. Any other value must be the open handle:
// with 5 open, 5 passes and 4 throws, and with none open both throw. Call it with the lock held,
// since it reads shared state.
void RequireTransaction(const Database& database, int32_t transaction) {
  if (transaction != -1 && transaction != database.Transaction)
    throw DbError{kDbTransaction, Format("Unknown transaction handle %lld.", transaction)};
}

// Throws rather than returns, so it may only be used inside Guarded or HostSide, which turn the
// DbError into their own kind of answer. The text for "callback" is "Missing argument: callback."
void Require(bool condition, const char* what) {
  if (!condition) throw DbError{kDbBadArgument, std::string("Missing argument: ") + what + "."};
}

// Lets callers pass null for a text they do not have; building a std::string from a null pointer
// is undefined behaviour.
std::string OrEmpty(const char* text) { return text ? text : ""; }

// Each statement has IF NOT EXISTS, so the script can run on every open. It does not change a
// table that exists already: a new column here would need its own upgrade step for older
// databases. The UNIQUE guid in operations is what the ON CONFLICT clause of the registration
// relies on.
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
)sql";

// The host's own operation that runs a component's driver commands; its
// number is fixed when the database is made, component operations follow it.
constexpr int64_t kDriverOperationId = 100;

// Tables and driver operation are made in one savepoint, so a failure part way leaves the file as
// it was before.
void CreateSchema(sqlite3* db) {
  Atomically(db, [&] {
    Execute(db, kSchema);
    // On later opens OR IGNORE finds the row and keeps it. Inserting 100 explicitly raises the
    // AUTOINCREMENT counter, so the first component operation of a new database gets 101. The NULL
    // component is the mark by which registration recognises a host operation.
    Statement(db, "INSERT OR IGNORE INTO operations(id, guid, component, name) VALUES(?, ?, NULL, ?)")
        .Bind(1, kDriverOperationId)
        .BindText(2, kDriverOperationGuidText)
        .BindBytes(3, "Driver commands")
        .Run();
  });
}

// The keys of a listing, collected first so that the callback may call back
// into this library.
std::vector<int32_t> Keys(const char* sql) {
  // Declared before the Statement and so released after it: the statement is finalized while the
  // lock is still held. The same order is kept wherever both appear.
  std::lock_guard<std::mutex> lock(TheDatabase().Lock);
  Statement s(RequireOpen(TheDatabase()), sql);
  std::vector<int32_t> keys;
  while (s.Next()) keys.push_back(static_cast<int32_t>(s.Int(0)));
  return keys;
}

// The common path of the three Enum calls. The sql must yield the key as its first column; the
// callback gets only keys and fetches the records through the Get calls if it wants them.
bool Enumerate(__QEL_ERROR_INFO* status, const char* sql, QEL_ENUM_CALLBACK callback, void* data) {
  return Guarded(status, [&] {
    Require(callback != nullptr, "callback");
    std::vector<int32_t> keys = Keys(sql);
    if (keys.empty()) return NothingToList(status);
    // Success first: what the callback writes into the record is kept.
    Succeed(status);
    for (int32_t key : keys) {
      // The callback gets a pointer to a copy and its size, 4 bytes. Writing through the pointer
      // cannot disturb the list, and the pointer is good only during that call. Returning false
      // stops the listing, which still counts as a success.
      int32_t value = key;
      if (!callback(data, &value, sizeof value)) break;
    }
    return true;
  });
}

// Writes the name and description and zeroes both tags. Nothing else of the record is touched, so
// the caller sets the ID and any further fields.
void FillInfo(__QEL_INFO& info, const std::string& name, const std::string& description) {
  info.NameTag = 0;
  SetText(info.Name, sizeof info.Name, name);
  info.DescriptionTag = 0;
  SetText(info.Description, sizeof info.Description, description);
}

// The argument carries its own verb, because the rest of the sentence is fixed: "Currency records
// are" becomes "Currency records are not available in this host yet." Going through Guarded covers
// a null status.
bool NotAvailable(__QEL_ERROR_INFO* status, const char* what) {
  return Guarded(status, [&] { return Fail(status, kDbNotAvailable, std::string(what) + " not available in this host yet."); });
}

struct Row {
  int32_t Id;
  std::string Name;
  // Only the tax listing puts a real value here, its rate in hundredths of a percent; for tenders
  // and users it is a constant 0.0.
  double Value;
};

// The host's counterpart of Enumerate: it hands over whole rows instead of keys, and an empty
// table is plain success. The sql must select ID, name and number in that order.
bool List(const char* sql, QelDbRowCallback callback, void* data) {
  return HostSide([&] {
    Require(callback != nullptr, "callback");
    // All rows are read before the first callback, so that the callback can call this library
    // again. Doing so with the lock held would deadlock, because std::mutex is not recursive.
    std::vector<Row> rows;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      Statement s(RequireOpen(TheDatabase()), sql);
      while (s.Next()) rows.push_back({static_cast<int32_t>(s.Int(0)), s.Bytes(1), s.Real(2)});
    }
    // The name passed to the callback lives in rows; a callback that wants to keep it must copy
    // it.
    for (auto& row : rows)
      if (!callback(data, row.Id, row.Name.c_str(), row.Value)) break;
    return true;
  });
}

// Meant for queries that yield a single number; a query without rows counts as 0.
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
  // The old database is closed before the new path is even checked, so after a failed open none is
  // open. The call stands outside the body because QelDbClose locks the same mutex.
  QelDbClose();
  return HostSide([&] {
    Require(utf8Path && *utf8Path, "database path");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = nullptr;
    // FULLMUTEX asks SQLite to serialize use of the connection itself, in addition to the
    // library's own lock. CREATE makes a missing file rather than failing.
    int rc = sqlite3_open_v2(utf8Path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // The message must be copied out before the close destroys it. A failed open may still
      // return a connection that needs closing; when it returns none, only memory was short, and
      // closing null has no effect.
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
    // Set last, after the schema step, so that a connection whose setup failed is closed and never
    // becomes the shared one.
    database.Db = db;
    database.Transaction = -1;
    return true;
  });
}

// Can be called with no database open, and more than once. NextHandle is left alone, so handles go
// on counting when another database is opened and an old handle does not simply match its first
// transaction.
QELDBLIB_API void QelDbClose() {
  Database& database = TheDatabase();
  std::lock_guard<std::mutex> lock(database.Lock);
  if (database.Db) sqlite3_close_v2(database.Db);  // an open transaction is rolled back
  database.Db = nullptr;
  database.Transaction = -1;
}

QELDBLIB_API const char* QelDbLastError() {
  // One copy for each thread, so the pointer survives the unlock and failures in other threads.
  // The next call on the same thread overwrites it.
  static thread_local std::string copy;
  std::lock_guard<std::mutex> lock(TheDatabase().Lock);
  copy = TheDatabase().LastError;
  return copy.c_str();
}

// GUIDs are compared as text, so the search relies on rows written in the form GuidToText gives;
// registration converts them that way. Not found is a plain false with *id untouched and no new
// error text.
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

// Goes from the constant text to a GUID and back to text inside the search, so the constant must
// be written exactly as GuidToText writes it for the row to be found. Every failure, a closed
// database included, comes out as -1.
QELDBLIB_API int32_t QelDbDriverOperationId() {
  GUID driver{};
  int32_t id = -1;
  platform::GuidFromText(kDriverOperationGuidText, &driver);
  return QelDbFindOperationId(&driver, &id) ? id : -1;
}

// False means either unknown or failed, for example with no database open; only a failure sets the
// error text.
QELDBLIB_API bool QelDbComponentKnown(const GUID* component) {
  return HostSide([&] {
    Require(component != nullptr, "component");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT 1 FROM components WHERE guid = ?");
    s.BindText(1, platform::GuidToText(*component));
    return s.Next();
  });
}

QELDBLIB_API bool QelDbAddTender(int32_t id, const char* name) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    // Replacing deletes the old row first, so a description it had falls back to the column
    // default.
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO tenders(id, name) VALUES(?, ?)")
        .Bind(1, int64_t{id})
        .BindBytes(2, OrEmpty(name))
        .Run();
    return true;
  });
}

// rateHundredths counts hundredths of a percent, so 2000 stands for 20% and 0 for no tax.
// GetTaxInfo returns the number unchanged.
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
    // A null array is accepted when count is 0, which stores a schema without taxes.
    Require(pairs || count == 0, "pairs");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    Atomically(db, [&] {
      // Clears the earlier pairs so that positions can start at 0 again without breaking the
      // primary key, and so that going from three pairs to two leaves no third. If an insert
      // fails, the savepoint brings back the old schema whole.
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
    // Setting the number again replaces it, as key is the primary key. GetPOSID reads this same
    // 'pos_id' row and fails until it exists.
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO settings(key, value) VALUES('pos_id', ?)")
        .Bind(1, int64_t{posId})
        .Run();
    return true;
  });
}

QELDBLIB_API bool QelDbAddUser(int32_t id, const char* name) {
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO users(id, name) VALUES(?, ?)")
        .Bind(1, int64_t{id})
        .BindBytes(2, OrEmpty(name))
        .Run();
    return true;
  });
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
  return HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement(RequireOpen(TheDatabase()), "INSERT OR REPLACE INTO policies(id, name) VALUES(?, ?)")
        .Bind(1, int64_t{id})
        .BindBytes(2, OrEmpty(name))
        .Run();
    return true;
  });
}

// Works in two phases: it looks at what is empty under the lock, then adds through the public
// calls, which lock for themselves. It is not one atomic step, so rows added before a failure stay
// unless the caller has a transaction open to roll back.
QELDBLIB_API bool QelDbSeedDemoShop() {
  bool noShop = false, noClients = false, noPolicies = false;
  const bool ok = HostSide([&] {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    // One sum covers three tables, so a shop with a single tender and no taxes or users is left as
    // the user made it. Clients and policies are judged apart from it.
    noShop = Count(db, "SELECT (SELECT count(*) FROM tenders) + (SELECT count(*) FROM taxes) + "
                       "(SELECT count(*) FROM users)") == 0;
    noClients = Count(db, "SELECT count(*) FROM clients") == 0;
    noPolicies = Count(db, "SELECT count(*) FROM policies") == 0;
    return true;
  });
  if (!ok) return false;
  // Windows-1251: Наличные, НДС 20%, НДС 10%, Без НДС, Кассир 1.
  const QEL_TAX_SCHEMA_PAIR schema[] = {{1, 1}, {2, 2}, {3, 3}};
  // The texts are cp1251 bytes written as hex escapes. An escape takes in every hex digit that
  // follows, so a digit or a letter from A to F directly after one would become part of it; here a
  // space or a new escape ends each.
  if (noShop &&
      !(QelDbAddTender(1, "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5") && QelDbAddTender(2, "Visa") &&
        QelDbAddTender(3, "MasterCard") && QelDbAddTax(1, "\xCD\xC4\xD1 20%", 2000) &&
        QelDbAddTax(2, "\xCD\xC4\xD1 10%", 1000) && QelDbAddTax(3, "\xC1\xE5\xE7 \xCD\xC4\xD1", 0) &&
        QelDbAddTaxSchema(1, "", schema, 3) && QelDbSetPOSID(1) && QelDbAddUser(1, "\xCA\xE0\xF1\xF1\xE8\xF0 1")))
    return false;
  // Clients and policies came later than the shop: a database made before
  // them gets them too. Постоянный / Иван Петров Сергеевич; Анна Смирнова.
  if (noClients &&
      !(QelDbAddClient(1, "\xCF\xEE\xF1\xF2\xEE\xFF\xED\xED\xFB\xE9", "\xC8\xE2\xE0\xED",
                       "\xCF\xE5\xF2\xF0\xEE\xE2", "\xD1\xE5\xF0\xE3\xE5\xE5\xE2\xE8\xF7") &&
        QelDbAddClient(2, "", "\xC0\xED\xED\xE0", "\xD1\xEC\xE8\xF0\xED\xEE\xE2\xE0", "")))
    return false;
  // Скидка постоянного покупателя; Наценка за доставку.
  if (noPolicies &&
      !(QelDbAddPolicy(1, "\xD1\xEA\xE8\xE4\xEA\xE0 \xEF\xEE\xF1\xF2\xEE\xFF\xED\xED\xEE\xE3\xEE "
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

// Lists one component's operations by number. The host's driver operation cannot appear, since a
// NULL component matches no GUID in the WHERE clause.
QELDBLIB_API bool QelDbListOperations(const GUID* component, QelDbOperationCallback callback, void* data) {
  return HostSide([&] {
    Require(component && callback, "component or callback");
    struct Operation {
      GUID Guid;
      int32_t Id;
      std::string Name;
    };
    // Collected under the lock and passed on after it, as in List; the GUID and name pointers are
    // valid only while this call runs.
    std::vector<Operation> operations;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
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

// ---- module side: transactions and registration ----

QELDBLIB_API bool QEL_CALL StartTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  // There is one connection and so at most one transaction; a second start fails instead of
  // nesting.
  return Guarded(status, [&] {
    Require(transaction != nullptr, "transaction handle");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    if (database.Transaction != -1) return Fail(status, kDbTransaction, "A transaction is open already.");
    // IMMEDIATE takes SQLite's write lock now, so a rival writer shows up here and not at the
    // first change. If it fails, it throws before the handle is set, and the state stays "none
    // open".
    Execute(db, "BEGIN IMMEDIATE");
    database.Transaction = database.NextHandle;
    // Handles run from 1 to INT32_MAX and then start at 1 again, which avoids signed overflow and
    // never yields -1, the value for "none".
    database.NextHandle = database.NextHandle == INT32_MAX ? 1 : database.NextHandle + 1;
    *transaction = database.Transaction;
    return Succeed(status);
  });
}

static bool EndTransaction(__QEL_ERROR_INFO* status, int32_t* transaction, bool commit) {
  return Guarded(status, [&] {
    Require(transaction != nullptr, "transaction handle");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    // -1 is refused separately: with no transaction open the stored handle is -1 too, and the
    // comparison alone would let it through.
    if (*transaction == -1 || *transaction != database.Transaction)
      return Fail(status, kDbTransaction, Format("No open transaction with handle %lld.", *transaction));
    try {
      Execute(db, commit ? "COMMIT" : "ROLLBACK");
    } catch (...) {
      // A failed COMMIT can leave the transaction open, for example when the database is busy;
      // autocommit 0 shows that. It is rolled back so that a later BEGIN can work. If SQLite
      // already ended it, a ROLLBACK would only fail.
      if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      // The handle is finished on failure as well, so the caller cannot retry the commit and has
      // to start a new transaction. The throw then reports the original error through Guarded.
      database.Transaction = -1;
      *transaction = -1;
      throw;
    }
    database.Transaction = -1;
    *transaction = -1;
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL CommitTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  return EndTransaction(status, transaction, true);
}

QELDBLIB_API bool QEL_CALL RollbackTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  return EndTransaction(status, transaction, false);
}

// Records the component of a message file and the operations it publishes;
// an operation keeps its number across registrations.
QELDBLIB_API bool QEL_CALL UpdateQELComponentInfo(__QEL_ERROR_INFO* status, int32_t transaction,
                                                  const char* messageFilePath) {
  return Guarded(status, [&] {
    Require(messageFilePath && *messageFilePath, "message file path");
    // The file is read and every GUID in it checked before the lock is taken and the database
    // touched. One bad operation GUID therefore rejects the whole file and changes nothing.
    std::string bytes;
    if (!platform::ReadWholeFile(messageFilePath, &bytes))
      throw DbError{kDbMessageFile, std::string("Cannot read the message file ") + messageFilePath + "."};
    const platform::IniText messageFile(bytes);
    GUID component{};
    if (!platform::GuidFromText(messageFile.ReadString("component", "guid", ""), &component))
      throw DbError{kDbMessageFile, "The message file names no valid component GUID."};
    struct Published {
      std::string Guid;
      std::string Name;
    };
    std::vector<Published> operations;
    for (const std::string& key : messageFile.KeyNames("operations")) {
      GUID operation{};
      if (!platform::GuidFromText(key, &operation))
        throw DbError{kDbMessageFile, "The message file lists an invalid operation GUID: " + key + "."};
      // Stored in GuidToText's form rather than as spelled in the file, so that the UNIQUE column
      // and QelDbFindOperationId recognise the same GUID again. The file's own key is still needed
      // to read the name.
      operations.push_back({platform::GuidToText(operation), messageFile.ReadString("operations", key, "")});
    }
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    // Checked after RequireOpen and under the lock, so the handle cannot be ended by another
    // thread between this check and the writes.
    RequireTransaction(database, transaction);
    // The savepoint nests in the caller's transaction when one is open: a failure here undoes only
    // this registration, while a later rollback by the caller undoes it too. Operations that a
    // newer file no longer lists are not removed. One that another component lists passes to that
    // component under its old number.
    Atomically(db, [&] {
      Statement(db,
                "INSERT INTO components(guid, name, description, message_file) VALUES(?, ?, ?, ?) "
                "ON CONFLICT(guid) DO UPDATE SET name = excluded.name, description = excluded.description, "
                "message_file = excluded.message_file")
          .BindText(1, platform::GuidToText(component))
          .BindBytes(2, messageFile.ReadString("component", "name", ""))
          .BindBytes(3, messageFile.ReadString("component", "description", ""))
          .BindBytes(4, messageFilePath)
          .Run();
      // A host operation listed by a component stays the host's.
      for (auto& op : operations)
        Statement(db,
                  "INSERT INTO operations(guid, component, name) VALUES(?, ?, ?) "
                  "ON CONFLICT(guid) DO UPDATE SET component = excluded.component, name = excluded.name "
                  "WHERE operations.component IS NOT NULL")
            .BindText(1, op.Guid)
            .BindText(2, platform::GuidToText(component))
            .BindBytes(3, op.Name)
            .Run();
    });
    return Succeed(status);
  });
}

// ---- module side: reference data ----

QELDBLIB_API bool QEL_CALL EnumTenders(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  return Enumerate(status, "SELECT id FROM tenders ORDER BY id", callback, data);
}

QELDBLIB_API bool QEL_CALL EnumTaxes(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  return Enumerate(status, "SELECT id FROM taxes ORDER BY id", callback, data);
}

QELDBLIB_API bool QEL_CALL EnumTaxSchemas(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  return Enumerate(status, "SELECT id FROM tax_schemas ORDER BY id", callback, data);
}

QELDBLIB_API bool QEL_CALL GetTenderInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t key, __QEL_TENDER_INFO* record,
                                         uint16_t) {
  return Guarded(status, [&] {
    // The checks come before the first write to the record, so on a missing argument or an unknown
    // ID the caller's record is left as it was.
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT name, description FROM tenders WHERE id = ?");
    s.Bind(1, int64_t{key});
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No tender with ID %lld.", key));
    // Only the fields set here are written; unlike GetClientInfoEx, this does not clear the rest
    // of the record.
    FillInfo(record->Info, s.Bytes(0), s.Bytes(1));
    record->TenderID = key;
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetTaxInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t key, __QEL_TAX_INFO* record,
                                      uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT name, rate FROM taxes WHERE id = ?");
    s.Bind(1, int64_t{key});
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No tax with ID %lld.", key));
    FillInfo(record->Info, s.Bytes(0), "");
    record->Tax.TaxID = key;
    record->Tax.HostValue = 0;
    // Passed on in the unit it was stored in, hundredths of a percent: a 10% tax reads 1000.
    record->Tax.Rate = s.Real(1);
    return Succeed(status);
  });
}

// Fills the schema ID and the header; the group array belongs to the caller.
QELDBLIB_API bool QEL_CALL GetTaxSchemaInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t key,
                                            __QEL_TAX_SCHEMA_EX* record, uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    // The schema's taxes are not read here; GetTaxSchema delivers them one by one.
    Statement s(RequireOpen(TheDatabase()), "SELECT name FROM tax_schemas WHERE id = ?");
    s.Bind(1, int64_t{key});
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No tax schema with ID %lld.", key));
    record->Schema.SchemaID = key;
    FillInfo(record->Info, s.Bytes(0), "");
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetTaxSchema(__QEL_ERROR_INFO* status, uint32_t, int32_t key, QEL_ENUM_CALLBACK callback,
                                        void* data) {
  return Guarded(status, [&] {
    Require(callback != nullptr, "callback");
    std::vector<QEL_TAX_SCHEMA_PAIR> pairs;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      sqlite3* db = RequireOpen(TheDatabase());
      // This query tells an unknown schema from one without taxes: the first is a failure, the
      // second a success with no callbacks, not the "nothing to list" answer of the Enum calls.
      Statement known(db, "SELECT 1 FROM tax_schemas WHERE id = ?");
      known.Bind(1, int64_t{key});
      if (!known.Next()) return Fail(status, kDbNotFound, Format("No tax schema with ID %lld.", key));
      // Position is the index in the array given to QelDbAddTaxSchema, so the pairs come back in
      // the order they were added.
      Statement s(db, "SELECT tax_id, group_number FROM tax_schema_taxes WHERE schema_id = ? ORDER BY position");
      s.Bind(1, int64_t{key});
      while (s.Next()) pairs.push_back({static_cast<int32_t>(s.Int(0)), static_cast<int32_t>(s.Int(1))});
    }
    // Set before the callbacks so that anything a callback writes into the record stays. The lock
    // is released by now, and the callbacks may use the library.
    Succeed(status);
    for (auto& pair : pairs) {
      QEL_TAX_SCHEMA_PAIR value = pair;
      if (!callback(data, &value, sizeof value)) break;
    }
    return true;
  });
}

QELDBLIB_API bool QEL_CALL GetPOSID(__QEL_ERROR_INFO* status, int32_t transaction, int32_t* posId) {
  return Guarded(status, [&] {
    Require(posId != nullptr, "POS number");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    // Reads take the handle too, but it is only checked: the query sees the open transaction's
    // changes either way, because it runs on the same connection.
    RequireTransaction(TheDatabase(), transaction);
    Statement s(db, "SELECT value FROM settings WHERE key = 'pos_id'");
    if (!s.Next()) return Fail(status, kDbNotFound, "No POS number is set for this workstation.");
    *posId = static_cast<int32_t>(s.Int(0));
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetUserInfo(__QEL_ERROR_INFO* status, int32_t transaction, int32_t userId,
                                       __QEL_USER_INFO* record, uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireTransaction(TheDatabase(), transaction);
    Statement s(db, "SELECT name FROM users WHERE id = ?");
    s.Bind(1, int64_t{userId});
    // Returns before the record is written, so an unknown user leaves it unchanged.
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No user with ID %lld.", userId));
    FillInfo(record->Info, s.Bytes(0), "");
    record->UserID = userId;
    record->HostValue = 0;
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetClientInfoEx(__QEL_ERROR_INFO* status, int32_t transaction, int32_t clientId,
                                           __QEL_CLIENT_INFO* record, uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireTransaction(TheDatabase(), transaction);
    Statement s(db, "SELECT nickname, first_name, last_name, patronymic FROM clients WHERE id = ?");
    s.Bind(1, int64_t{clientId});
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No client with ID %lld.", clientId));
    // Cleared only after the client is found, so fields not set below are zero and a failed search
    // keeps the caller's data. The clearing must precede the ID and the texts, or it would wipe
    // them.
    std::memset(record, 0, sizeof *record);
    record->ClientID = clientId;
    SetText(record->NickName, sizeof record->NickName, s.Bytes(0));
    SetText(record->FirstName, sizeof record->FirstName, s.Bytes(1));
    SetText(record->LastName, sizeof record->LastName, s.Bytes(2));
    SetText(record->PatronymicName, sizeof record->PatronymicName, s.Bytes(3));
    return Succeed(status);
  });
}

QELDBLIB_API bool QEL_CALL GetPolicyScriptInfo(__QEL_ERROR_INFO* status, int32_t transaction, int32_t policyId,
                                               __QEL_POLICY_SCRIPT_INFO* record, uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    sqlite3* db = RequireOpen(TheDatabase());
    RequireTransaction(TheDatabase(), transaction);
    Statement s(db, "SELECT name FROM policies WHERE id = ?");
    s.Bind(1, int64_t{policyId});
    if (!s.Next()) return Fail(status, kDbNotFound, Format("No discount policy with ID %lld.", policyId));
    // Has to come before FillInfo. The table holds just an ID and a name, so all other fields of
    // the record are returned as zero.
    std::memset(record, 0, sizeof *record);
    FillInfo(record->Info, s.Bytes(0), "");
    record->PolicyID = policyId;
    return Succeed(status);
  });
}

// ---- not served yet: an honest failure, never a false success ----

QELDBLIB_API bool QEL_CALL EnumMyDocTemplates(__QEL_ERROR_INFO* status, int32_t, QEL_ENUM_CALLBACK, void*, int32_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateInfo(__QEL_ERROR_INFO* status, int32_t, int32_t, __QEL_DOC_TEMPLATE_INFO*,
                                              uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateSize(__QEL_ERROR_INFO* status, int32_t, int32_t, uint32_t*, uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t, int32_t, void*, uint32_t, uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL AddNewDocTemplate(__QEL_ERROR_INFO* status, int32_t, __QEL_DOC_TEMPLATE_INFO*) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL UpdateDocTemplate(__QEL_ERROR_INFO* status, int32_t, __QEL_DOC_TEMPLATE_INFO*) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL SetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t, int32_t, const void*, uint32_t,
                                              uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL DeleteDocTemplate(__QEL_ERROR_INFO* status, int32_t, int32_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetRegisteredComponentInfo(__QEL_ERROR_INFO* status, int32_t, int32_t,
                                                      __QEL_COMPONENT_INFO*, uint16_t) {
  return NotAvailable(status, "Registered component records are");
}
QELDBLIB_API bool QEL_CALL GetFiscalInfo(__QEL_ERROR_INFO* status, uint32_t, __QEL_FISCAL_INFO*, uint16_t) {
  return NotAvailable(status, "Fiscal information records are");
}
QELDBLIB_API bool QEL_CALL GetQELValutaInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t, __QEL_VALUTA_INFO*, uint16_t) {
  return NotAvailable(status, "Currency records are");
}

}  // extern "C"
