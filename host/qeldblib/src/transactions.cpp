// QELDBLIB's module side: transactions and the registration of a component
// and its operations from its message file.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "call_support.h"
#include "qel/platform/com.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qeldblib/host_api.h"

using namespace qel;
using namespace qel::host;

extern "C" {

// ---- module side: transactions and registration ----

QELDBLIB_API bool QEL_CALL StartTransaction(__QEL_ERROR_INFO* status, int32_t* transaction) {
  return Guarded(status, [&] {
    Require(transaction != nullptr, "transaction handle");
    Database& database = TheDatabase();
    // The lock is held until the lambda returns, so the check for an open transaction, the BEGIN
    // and the new handle form one step for other threads.
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    // Transaction holds -1 while none is open. Transactions do not nest: a second start is refused
    // and leaves the caller's handle variable untouched.
    if (database.Transaction != -1) return Fail(status, kDbTransaction, "A transaction is open already.");
    // IMMEDIATE takes SQLite's write lock now, so a competing writer shows up here and not at the
    // first write. The handle is assigned only afterwards; if BEGIN throws, Transaction is still
    // -1.
    Execute(db, "BEGIN IMMEDIATE");
    database.Transaction = database.NextHandle;
    // Handles count up and start again at 1 after INT32_MAX: when 2147483647 has been given out,
    // the next is 1. This avoids signed overflow and keeps -1 free to mean "none".
    database.NextHandle = database.NextHandle == INT32_MAX ? 1 : database.NextHandle + 1;
    *transaction = database.Transaction;
    return Succeed(status);
  });
}

// Commit and rollback share this path and differ only in the SQL. The handle is passed by pointer
// because it is reset to -1 once the transaction has ended, also when ending it failed.
static bool EndTransaction(__QEL_ERROR_INFO* status, int32_t* transaction, bool commit) {
  return Guarded(status, [&] {
    Require(transaction != nullptr, "transaction handle");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    // The test for -1 has to stand on its own: with no transaction open, database.Transaction is
    // -1 too, and a caller passing -1 would otherwise match it.
    if (*transaction == -1 || *transaction != database.Transaction)
      return Fail(status, kDbTransaction,
                  platform::Format("No open transaction with handle %d.", static_cast<int>(*transaction)));
    try {
      Execute(db, commit ? "COMMIT" : "ROLLBACK");
    } catch (...) {
      // A COMMIT can fail, for instance on a busy database, and leave the transaction open;
      // autocommit is 0 in that case. Without this rollback the next BEGIN would fail inside the
      // old transaction.
      if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      // The handle is given up on failure as well, so a failed commit cannot be repeated with it;
      // the caller has to start a new transaction.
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
    // The message file is read and checked in full before the lock is taken, so an unreadable file
    // or a bad GUID ends the call before the database is touched.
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
    // In the operations section the key is the operation's GUID and the value its name. One
    // invalid GUID rejects the whole file.
    for (const std::string& key : messageFile.KeyNames("operations")) {
      GUID operation{};
      if (!platform::GuidFromText(key, &operation))
        throw DbError{kDbMessageFile, "The message file lists an invalid operation GUID: " + key + "."};
      // The GUID is stored as GuidToText writes it, not as the file spells it, so the conflict
      // checks below compare one form of text.
      operations.push_back({platform::GuidToText(operation), messageFile.ReadString("operations", key, "")});
    }
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    RequireTransaction(database, transaction);
    // Registering again overwrites the component's name, description and path. Operations are only
    // added or updated: one that has gone from the message file keeps its row. One listed by a
    // second component passes to that component.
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
      // The key table is separate from components, and IGNORE leaves an existing row alone, so a
      // component registered again keeps the key that GetRegisteredComponentInfo looks up.
      Statement(db, "INSERT OR IGNORE INTO component_keys(guid) VALUES(?)")
          .BindText(1, platform::GuidToText(component))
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

// The name and description that the component's message file gave at its
// registration; the language is not used (a message file names its component
// once).
QELDBLIB_API bool QEL_CALL GetRegisteredComponentInfo(__QEL_ERROR_INFO* status, int32_t transaction,
                                                      int32_t componentKey, __QEL_COMPONENT_INFO* record, uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    Database& database = TheDatabase();
    std::lock_guard<std::mutex> lock(database.Lock);
    sqlite3* db = RequireOpen(database);
    RequireTransaction(database, transaction);
    // The caller knows the component by its integer key; component_keys turns that into the GUID
    // under which the name and description are stored.
    Statement s(db,
                "SELECT c.name, c.description, c.guid FROM component_keys k JOIN components c ON c.guid = k.guid "
                "WHERE k.key = ?");
    s.Bind(1, int64_t{componentKey});
    if (!s.Next())
      return Fail(status, kDbNotFound,
                  platform::Format("No component is registered with key %lld.", static_cast<long long>(componentKey)));
    // The record is cleared only once a row has been found, so an unknown key leaves the caller's
    // record as it was.
    std::memset(record, 0, sizeof *record);
    FillInfo(record->Info, s.Bytes(0), s.Bytes(1));
    record->ComponentKey = componentKey;
    platform::GuidFromText(s.Bytes(2), &record->ComponentGUID);
    return Succeed(status);
  });
}

}  // extern "C"
