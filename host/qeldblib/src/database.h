#pragma once
// The one SQLite connection of this host and the small helpers around it.
// Every value from outside goes in as a bound parameter.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "qel/guid.h"

namespace qel::host {

// A failure inside the library: the code and text for the status record.
struct DbError {
  uint32_t Code;
  std::string Text;
};

struct Database {
  std::mutex Lock;
  sqlite3* Db = nullptr;
  int32_t Transaction = -1;  // the open transaction's handle, -1 for none
  int32_t NextHandle = 1;
  std::string LastError;
};
Database& TheDatabase();

// Throws DbError when no database is open; call with the lock held.
sqlite3* RequireOpen(Database& database);

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindText(int index, const std::string& text);  // ASCII keys such as GUIDs
  Statement& BindBytes(int index, const std::string& bytes);  // cp1251 texts, stored as they are
  Statement& BindNull(int index);
  bool Next();  // true while a row is ready
  void Run();   // a statement without rows
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Bytes(int column) const;

 private:
  void Check(int rc) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Execute(sqlite3* db, const char* sql);

// Runs body inside a savepoint: all of it or nothing, inside or outside a transaction.
template <class Body>
void Atomically(sqlite3* db, Body body) {
  Execute(db, "SAVEPOINT qel_step");
  try {
    body();
  } catch (...) {
    Execute(db, "ROLLBACK TO qel_step");
    Execute(db, "RELEASE qel_step");
    throw;
  }
  Execute(db, "RELEASE qel_step");
}

}  // namespace qel::host
