/*
 * Stands in for the host library by installing a table of static functions for as long as a
 * HostData object lives. A test fills the public rows and scripted answers, runs the code under
 * test, then reads back the recorded keys, contexts, languages and user IDs. The static functions
 * reach the test's data through one shared pointer, so a single object may be alive at a time.
 */
#pragma once
// The host's data library in memory: tenders, taxes, tax schemas, the POS
// number and users, answered through the injectable host library table.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/errors.h"
#include "framework/host_libs.h"
#include "qel/reference_records.h"

namespace qel::test {

struct HostData {
  struct Tax {
    // The rate is in hundredths of a percent, as the schema name tests show: 1800 is 18%.
    int32_t id;
    std::string name;
    double rate;
  };
  struct Tender {
    int32_t id;
    std::string name;
  };
  struct Schema {
    int32_t id;
    std::string name;
    std::vector<QEL_TAX_SCHEMA_PAIR> pairs;  // {tax ID, group number} in the host's order
  };
  // How an enumeration answers: returned false, or this result and code.
  struct EnumAnswer {
    // The defaults describe success. A result of 0 or less, or a false return, hands out no rows.
    bool returned = true;
    int32_t result = 1;
    uint32_t code = 0;
    std::string text;
    uint16_t textTag = 0;
  };

  // Listed in this order (the host does not sort).
  std::vector<Tender> tenders;
  std::vector<Tax> taxes;
  std::vector<Schema> schemas;
  // Shared by the three enumerations of tenders, taxes and schemas.
  EnumAnswer enumAnswer;
  // A per-record fetch of this key fails: returns false, or answers Result 0
  // with failCode.
  int32_t failKey = -12345;
  // True makes the failing fetch return false; with false the call returns true and the failure
  // lies in Result 0 and failCode.
  bool failReturns = true;
  uint32_t failCode = 0;

  int32_t posId = 17;
  bool posAnswers = true, userAnswers = true;

  // What the module asked.
  int enumTaxesCalls = 0;
  // Filled in the order of the calls, by the tender, tax and schema information fetches but not by
  // GetTaxSchema.
  std::vector<int32_t> fetchedKeys;
  std::vector<uint32_t> contexts;
  std::vector<uint16_t> languages;
  std::vector<int32_t> userIds;

  // The table's functions have no argument for an object, so they find the data here. A second
  // live object would take over the pointer, and whichever ended first would clear it for both.
  static inline HostData* current = nullptr;

  // The pointer is set before the table is installed, because the table's functions use it without
  // a check.
  HostData() {
    current = this;
    SetHostLibraries(&Table());
  }
  // Reverse order: the table is taken out while the pointer still holds.
  ~HostData() {
    SetHostLibraries(nullptr);
    current = nullptr;
  }
  // A copy would not be the object that current points to, yet its destructor would uninstall the
  // table.
  HostData(const HostData&) = delete;
  HostData& operator=(const HostData&) = delete;

 private:
  // The status is filled in even when the call is to return false, so a test can see whether the
  // text of a failed call is passed on.
  static bool Answer(__QEL_ERROR_INFO* status, const EnumAnswer& a) {
    status->Result = a.result;
    status->ErrorCode = a.code;
    status->TextTag = a.textTag;
    SetLongText(status->Text, a.text);
    return a.returned;
  }

  template <typename Rows>
  static bool Enumerate(__QEL_ERROR_INFO* status, uint32_t context, QEL_ENUM_CALLBACK callback, void* data,
                        const Rows& rows) {
    HostData& h = *current;
    h.contexts.push_back(context);
    const bool returned = Answer(status, h.enumAnswer);
    // A failed call, or one without a positive result, ends before the callback is used.
    if (!returned || h.enumAnswer.result <= 0) return returned;
    for (const auto& row : rows) {
      // The callback gets the address and size of a local copy, valid during the call. When it
      // returns false the listing stops, but the enumeration still returns true.
      int32_t key = row.id;
      if (!callback(data, &key, sizeof key)) break;
    }
    return true;
  }

  // Records the fetch; false when the scripted per-record failure applies.
  static bool Fetch(__QEL_ERROR_INFO* status, uint32_t context, int32_t key, uint16_t language, bool& returned) {
    // Recorded before the failure check, so a failing key is in fetchedKeys as well.
    HostData& h = *current;
    h.fetchedKeys.push_back(key);
    h.contexts.push_back(context);
    h.languages.push_back(language);
    if (key != h.failKey) {
      status->Result = 1;
      return true;
    }
    // Set on the failure path alone, hence the callers start it at true. With failReturns false,
    // failKey 2 gives a call that returns true with Result 0 and failCode.
    returned = !h.failReturns;
    status->Result = 0;
    status->ErrorCode = h.failCode;
    return false;
  }

  static bool QEL_CALL EnumTenders(__QEL_ERROR_INFO* s, uint32_t c, QEL_ENUM_CALLBACK cb, void* d) {
    return Enumerate(s, c, cb, d, current->tenders);
  }
  static bool QEL_CALL EnumTaxes(__QEL_ERROR_INFO* s, uint32_t c, QEL_ENUM_CALLBACK cb, void* d) {
    ++current->enumTaxesCalls;
    return Enumerate(s, c, cb, d, current->taxes);
  }
  static bool QEL_CALL EnumTaxSchemas(__QEL_ERROR_INFO* s, uint32_t c, QEL_ENUM_CALLBACK cb, void* d) {
    return Enumerate(s, c, cb, d, current->schemas);
  }

  static bool QEL_CALL GetTenderInfo(__QEL_ERROR_INFO* s, uint32_t c, int32_t key, __QEL_TENDER_INFO* r,
                                     uint16_t language) {
    bool returned = true;
    if (!Fetch(s, c, key, language, returned)) return returned;
    // A key that is not listed still counts as success and leaves the record as the caller
    // prepared it.
    for (const Tender& t : current->tenders)
      if (t.id == key) {
        r->TenderID = key;
        SetFixedText(r->Info.Name, t.name);
      }
    return true;
  }
  static bool QEL_CALL GetTaxInfo(__QEL_ERROR_INFO* s, uint32_t c, int32_t key, __QEL_TAX_INFO* r,
                                  uint16_t language) {
    bool returned = true;
    if (!Fetch(s, c, key, language, returned)) return returned;
    for (const Tax& t : current->taxes)
      if (t.id == key) {
        r->Tax.TaxID = key;
        r->Tax.Rate = t.rate;
        SetFixedText(r->Info.Name, t.name);
      }
    return true;
  }
  static bool QEL_CALL GetTaxSchemaInfo(__QEL_ERROR_INFO* s, uint32_t c, int32_t key, __QEL_TAX_SCHEMA_EX* r,
                                        uint16_t language) {
    bool returned = true;
    if (!Fetch(s, c, key, language, returned)) return returned;
    // Gives the name alone; the groups come through GetTaxSchema.
    for (const Schema& schema : current->schemas)
      if (schema.id == key) SetFixedText(r->Info.Name, schema.name);
    return true;
  }
  // Passes the pairs on in their listed order, each as a copy. It records nothing, and failKey has
  // no effect on it.
  static bool QEL_CALL GetTaxSchema(__QEL_ERROR_INFO* s, uint32_t, int32_t key, QEL_ENUM_CALLBACK cb, void* d) {
    s->Result = 1;
    for (const Schema& schema : current->schemas)
      if (schema.id == key)
        for (QEL_TAX_SCHEMA_PAIR pair : schema.pairs)
          if (!cb(d, &pair, sizeof pair)) return true;
    return true;
  }
  static bool QEL_CALL GetPOSID(__QEL_ERROR_INFO* s, int32_t, int32_t* posId) {
    // Without an answer neither the number nor the status is touched.
    if (!current->posAnswers) return false;
    *posId = current->posId;
    s->Result = 1;
    return true;
  }
  static bool QEL_CALL GetUserInfo(__QEL_ERROR_INFO* s, int32_t, int32_t userId, __QEL_USER_INFO* r, uint16_t) {
    // Noted before the answer is decided, so a refused request is seen too.
    current->userIds.push_back(userId);
    if (!current->userAnswers) return false;
    r->UserID = userId;
    s->Result = 1;
    return true;
  }

  // Built once and kept for the life of the process, so the installed address stays valid. The
  // functions look up the current object at each call, which lets one table serve the objects one
  // after another. It starts from NoHostLibraries(), and the entries not set here keep what that
  // gives.
  static const HostLibraries& Table() {
    static const HostLibraries table = [] {
      HostLibraries l = NoHostLibraries();
      l.EnumTenders = EnumTenders;
      l.EnumTaxes = EnumTaxes;
      l.EnumTaxSchemas = EnumTaxSchemas;
      l.GetTenderInfo = GetTenderInfo;
      l.GetTaxInfo = GetTaxInfo;
      l.GetTaxSchemaInfo = GetTaxSchemaInfo;
      l.GetTaxSchema = GetTaxSchema;
      l.GetPOSID = GetPOSID;
      l.GetUserInfo = GetUserInfo;
      return l;
    }();
    return table;
  }
};

}  // namespace qel::test
