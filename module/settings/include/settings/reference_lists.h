#pragma once
// The host's reference lists (tenders, taxes, tax schemas), read record by
// record from the host's data library into sorted in-memory lists.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "framework/list.h"
#include "qel/host_records.h"
#include "qel/host_libraries.h"
#include "qel/reference_records.h"

namespace qel {

// A list of one kind of host record. Fill asks the host to enumerate the keys
// and fetches each record; Find halves the list sorted by key.
template <typename Record, uint32_t (*KeyOf)(const Record*)>
class CEnumerator {
 public:
  CEnumerator() = default;
  virtual ~CEnumerator() = default;
  CEnumerator(const CEnumerator&) = delete;
  CEnumerator& operator=(const CEnumerator&) = delete;

  // Fetches one record by key and appends it (slot 0).
  virtual void FetchOne(int32_t key) = 0;

  // Refills the list; host failures are written into block and raised.
  void Fill(__QEL_ERROR_INFO& block, uint16_t language);
  Record* Find(int32_t key);
  void Clear() { Items.Clear(); }
  size_t Count() const { return Items.Count(); }
  Record* At(size_t i) const { return Items.At(i); }

  uint16_t Language = 0;
  uint32_t Context = 1;
  CQELList<Record> Items;

 protected:
  // The enumeration call of this kind of record.
  virtual bool Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) = 0;
  void Append(Record* record) { Items.Add(record); }

 private:
  static bool QEL_CALL OnKey(void* self, const void* key, uint32_t keySize);
  static int CompareRecords(const Record* a, const Record* b);
  static int CompareKey(const Record* item, uint32_t key);
  // A failure inside the host's enumeration is carried out of it, not thrown
  // through the host's frames.
  std::exception_ptr pending_;
};

inline uint32_t TenderKey(const __QEL_TENDER_INFO* r) { return static_cast<uint32_t>(r->TenderID); }
inline uint32_t TaxKey(const __QEL_TAX_INFO* r) { return static_cast<uint32_t>(r->Tax.TaxID); }
class CTenders final : public CEnumerator<__QEL_TENDER_INFO, TenderKey> {
 public:
  void FetchOne(int32_t key) override;
 protected:
  bool Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) override;
};

class CTaxes final : public CEnumerator<__QEL_TAX_INFO, TaxKey> {
 public:
  void FetchOne(int32_t key) override;
 protected:
  bool Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) override;
};

// Tax schema records own their group arrays.
struct CTaxSchemaRecord : __QEL_TAX_SCHEMA_EX {
  CTaxSchemaRecord();
  ~CTaxSchemaRecord();
  CTaxSchemaRecord(const CTaxSchemaRecord&) = delete;
  CTaxSchemaRecord& operator=(const CTaxSchemaRecord&) = delete;
  void SetGroups(const std::vector<std::vector<int32_t>>& groups);
 private:
  void FreeGroups();
};

inline uint32_t TaxSchemaKey(const CTaxSchemaRecord* r) { return static_cast<uint32_t>(r->Schema.SchemaID); }

class CTaxSchemas final : public CEnumerator<CTaxSchemaRecord, TaxSchemaKey> {
 public:
  void FetchOne(int32_t key) override;
 protected:
  bool Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) override;
};

// Made-up name of a schema without one: "[1] VAT: 18.000000%; " per group and tax.
std::string MadeUpSchemaName(const std::vector<std::vector<int32_t>>& groups, uint32_t context, uint16_t language);

}  // namespace qel
