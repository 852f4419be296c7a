#pragma once
// How every QELDBLIB function answers, and what the functions share.
// A module-side call answers in its status record: success is Result 1,
// ErrorCode 0; a failure is Result -2, a code, ErrorClass 3 and a text, and the
// call returns false; an enumeration with nothing to list returns true with
// Result 0 and 0x60005. Nothing is thrown across the library's boundary. A
// host-side call answers a boolean and keeps the text for QelDbLastError.
// The context argument of the reference calls is not used by this host.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "qel/host_libraries.h"
#include "qel/host_records.h"
#include "qel/reference_records.h"

namespace qel::host {

// Zero-fills the field and copies at most fieldSize-1 bytes.
void SetText(char* field, size_t fieldSize, const std::string& text);

bool Succeed(__QEL_ERROR_INFO* status);
bool Fail(__QEL_ERROR_INFO* status, uint32_t code, const std::string& text);
bool NothingToList(__QEL_ERROR_INFO* status);
// A failure with kDbNotAvailable: "<what> not available in this host yet."
bool NotAvailable(__QEL_ERROR_INFO* status, const char* what);

// Runs one module-facing call: failures become the status record.
bool Guarded(__QEL_ERROR_INFO* status, const std::function<bool()>& body);
// Runs one host-side call: a failure's text is kept for QelDbLastError.
bool HostSide(const std::function<bool()>& body);

// Throw DbError. A read takes -1 (none) or the open transaction; a change
// needs the open one.
void RequireTransaction(const Database& database, int32_t transaction);
void RequireOpenTransaction(const Database& database, int32_t transaction);
void Require(bool condition, const char* what);

std::string OrEmpty(const char* text);

// Calls back with each 32-bit key that sql selects, after the lock is let go;
// bind gives the statement its parameters.
bool Enumerate(__QEL_ERROR_INFO* status, const char* sql, QEL_ENUM_CALLBACK callback, void* data,
               const std::function<void(Statement&)>& bind = {});
// The common record header: texts without a language tag.
void FillInfo(__QEL_INFO& info, const std::string& name, const std::string& description);

}  // namespace qel::host
