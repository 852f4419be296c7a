#include "store.h"

#include <sqlite3.h>

namespace qel::host {
namespace {

// Prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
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

std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
  const void* bytes = sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

}  // namespace

HostStore::~HostStore() { Close(); }

bool HostStore::Open(const std::string& path, std::string* error) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    Close();
    return false;
  }
  // The host library writes the same file through its own connection.
  sqlite3_busy_timeout(db_, 10000);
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
      " line BLOB NOT NULL);");
  if (!ok) {
    if (error) *error = sqlite3_errmsg(db_);
    Close();
  }
  return ok;
}

void HostStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool HostStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<std::string> HostStore::LoadConfig(int32_t objectId) {
  if (!db_) return std::nullopt;
  Statement stmt(db_, "SELECT data FROM host_config WHERE object_id = ?1");
  if (!stmt) return std::nullopt;
  sqlite3_bind_int(stmt.get(), 1, objectId);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
  return ColumnBytes(stmt.get(), 0);
}

bool HostStore::SaveConfig(int32_t objectId, const std::string& bytes) {
  if (!db_) return false;
  Statement stmt(db_,
                 "INSERT INTO host_config (object_id, data) VALUES (?1, ?2)"
                 " ON CONFLICT(object_id) DO UPDATE SET data = excluded.data");
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, objectId);
  sqlite3_bind_blob(stmt.get(), 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::optional<int32_t> HostStore::LoadShiftId(int32_t objectId) {
  if (!db_) return std::nullopt;
  Statement stmt(db_, "SELECT fiscal_session_id FROM host_shift WHERE object_id = ?1");
  if (!stmt) return std::nullopt;
  sqlite3_bind_int(stmt.get(), 1, objectId);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int(stmt.get(), 0);
}

bool HostStore::SaveShiftId(int32_t objectId, int32_t fiscalSessionId, const std::string& at) {
  if (!db_) return false;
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

bool HostStore::AppendLog(const std::string& component, const std::string& line, const std::string& at) {
  if (!db_) return false;
  Statement stmt(db_, "INSERT INTO host_log (at, component, line) VALUES (?1, ?2, ?3)");
  if (!stmt) return false;
  sqlite3_bind_text(stmt.get(), 1, at.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt.get(), 2, component.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(stmt.get(), 3, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::vector<LogEntry> HostStore::ReadLog() {
  std::vector<LogEntry> entries;
  if (!db_) return entries;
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
