/*
 * Declares the C-linkage entry points of two host libraries, each with its own macro that switches
 * between export and import. Reference data is read in two steps: an Enum function hands record
 * keys to a QEL_ENUM_CALLBACK, and the matching Get function fills a caller-owned record for one
 * key. Template changes run between StartTransaction and either CommitTransaction or
 * RollbackTransaction, with the transaction number passed to each call. Most functions return
 * bool, and the data functions also have a status record for the error code and text.
 */
#pragma once
// Functions the module imports from the host's libraries QELDBLIB (data) and
// QELXLIB (texts and small utilities). Arguments in the order the module
// passes them; every QELDBLIB function takes a status record first.
#include <cstdint>

#include "qel/dialog_records.h"
#include "qel/host_records.h"

#if defined(QELDBLIB_BUILD)
#define QELDBLIB_API QEL_EXPORT
#else
// Outside Windows QEL_IMPORT expands to nothing, so these become plain declarations that the
// linker or loader resolves.
#define QELDBLIB_API QEL_IMPORT
#endif
#if defined(QELXLIB_BUILD)
// Switched separately from QELDBLIB_BUILD, so either library can be built while it imports from
// the other.
#define QELXLIB_API QEL_EXPORT
#else
#define QELXLIB_API QEL_IMPORT
#endif

// Records whose layouts the reference, document and template contracts give.
struct __QEL_TENDER_INFO;
// Only pointers to these records are used here, so incomplete types are enough. Code that
// allocates one needs its full definition, such as qel/reference_records.h for this one.
struct __QEL_TAX_INFO;
struct __QEL_TAX_SCHEMA_EX;
struct __QEL_DOC_TEMPLATE_INFO;
struct __QEL_CLIENT_INFO;
struct __QEL_POLICY_SCRIPT_INFO;
struct __QEL_USER_INFO;
struct __QEL_FISCAL_INFO;
struct __QEL_VALUTA_INFO;

extern "C" {

// Called once per listed record with its key; false stops the listing.
typedef bool(QEL_CALL* QEL_ENUM_CALLBACK)(void* callbackData, const void* key, uint32_t keySize);

// ---- QELDBLIB ----
QELDBLIB_API bool QEL_CALL EnumTenders(__QEL_ERROR_INFO* status, uint32_t context, QEL_ENUM_CALLBACK callback, void* callbackData);
// An enumeration with nothing to list answers kHostNothingToList, which a caller has to tell apart
// from a real failure.
QELDBLIB_API bool QEL_CALL EnumTaxes(__QEL_ERROR_INFO* status, uint32_t context, QEL_ENUM_CALLBACK callback, void* callbackData);
QELDBLIB_API bool QEL_CALL EnumTaxSchemas(__QEL_ERROR_INFO* status, uint32_t context, QEL_ENUM_CALLBACK callback, void* callbackData);
// Unlike the other enumerations, this one has a further argument after callbackData: the
// component's key, a host number rather than a GUID.
QELDBLIB_API bool QEL_CALL EnumMyDocTemplates(__QEL_ERROR_INFO* status, int32_t one, QEL_ENUM_CALLBACK callback, void* callbackData, int32_t componentKey);
QELDBLIB_API bool QEL_CALL GetTenderInfo(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, __QEL_TENDER_INFO* record, uint16_t language);
// Tax.Rate comes in hundredths of a percent, so divide by 10000 for a factor: 1800 gives 0.18.
QELDBLIB_API bool QEL_CALL GetTaxInfo(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, __QEL_TAX_INFO* record, uint16_t language);
// The taxes of each group are listed by GetTaxSchema below. Pairs (5,1), (6,1), (7,2) mean two
// groups, the first with two taxes and the second with one.
QELDBLIB_API bool QEL_CALL GetTaxSchemaInfo(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, __QEL_TAX_SCHEMA_EX* record, uint16_t language);
// Calls back once per (tax ID, group number) pair of 8 bytes.
QELDBLIB_API bool QEL_CALL GetTaxSchema(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, QEL_ENUM_CALLBACK callback, void* callbackData);
QELDBLIB_API bool QEL_CALL GetDocTemplateInfo(__QEL_ERROR_INFO* status, int32_t one, int32_t templateId, __QEL_DOC_TEMPLATE_INFO* record, uint16_t language);
// Call this before GetDocTemplateDump, with the same template and language, to learn how large a
// buffer to allocate.
QELDBLIB_API bool QEL_CALL GetDocTemplateSize(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId, uint32_t* size, uint16_t language);
QELDBLIB_API bool QEL_CALL GetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId, void* buffer, uint32_t size, uint16_t language);
QELDBLIB_API bool QEL_CALL StartTransaction(__QEL_ERROR_INFO* status, int32_t* transaction);
// No separate template ID goes in or out, so the record is the only place where one can be
// exchanged.
QELDBLIB_API bool QEL_CALL AddNewDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction, __QEL_DOC_TEMPLATE_INFO* record);
QELDBLIB_API bool QEL_CALL UpdateDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction, __QEL_DOC_TEMPLATE_INFO* record);
// The template's content travels apart from its record. Writing both in one transaction keeps them
// from being committed separately.
QELDBLIB_API bool QEL_CALL SetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId, const void* bytes, uint32_t byteCount, uint16_t language);
QELDBLIB_API bool QEL_CALL DeleteDocTemplate(__QEL_ERROR_INFO* status, int32_t transaction, int32_t templateId);
// Takes the address of the transaction number, as RollbackTransaction does, so the library can
// change the caller's variable; don't keep using an earlier copy.
QELDBLIB_API bool QEL_CALL CommitTransaction(__QEL_ERROR_INFO* status, int32_t* transaction);
QELDBLIB_API bool QEL_CALL RollbackTransaction(__QEL_ERROR_INFO* status, int32_t* transaction);
QELDBLIB_API bool QEL_CALL UpdateQELComponentInfo(__QEL_ERROR_INFO* status, int32_t transaction, const char* messageFilePath);
QELDBLIB_API bool QEL_CALL GetPOSID(__QEL_ERROR_INFO* status, int32_t transaction, int32_t* posId);
QELDBLIB_API bool QEL_CALL GetUserInfo(__QEL_ERROR_INFO* status, int32_t transaction, int32_t userId, __QEL_USER_INFO* record, uint16_t language);
QELDBLIB_API bool QEL_CALL GetClientInfoEx(__QEL_ERROR_INFO* status, int32_t transaction, int32_t clientId, __QEL_CLIENT_INFO* record, uint16_t language);
QELDBLIB_API bool QEL_CALL GetPolicyScriptInfo(__QEL_ERROR_INFO* status, int32_t transaction, int32_t policyId, __QEL_POLICY_SCRIPT_INFO* record, uint16_t language);
QELDBLIB_API bool QEL_CALL GetRegisteredComponentInfo(__QEL_ERROR_INFO* status, int32_t transaction, int32_t componentKey, __QEL_COMPONENT_INFO* record, uint16_t language);
QELDBLIB_API bool QEL_CALL GetFiscalInfo(__QEL_ERROR_INFO* status, uint32_t context, __QEL_FISCAL_INFO* record, uint16_t language);
QELDBLIB_API bool QEL_CALL GetQELValutaInfo(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, __QEL_VALUTA_INFO* record, uint16_t language);

// ---- QELXLIB ----
QELXLIB_API bool QEL_CALL LoadMessageTextEx(const char* messageFile, int32_t number, char* buffer, uint32_t bufferSize, const char* defaultText, uint16_t language, uint16_t moduleLanguage);
// No size is passed for info, so it must point to a complete ErrorInfoRequest; a shorter buffer
// has to be rejected before this call.
QELXLIB_API bool QEL_CALL LoadErrorInfoTextEx(const char* messageFile, const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint16_t moduleLanguage);
QELXLIB_API bool QEL_CALL QELStrIns(char* buffer, const char* parameters, uint32_t bufferSize);
QELXLIB_API double QEL_CALL QELRoundMoney(double amount, int32_t mode);
// The component's message file, kMessageFileName, lies in this directory, so a path buffer needs
// room for both parts.
QELXLIB_API bool QEL_CALL GetQELInfDir(char* buffer, uint32_t bufferSize);
QELXLIB_API bool QEL_CALL GetGUIInfFile(char* buffer, uint32_t bufferSize);
QELXLIB_API bool QEL_CALL IniSectionExistsEx(const char* settingsFile, const char* section);
// The value itself is returned, so a missing key can't be told from one that equals defaultValue.
QELXLIB_API int32_t QEL_CALL LoadIntAttrEx(const char* settingsFile, const char* section, const char* key, int32_t defaultValue);
QELXLIB_API bool QEL_CALL LoadFontAttrEx(const char* settingsFile, const char* section, const char* key, __QEL_FONT* font);
// The fonts with a second colour (title, key and detail buttons).
QELXLIB_API bool QEL_CALL LoadFontAttr2DefEx(const char* settingsFile, const char* section, const char* key, const char* defaultFont, __QEL_FONT2* font);
// The colour is passed by value, so only the returned one carries the result.
QELXLIB_API uint32_t QEL_CALL ValidateColor(uint32_t color);
QELXLIB_API int32_t QEL_CALL GetShellWidth();
QELXLIB_API int32_t QEL_CALL GetBitsPerPixel();
QELXLIB_API bool QEL_CALL GetTouchScreenMode();
QELXLIB_API int32_t QEL_CALL GetQELLangCharset(uint16_t language);
QELXLIB_API bool QEL_CALL GetFileInfo(const char* path, __QEL_FILE_VERSION* version, uint16_t language);
QELXLIB_API bool QEL_CALL QELStringToRichEdit(void* richEdit, const char* markedUpText, uint16_t language, __QEL_FONT* font);
// Neither this nor OnHideModal returns a result, and the untyped form pointer gets no check from
// the compiler.
QELXLIB_API void QEL_CALL OnShowModal(void* form);
QELXLIB_API void QEL_CALL OnHideModal(void* form);

}  // extern "C"
