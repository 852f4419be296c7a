// QELDBLIB's module side: the reference data of the shop (tenders, taxes, tax
// schemas, the POS, users, clients, discount policies).
#include <cstring>
#include <mutex>
#include <string>

#include "call_support.h"
#include "qel/document_records.h"
#include "qel/platform/text.h"
#include "qeldblib/host_api.h"

using namespace qel;
using namespace qel::host;

extern "C" {

// ---- module side: reference data ----

QELDBLIB_API bool QEL_CALL EnumTenders(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  // The unnamed uint32_t plays no part in the query, so the whole table is covered whatever the
  // caller passes. ORDER BY is what fixes the sequence, since SQL promises none without it.
  return Enumerate(status, "SELECT id FROM tenders ORDER BY id", callback, data);
}

QELDBLIB_API bool QEL_CALL EnumTaxes(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  return Enumerate(status, "SELECT id FROM taxes ORDER BY id", callback, data);
}

QELDBLIB_API bool QEL_CALL EnumTaxSchemas(__QEL_ERROR_INFO* status, uint32_t, QEL_ENUM_CALLBACK callback, void* data) {
  return Enumerate(status, "SELECT id FROM tax_schemas ORDER BY id", callback, data);
}

// Looks the tender up by primary ID and writes to the record only once a row is found. The unnamed
// uint32_t and uint16_t arguments are not consulted.
QELDBLIB_API bool QEL_CALL GetTenderInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t key, __QEL_TENDER_INFO* record,
                                         uint16_t) {
  return Guarded(status, [&] {
    Require(record != nullptr, "record");
    // Taken before the open check and declared before the statement. Locals are destroyed in
    // reverse order, so the statement is gone before the lock is released.
    std::lock_guard<std::mutex> lock(TheDatabase().Lock);
    Statement s(RequireOpen(TheDatabase()), "SELECT name, description FROM tenders WHERE id = ?");
    // Parameters count from 1 but result columns from 0: the ID goes to parameter 1, while the
    // name is read from column 0 and the description from column 1.
    s.Bind(1, int64_t{key});
    // Returns before any field is written, so an unknown ID leaves the caller's record as it was.
    if (!s.Next()) return Fail(status, kDbNotFound, platform::Format("No tender with ID %d.", static_cast<int>(key)));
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
    if (!s.Next()) return Fail(status, kDbNotFound, platform::Format("No tax with ID %d.", static_cast<int>(key)));
    // The query reads no description for a tax, so only the name comes from the row.
    FillInfo(record->Info, s.Bytes(0), "");
    record->Tax.TaxID = key;
    // Nothing in the row supplies this field; setting it keeps a leftover value in the caller's
    // record from passing as data.
    record->Tax.HostValue = 0;
    // Column 1 is the rate, handed over as stored with no scaling here.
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
    Statement s(RequireOpen(TheDatabase()), "SELECT name FROM tax_schemas WHERE id = ?");
    s.Bind(1, int64_t{key});
    if (!s.Next())
      return Fail(status, kDbNotFound, platform::Format("No tax schema with ID %d.", static_cast<int>(key)));
    record->Schema.SchemaID = key;
    FillInfo(record->Info, s.Bytes(0), "");
    return Succeed(status);
  });
}

// Works in two phases: the pairs are copied out under the lock, then delivered after it is
// released. std::mutex is not recursive, so a callback that called another function here taking
// the same lock would deadlock if the loop ran inside the locked block.
QELDBLIB_API bool QEL_CALL GetTaxSchema(__QEL_ERROR_INFO* status, uint32_t, int32_t key, QEL_ENUM_CALLBACK callback,
                                        void* data) {
  return Guarded(status, [&] {
    Require(callback != nullptr, "callback");
    std::vector<QEL_TAX_SCHEMA_PAIR> pairs;
    {
      std::lock_guard<std::mutex> lock(TheDatabase().Lock);
      sqlite3* db = RequireOpen(TheDatabase());
      // Checked separately so that an unknown schema fails, while a known schema without taxes
      // succeeds with no callback made. The pair query alone returns no rows in both cases.
      Statement known(db, "SELECT 1 FROM tax_schemas WHERE id = ?");
      known.Bind(1, int64_t{key});
      if (!known.Next())
        return Fail(status, kDbNotFound, platform::Format("No tax schema with ID %d.", static_cast<int>(key)));
      // The stored position decides the delivery order, not the tax ID or the group number.
      Statement s(db, "SELECT tax_id, group_number FROM tax_schema_taxes WHERE schema_id = ? ORDER BY position");
      s.Bind(1, int64_t{key});
      while (s.Next()) pairs.push_back({static_cast<int32_t>(s.Int(0)), static_cast<int32_t>(s.Int(1))});
    }
    // Success is recorded before the first callback, and nothing later in this function changes
    // the status.
    Succeed(status);
    for (auto& pair : pairs) {
      // The callback gets the address of a copy that lives for one iteration, so it must copy
      // whatever it wants to keep.
      QEL_TAX_SCHEMA_PAIR value = pair;
      // A false result ends the delivery but is not an error. With three pairs and false on the
      // second, the third is not delivered and the call still returns true.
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
    // The database must be open before the transaction number is checked, and both come before the
    // query.
    RequireTransaction(TheDatabase(), transaction);
    Statement s(db, "SELECT value FROM settings WHERE key = 'pos_id'");
    // With no such settings row the call fails and the caller's number stays unchanged.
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
    if (!s.Next()) return Fail(status, kDbNotFound, platform::Format("No user with ID %d.", static_cast<int>(userId)));
    FillInfo(record->Info, s.Bytes(0), "");
    record->UserID = userId;
    // Set explicitly because this function, unlike the client and policy lookups, does not clear
    // the whole record first.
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
    if (!s.Next())
      return Fail(status, kDbNotFound, platform::Format("No client with ID %d.", static_cast<int>(clientId)));
    // Clears the full structure, so the caller must provide room for all of it; the unnamed
    // uint16_t is not consulted. It comes after the row check, so a failed lookup keeps the old
    // contents, and before the assignments, which it would otherwise wipe.
    std::memset(record, 0, sizeof *record);
    record->ClientID = clientId;
    // Each limit is the size of the destination field itself, which holds only while these fields
    // are arrays; for a pointer, sizeof would give the pointer's size.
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
    if (!s.Next())
      return Fail(status, kDbNotFound, platform::Format("No discount policy with ID %d.", static_cast<int>(policyId)));
    // Must stay ahead of FillInfo and the ID assignment; fields that neither sets are left zero.
    std::memset(record, 0, sizeof *record);
    FillInfo(record->Info, s.Bytes(0), "");
    record->PolicyID = policyId;
    return Succeed(status);
  });
}

// ---- not served yet: an honest failure, never a false success ----

QELDBLIB_API bool QEL_CALL GetFiscalInfo(__QEL_ERROR_INFO* status, uint32_t, __QEL_FISCAL_INFO*, uint16_t) {
  // The text is the start of a sentence, subject and verb, so it has to end in a fitting verb. The
  // record argument is unnamed and stays untouched.
  return NotAvailable(status, "Fiscal information records are");
}
QELDBLIB_API bool QEL_CALL GetQELValutaInfo(__QEL_ERROR_INFO* status, uint32_t, int32_t, __QEL_VALUTA_INFO*, uint16_t) {
  return NotAvailable(status, "Currency records are");
}

}  // extern "C"
