/*
 * Keeps configuration blocks, shift IDs, log lines and printed documents in four SQLite tables
 * behind one connection. Open creates the tables and brings an older document table up to date;
 * without an open connection the load, save and list calls give nullopt, false, -1 or an empty
 * list. A call prepares its own Statement, binds, steps and copies the row out before the
 * statement is finalised, so none is left over when Close runs. Documents go in through
 * BindDocument and come out through ReadDocument, which must agree with the parameter numbers and
 * with kDocumentColumns.
 */
#include "store.h"

#include <sqlite3.h>

namespace qel::host {
namespace {

// Prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // A statement that does not compile leaves stmt_ null. Callers test the object before binding,
    // and finalising a null statement does nothing, so the destructor needs no check.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Binds `key` as ?1 and steps to the row it selects; false when there is none.
bool StepToRowOf(const Statement& stmt, int32_t key) {
  // Leaves the statement standing on the row, so the caller must read its columns while the
  // Statement lives. A step that fails, for example on a lock that outlasts the busy timeout,
  // counts as no row.
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, key);
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

// Copies the value, since SQLite's pointer holds only until the next step or finalise. The length
// comes from SQLite, so zero bytes inside a blob survive. SQL NULL and a zero-length blob both
// give a null pointer and become an empty string.
std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
  const void* bytes = sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

}  // namespace

// These names are what the state column holds. Changing one makes rows already stored under the
// old name read by their fiscalized flag instead. They are literals that live for the whole run,
// which BindDocument relies on.
const char* PrintStateName(PrintState state) {
  switch (state) {
    case PrintState::Printing:
      return "printing";
    case PrintState::Fiscalised:
      return "fiscalised";
    case PrintState::Failed:
      return "failed";
    case PrintState::Settled:
      return "settled";
    case PrintState::NotPrinted:
      return "not printed";
    case PrintState::Printed:
      return "printed";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler can warn when a new state lacks its case.
  return "printing";
}

HostStore::~HostStore() { Close(); }

bool HostStore::Open(const std::string& path, std::string* error) {
  // Opening again first drops the earlier connection, which would otherwise leak when db_ is
  // overwritten.
  Close();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It carries the message and must
    // still be closed, so the text is copied before Close.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    Close();
    return false;
  }
  // The host library writes the same file through its own connection.
  sqlite3_busy_timeout(db_, 10000);
  // IF NOT EXISTS leaves an older host_document as it is, without the print state columns, so
  // AddPrintStateColumns has to follow. On a table just created it finds them and changes nothing.
  const bool ok = Exec(
      "CREATE TABLE IF NOT EXISTS host_config ("
      " object_id INTEGER PRIMARY KEY,"
      " data BLOB NOT NULL);"
      "CREATE TABLE IF NOT EXISTS host_shift ("
      " object_id INTEGER PRIMARY KEY,"
      " fiscal_session_id INTEGER NOT NULL,"
      " opened_at TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS host_log ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " at TEXT NOT NULL,"
      " component TEXT NOT NULL,"
      " line BLOB NOT NULL);"
      "CREATE TABLE IF NOT EXISTS host_document ("
      " doc_id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " doc_type INTEGER NOT NULL,"
      " created_at REAL NOT NULL,"
      " fiscalized_at REAL NOT NULL DEFAULT 0,"
      " annulled_at REAL NOT NULL DEFAULT 0,"
      " fiscalized INTEGER NOT NULL DEFAULT 0,"
      " annulled INTEGER NOT NULL DEFAULT 0,"
      " foreign_id TEXT NOT NULL DEFAULT '',"
      " total REAL NOT NULL DEFAULT 0,"
      " items TEXT NOT NULL,"
      " state TEXT NOT NULL DEFAULT '',"
      " annulling INTEGER NOT NULL DEFAULT 0,"
      " printer INTEGER NOT NULL DEFAULT 0,"
      " printer_last_doc INTEGER NOT NULL DEFAULT 0);") &&
                  AddPrintStateColumns();
  if (!ok) {
    if (error) *error = sqlite3_errmsg(db_);
    Close();
  }
  return ok;
}

void HostStore::Close() {
  // sqlite3_close refuses while a statement is unfinalised, so no Statement may outlive the method
  // that made it. Calling Close twice is harmless because db_ is null the second time.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Runs several statements separated by semicolons in order and stops at the first that fails.
// Those before it stay done unless a transaction encloses them.
bool HostStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool HostStore::AddPrintStateColumns() {
  // The state column stands for all four, which holds because they are added in one transaction.
  // The inner block finalises the query before the table is altered.
  bool hasState = false;
  {
    Statement stmt(db_, "SELECT 1 FROM pragma_table_info('host_document') WHERE name = 'state'");
    if (!stmt) return false;
    hasState = sqlite3_step(stmt.get()) == SQLITE_ROW;
  }
  if (hasState) return true;
  // All columns or none. The documents stored before them, and rows written
  // by a host that does not know them, have no state: they read by their
  // Fiscalized flag and are never taken as still printing.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  // SQLite adds a NOT NULL column to an existing table only with a non-null default, so each of
  // the four has one; rows already there read as '' and 0.
  const bool ok = Exec(
      "ALTER TABLE host_document ADD COLUMN state TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE host_document ADD COLUMN annulling INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE host_document ADD COLUMN printer INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE host_document ADD COLUMN printer_last_doc INTEGER NOT NULL DEFAULT 0;");
  if (!ok) {
    Exec("ROLLBACK");
    return false;
  }
  return Exec("COMMIT");
}

std::optional<std::string> HostStore::LoadConfig(int32_t objectId) {
  if (!db_) return std::nullopt;
  Statement stmt(db_, "SELECT data FROM host_config WHERE object_id = ?1");
  if (!StepToRowOf(stmt, objectId)) return std::nullopt;
  // A stored block of zero bytes comes back as an empty string, distinct from the nullopt of no
  // row.
  return ColumnBytes(stmt.get(), 0);
}

bool HostStore::SaveConfig(int32_t objectId, const std::string& bytes) {
  if (!db_) return false;
  Statement stmt(db_,
                 "INSERT INTO host_config (object_id, data) VALUES (?1, ?2)"
                 " ON CONFLICT(object_id) DO UPDATE SET data = excluded.data");
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, objectId);
  // The size is passed explicitly because a block may contain zero bytes. An empty string still
  // has a non-null data pointer, so it is bound as an empty blob and passes the NOT NULL rule.
  sqlite3_bind_blob(stmt.get(), 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::optional<int32_t> HostStore::LoadShiftId(int32_t objectId) {
  if (!db_) return std::nullopt;
  Statement stmt(db_, "SELECT fiscal_session_id FROM host_shift WHERE object_id = ?1");
  if (!StepToRowOf(stmt, objectId)) return std::nullopt;
  return sqlite3_column_int(stmt.get(), 0);
}

bool HostStore::SaveShiftId(int32_t objectId, int32_t fiscalSessionId, const std::string& at) {
  if (!db_) return false;
  // One row per component: a later opening replaces the ID and time of the earlier one, so no
  // history of shifts is kept.
  Statement stmt(db_,
                 "INSERT INTO host_shift (object_id, fiscal_session_id, opened_at) VALUES (?1, ?2, ?3)"
                 " ON CONFLICT(object_id) DO UPDATE SET fiscal_session_id = excluded.fiscal_session_id,"
                 " opened_at = excluded.opened_at");
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, objectId);
  sqlite3_bind_int(stmt.get(), 2, fiscalSessionId);
  sqlite3_bind_text(stmt.get(), 3, at.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

namespace {

// The order fixes the column numbers in ReadDocument, from doc_id at 0 to printer_last_doc at 13.
// A new column belongs at the end, with its reader and binding added together.
constexpr const char* kDocumentColumns =
    "doc_id, doc_type, created_at, fiscalized_at, annulled_at, fiscalized, annulled, foreign_id, total, items, state,"
    " annulling, printer, printer_last_doc";

// The states a stored name can be read back as. One missing here would be written by name but read
// back by the fiscalized flag.
constexpr PrintState kPrintStates[] = {PrintState::Printing, PrintState::Fiscalised, PrintState::Failed,
                                       PrintState::Settled, PrintState::NotPrinted, PrintState::Printed};

// No state, or a name this host does not know: what the document's flag says.
PrintState PrintStateFromName(const std::string& name, bool fiscalized) {
  for (PrintState state : kPrintStates)
    if (name == PrintStateName(state)) return state;
  // An empty name with fiscalized 1 gives Fiscalised and with 0 gives Failed, so an unknown name
  // never looks like an unfinished print.
  return fiscalized ? PrintState::Fiscalised : PrintState::Failed;
}

StoredDocument ReadDocument(sqlite3_stmt* stmt) {
  StoredDocument d;
  d.docId = sqlite3_column_int(stmt, 0);
  d.docType = sqlite3_column_int(stmt, 1);
  d.createdAt = sqlite3_column_double(stmt, 2);
  d.fiscalizedAt = sqlite3_column_double(stmt, 3);
  d.annulledAt = sqlite3_column_double(stmt, 4);
  d.fiscalized = sqlite3_column_int(stmt, 5) != 0;
  d.annulled = sqlite3_column_int(stmt, 6) != 0;
  d.foreignId = ColumnBytes(stmt, 7);
  d.total = sqlite3_column_double(stmt, 8);
  d.itemsJson = ColumnBytes(stmt, 9);
  // Needs d.fiscalized, so it must come after column 5 has been read.
  d.state = PrintStateFromName(ColumnBytes(stmt, 10), d.fiscalized);
  d.annulling = sqlite3_column_int(stmt, 11) != 0;
  d.printer = sqlite3_column_int(stmt, 12);
  d.printerLastDocument = sqlite3_column_int(stmt, 13);
  return d;
}

// Binds the fields after the DocID as ?2 .. ?14.
void BindDocument(sqlite3_stmt* stmt, const StoredDocument& d) {
  // Numbering starts at 2 in both statements that use this, so the UPDATE can keep ?1 for its
  // WHERE clause while the INSERT simply has no ?1.
  sqlite3_bind_int(stmt, 2, d.docType);
  sqlite3_bind_double(stmt, 3, d.createdAt);
  sqlite3_bind_double(stmt, 4, d.fiscalizedAt);
  sqlite3_bind_double(stmt, 5, d.annulledAt);
  sqlite3_bind_int(stmt, 6, d.fiscalized ? 1 : 0);
  sqlite3_bind_int(stmt, 7, d.annulled ? 1 : 0);
  sqlite3_bind_text(stmt, 8, d.foreignId.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(stmt, 9, d.total);
  sqlite3_bind_text(stmt, 10, d.itemsJson.c_str(), -1, SQLITE_TRANSIENT);
  // SQLITE_STATIC skips the copy, which is allowed because PrintStateName returns literals.
  sqlite3_bind_text(stmt, 11, PrintStateName(d.state), -1, SQLITE_STATIC);
  sqlite3_bind_int(stmt, 12, d.annulling ? 1 : 0);
  sqlite3_bind_int(stmt, 13, d.printer);
  sqlite3_bind_int(stmt, 14, d.printerLastDocument);
}

}  // namespace

// The docId in the argument is ignored; SQLite assigns the number, and the caller has to put the
// returned one into its own record before UpdateDocument.
int32_t HostStore::AddDocument(const StoredDocument& document) {
  if (!db_) return -1;
  Statement stmt(db_,
                 "INSERT INTO host_document (doc_type, created_at, fiscalized_at, annulled_at, fiscalized, annulled,"
                 " foreign_id, total, items, state, annulling, printer, printer_last_doc)"
                 " VALUES (?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  if (!stmt) return -1;
  BindDocument(stmt.get(), document);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return -1;
  // The last row ID belongs to this connection, so inserts through another connection to the file
  // do not disturb it.
  return static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
}

bool HostStore::UpdateDocument(const StoredDocument& document) {
  if (!db_) return false;
  Statement stmt(db_,
                 "UPDATE host_document SET doc_type = ?2, created_at = ?3, fiscalized_at = ?4, annulled_at = ?5,"
                 " fiscalized = ?6, annulled = ?7, foreign_id = ?8, total = ?9, items = ?10, state = ?11,"
                 " annulling = ?12, printer = ?13, printer_last_doc = ?14 WHERE doc_id = ?1");
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, document.docId);
  BindDocument(stmt.get(), document);
  // An UPDATE that matches no row also ends with SQLITE_DONE. The change count turns an unknown
  // docId, such as the default -1, into false.
  return sqlite3_step(stmt.get()) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::optional<StoredDocument> HostStore::LoadDocument(int32_t docId) {
  if (!db_) return std::nullopt;
  Statement stmt(db_, (std::string("SELECT ") + kDocumentColumns + " FROM host_document WHERE doc_id = ?1").c_str());
  if (!StepToRowOf(stmt, docId)) return std::nullopt;
  return ReadDocument(stmt.get());
}

std::optional<int32_t> HostStore::LastDocumentId() {
  if (!db_) return std::nullopt;
  Statement stmt(db_, "SELECT max(doc_id) FROM host_document");
  // max() over an empty table still yields one row, holding NULL. Without the type check that
  // would read as document 0.
  if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
    return std::nullopt;
  return sqlite3_column_int(stmt.get(), 0);
}

// Oldest first. The loop ends at the last row or at an error, so a failed read gives the documents
// read up to then.
std::vector<StoredDocument> HostStore::ListDocuments() {
  std::vector<StoredDocument> documents;
  if (!db_) return documents;
  Statement stmt(db_, (std::string("SELECT ") + kDocumentColumns + " FROM host_document ORDER BY doc_id").c_str());
  if (!stmt) return documents;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) documents.push_back(ReadDocument(stmt.get()));
  return documents;
}

bool HostStore::AppendLog(const std::string& component, const std::string& line, const std::string& at) {
  if (!db_) return false;
  Statement stmt(db_, "INSERT INTO host_log (at, component, line) VALUES (?1, ?2, ?3)");
  if (!stmt) return false;
  sqlite3_bind_text(stmt.get(), 1, at.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt.get(), 2, component.c_str(), -1, SQLITE_TRANSIENT);
  // Bound as a blob because the line is cp1251, which need not be valid UTF-8 text.
  sqlite3_bind_blob(stmt.get(), 3, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::vector<LogEntry> HostStore::ReadLog() {
  std::vector<LogEntry> entries;
  if (!db_) return entries;
  // The growing id gives the order of appending, which the time text could not when two lines
  // share a second.
  Statement stmt(db_, "SELECT id, at, component, line FROM host_log ORDER BY id");
  if (!stmt) return entries;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    LogEntry e;
    e.id = sqlite3_column_int64(stmt.get(), 0);
    e.at = ColumnBytes(stmt.get(), 1);
    e.component = ColumnBytes(stmt.get(), 2);
    e.line = ColumnBytes(stmt.get(), 3);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace qel::host
