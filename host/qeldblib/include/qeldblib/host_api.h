#pragma once
// Host-side functions of QELDBLIB: used by the reference host and by tests to
// open the host database and to seed and list its data, never by the module.
// Texts are Windows-1251, as at every other boundary; the database path is UTF-8.
//
// How this QELDBLIB answers the module's calls: success is Result 1 and
// ErrorCode 0 with the call returning true; a failure is Result -2, one of
// the codes below, ErrorClass 3 and a text, with the call returning false.
// An enumeration with nothing to list returns true with Result 0 and
// 0x60005. Listings call back with a pointer to the 32-bit key (size 4);
// GetTaxSchema with a QEL_TAX_SCHEMA_PAIR (size 8) per tax, in stored order.
// One transaction at a time (StartTransaction refuses a second); -1 means
// none, any other handle must be the open one. Calls are serialised; a call
// made without a transaction while one is open becomes part of it. The
// context argument is not used. Fiscal and currency calls fail with 0x60007
// (not served yet). GetRegisteredComponentInfo answers, by the component's
// key (QelDbComponentKey), the name and description that its message file's
// [component] section registered (0x60003 for a key of no registered one).
//
// Document templates: a template has an ID (handed out on insert, never
// reused), an owner key, a type set, and per language a name, a description
// and a dump. AddNewDocTemplate, UpdateDocTemplate, SetDocTemplateDump and
// DeleteDocTemplate need the open transaction (-1 is refused as well as an
// unknown handle), so a rollback leaves nothing of them behind. A record's
// name is stored under its NameLangId, its description under its
// DescriptionLangId, a dump under the language passed; storing a language
// again replaces it. Reads in a language: the template's name, description
// and dump each in that language if it has one, else in the language that
// was stored first for it; GetDocTemplateInfo names the language each text
// came from (0 with an empty text when there is none). A dump buffer smaller
// than the dump is refused and left as it was. An update keeps the owner and
// refuses a record naming another one; deleting a template deletes its texts
// and dumps.
// The module must not let an exception leave its callbacks.
#include <cstdint>

#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qel/reference_records.h"

namespace qel {
// Error codes that QELDBLIB writes into status records (ErrorClass 3).
constexpr uint32_t kDbNotOpen = 0x60001;
constexpr uint32_t kDbSqlFailed = 0x60002;
constexpr uint32_t kDbNotFound = 0x60003;
constexpr uint32_t kDbBadArgument = 0x60004;
constexpr uint32_t kDbNothingToList = 0x60005;  // Result 0: an empty list, not a failure
constexpr uint32_t kDbTransaction = 0x60006;
constexpr uint32_t kDbNotAvailable = 0x60007;
constexpr uint32_t kDbMessageFile = 0x60008;
}  // namespace qel

extern "C" {

// Opens (creating if needed) the database of this host; ":memory:" for tests.
// Closes the one open before. A new database knows the host's own driver
// operation and nothing else.
QELDBLIB_API bool QelDbOpen(const char* utf8Path);
QELDBLIB_API void QelDbClose();
// Text of the last failure of a host-side call, for the host's own messages.
QELDBLIB_API const char* QelDbLastError();

// Operation registration (service request 1 of the host).
QELDBLIB_API bool QelDbFindOperationId(const GUID* operation, int32_t* id);
QELDBLIB_API int32_t QelDbDriverOperationId();
QELDBLIB_API bool QelDbComponentKnown(const GUID* component);
// The host's integer key for a component GUID (service request 5 and the
// owner of its templates): handed out the first time it is asked for, the
// same ever after.
QELDBLIB_API bool QelDbComponentKey(const GUID* component, int32_t* key);

// Reference data. Adding an existing ID replaces the record.
QELDBLIB_API bool QelDbAddTender(int32_t id, const char* name);
QELDBLIB_API bool QelDbAddTax(int32_t id, const char* name, double rateHundredths);
// Pairs are kept in the order given; GetTaxSchema hands them out in that order.
QELDBLIB_API bool QelDbAddTaxSchema(int32_t id, const char* name, const QEL_TAX_SCHEMA_PAIR* pairs, uint32_t count);
QELDBLIB_API bool QelDbSetPOSID(int32_t posId);
QELDBLIB_API bool QelDbAddUser(int32_t id, const char* name);
// Clients (GetClientInfoEx) and discount policies (GetPolicyScriptInfo).
QELDBLIB_API bool QelDbAddClient(int32_t id, const char* nickName, const char* firstName, const char* lastName,
                                 const char* patronymicName);
QELDBLIB_API bool QelDbAddPolicy(int32_t id, const char* name);
// A small shop, seeded only into a database without tenders, taxes and users;
// two clients and two policies, each list only when it is empty.
QELDBLIB_API bool QelDbSeedDemoShop();

// Listing, in ascending ID order; the callback returns false to stop.
// Value is the tax rate in hundredths of a percent, 0 for tenders and users.
typedef bool (*QelDbRowCallback)(void* data, int32_t id, const char* name, double value);
QELDBLIB_API bool QelDbListTenders(QelDbRowCallback callback, void* data);
QELDBLIB_API bool QelDbListTaxes(QelDbRowCallback callback, void* data);
QELDBLIB_API bool QelDbListUsers(QelDbRowCallback callback, void* data);
// The languages a template has dumps in, in the order they were first stored.
typedef bool (*QelDbLanguageCallback)(void* data, uint16_t language);
QELDBLIB_API bool QelDbListTemplateLanguages(int32_t templateId, QelDbLanguageCallback callback, void* data);
// The operations a component published, in registration order.
typedef bool (*QelDbOperationCallback)(void* data, const GUID* operation, int32_t id, const char* name);
QELDBLIB_API bool QelDbListOperations(const GUID* component, QelDbOperationCallback callback, void* data);

}  // extern "C"
