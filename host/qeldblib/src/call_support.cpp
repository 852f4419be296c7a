/*
 * Gives the library's functions their common frame. Guarded and HostSide run a body and turn what
 * it throws into a status record or the stored last error, so the Require checks can simply throw
 * from inside it. Enumerate builds on Guarded: it reads the keys under the database lock, lets the
 * lock go, and then calls back.
 */
#include "call_support.h"

#include <cstring>
#include <mutex>

#include "qel/platform/text.h"
#include "qeldblib/host_api.h"

namespace qel::host {
namespace {

// The keys of a listing, collected first so that the callback may call back
// into this library.
std::vector<int32_t> Keys(const char* sql, const std::function<void(Statement&)>& bind) {
  // The mutex is not recursive, so a callback that took it again while it was held here could
  // hang. It is declared before the statement and is therefore released after the statement has
  // been finalized.
  std::lock_guard<std::mutex> lock(TheDatabase().Lock);
  Statement s(RequireOpen(TheDatabase()), sql);
  if (bind) bind(s);
  std::vector<int32_t> keys;
  while (s.Next()) keys.push_back(static_cast<int32_t>(s.Int(0)));
  return keys;
}

}  // namespace

// fieldSize must be at least 1, or fieldSize - 1 wraps round. A 10-byte text in an 8-byte field
// keeps 7 bytes, and the zero fill supplies the terminator.
void SetText(char* field, size_t fieldSize, const std::string& text) {
  std::memset(field, 0, fieldSize);
  std::memcpy(field, text.data(), text.size() < fieldSize - 1 ? text.size() : fieldSize - 1);
}

bool Succeed(__QEL_ERROR_INFO* status) {
  status->Result = 1;
  status->ErrorCode = 0;
  status->ErrorClass = 0;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, "");
  return true;
}

bool Fail(__QEL_ERROR_INFO* status, uint32_t code, const std::string& text) {
  status->Result = -2;
  status->ErrorCode = code;
  status->ErrorClass = 3;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, text);
  return false;
}

bool NothingToList(__QEL_ERROR_INFO* status) {
  status->Result = 0;
  status->ErrorCode = kDbNothingToList;
  status->ErrorClass = 3;
  status->TextTag = 0;
  SetText(status->Text, sizeof status->Text, "Nothing to list.");
  return true;
}

// A null status is refused before body runs, so a body may write to it unchecked. A DbError keeps
// its own code; other exceptions become kDbSqlFailed.
bool Guarded(__QEL_ERROR_INFO* status, const std::function<bool()>& body) {
  if (!status) return false;
  try {
    return body();
  } catch (const DbError& e) {
    return Fail(status, e.Code, e.Text);
  } catch (const std::exception& e) {
    return Fail(status, kDbSqlFailed, std::string("Host database: ") + e.what());
  } catch (...) {
    return Fail(status, kDbSqlFailed, "Host database: unexpected failure.");
  }
}

bool HostSide(const std::function<bool()>& body) {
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
  // The lock is taken only after body has unwound, so a guard held inside it is gone by now. A
  // body that returns false without throwing leaves the earlier text in place.
  if (!ok && !error.empty()) {
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    TheDatabase().LastError = error;
  }
  return ok;
}

void RequireTransaction(const Database& database, int32_t transaction) {
  if (transaction != -1 && transaction != database.Transaction)
    throw DbError{kDbTransaction, platform::Format("Unknown transaction handle %d.", static_cast<int>(transaction))};
}

void RequireOpenTransaction(const Database& database, int32_t transaction) {
  // Refused on its own, so that -1 cannot pass by equalling a stored -1 while no transaction is
  // open.
  if (transaction == -1) throw DbError{kDbTransaction, "This change needs an open transaction."};
  if (transaction != database.Transaction)
    throw DbError{kDbTransaction,
                  platform::Format("No open transaction with handle %lld.", static_cast<long long>(transaction))};
}

void Require(bool condition, const char* what) {
  if (!condition) throw DbError{kDbBadArgument, std::string("Missing argument: ") + what + "."};
}

std::string OrEmpty(const char* text) { return text ? text : ""; }

bool Enumerate(__QEL_ERROR_INFO* status, const char* sql, QEL_ENUM_CALLBACK callback, void* data,
               const std::function<void(Statement&)>& bind) {
  return Guarded(status, [&] {
    Require(callback != nullptr, "callback");
    std::vector<int32_t> keys = Keys(sql, bind);
    if (keys.empty()) return NothingToList(status);
    // Success first: what the callback writes into the record is kept.
    Succeed(status);
    for (int32_t key : keys) {
      // The callback gets the address of a copy, so writing through it leaves the key list intact.
      // Stopping early still returns true.
      int32_t value = key;
      if (!callback(data, &value, sizeof value)) break;
    }
    return true;
  });
}

void FillInfo(__QEL_INFO& info, const std::string& name, const std::string& description) {
  info.NameTag = 0;
  SetText(info.Name, sizeof info.Name, name);
  info.DescriptionTag = 0;
  SetText(info.Description, sizeof info.Description, description);
}

bool NotAvailable(__QEL_ERROR_INFO* status, const char* what) {
  return Guarded(status,
                 [&] { return Fail(status, kDbNotAvailable, std::string(what) + " not available in this host yet."); });
}

}  // namespace qel::host
