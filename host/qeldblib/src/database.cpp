/*
 * Wraps the SQLite C calls so that their failures surface as DbError. A Statement is prepared on
 * construction and finalized on destruction; in between, bind its parameters, step it with Next or
 * Run, and read columns only while Next has returned true.
 */
#include "database.h"

namespace qel::host {

Database& TheDatabase() {
  static Database database;
  return database;
}

sqlite3* RequireOpen(Database& database) {
  if (!database.Db) throw DbError{0x60001, "The host database is not open."};
  return database.Db;
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  // If this throws, the destructor does not run; SQLite leaves stmt_ null when preparing fails, so
  // nothing is left to finalize.
  Check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw DbError{0x60002, std::string("Host database: ") + sqlite3_errmsg(db_)};
}

Statement& Statement::Bind(int index, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::BindText(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller may pass a temporary.
  Check(sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindBytes(int index, const std::string& bytes) {
  Check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::Next() {
  int rc = sqlite3_step(stmt_);
  Check(rc);
  // After false, do not step again without need: SQLite may start the statement over.
  return rc == SQLITE_ROW;
}

void Statement::Run() {
  while (Next()) {
  }
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::Bytes(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back as
  // an empty string.
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = std::string("Host database: ") + (message ? message : sqlite3_errmsg(db));
    // Freed before the throw; text already holds a copy of the message.
    sqlite3_free(message);
    throw DbError{0x60002, text};
  }
}

}  // namespace qel::host
