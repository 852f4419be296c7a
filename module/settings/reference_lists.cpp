/*
 * Fills lists of the host's tenders, taxes and tax schemas. Fill has the host enumerate the keys
 * through a callback; OnKey hands each key to the list's FetchOne, which gets the full record and
 * appends it, and the finished list is sorted by the key order that Find uses. Exceptions must not
 * cross the host's callback, so OnKey parks them in pending_ and Fill rethrows them once the
 * enumeration has returned.
 */
#include "settings/reference_lists.h"

#include <cstdio>
#include <cstring>

#include "framework/errors.h"
#include "framework/host_libs.h"

namespace qel {

namespace {

// Judges a per-record call made with a block of its own.
void JudgeFetch(bool returned, const __QEL_ERROR_INFO& own) {
  // On a false return the block is not consulted. Otherwise Result must be positive, and a failure
  // without a code is thrown as kFailed.
  if (!returned) throw ErrorCode{err::kFailed};
  if (own.Result <= 0) throw ErrorCode{own.ErrorCode ? own.ErrorCode : err::kFailed};
}

// Per-record calls get a block of their own, so their results do not mix with the block of the
// enumeration running around them.
__QEL_ERROR_INFO FreshBlock() {
  __QEL_ERROR_INFO block{};
  ResetBlock(block, -1, 0);
  return block;
}

}  // namespace

template <typename Record, uint32_t (*KeyOf)(const Record*)>
bool QEL_CALL CEnumerator<Record, KeyOf>::OnKey(void* self, const void* key, uint32_t keySize) {
  auto* list = static_cast<CEnumerator*>(self);
  // After one failure further keys are refused, so the first failure is the one Fill reports, even
  // if the host goes on calling.
  if (list->pending_) return false;
  try {
    if (keySize != 4 || !key) throw ErrorCode{err::kTooSmall};
    int32_t k;
    // Copied bytewise because an untyped pointer need not be aligned for int32_t.
    std::memcpy(&k, key, sizeof k);
    list->FetchOne(k);
    return true;
  } catch (...) {
    list->pending_ = std::current_exception();
    return false;
  }
}

template <typename Record, uint32_t (*KeyOf)(const Record*)>
int CEnumerator<Record, KeyOf>::CompareRecords(const Record* a, const Record* b) {
  // Keys are ordered as unsigned numbers, so -1 sorts last as 0xFFFFFFFF; Find casts its key to
  // match. Comparing rather than subtracting matters: 3 minus 0xFFFFFFFF wraps to 4 and would
  // claim the wrong order.
  uint32_t x = KeyOf(a), y = KeyOf(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

template <typename Record, uint32_t (*KeyOf)(const Record*)>
int CEnumerator<Record, KeyOf>::CompareKey(const Record* item, uint32_t key) {
  uint32_t x = KeyOf(item);
  return x < key ? -1 : x > key ? 1 : 0;
}

template <typename Record, uint32_t (*KeyOf)(const Record*)>
void CEnumerator<Record, KeyOf>::Fill(__QEL_ERROR_INFO& block, uint16_t language) {
  Language = language;
  // The old items go before the host is asked. A Fill that throws does not bring them back and can
  // leave the records fetched so far, unsorted.
  Items.Clear();
  pending_ = nullptr;
  bool returned = Enumerate(block, &OnKey, this);
  if (pending_) {
    // A failure of our own fetch takes precedence over whatever the host wrote to the block, and
    // pending_ is emptied before the rethrow.
    std::exception_ptr failure = pending_;
    pending_ = nullptr;
    std::rethrow_exception(failure);
  }
  // Having nothing to list counts as success with an empty list, but a false return is still
  // treated as a refusal below.
  if (block.ErrorCode == kHostNothingToList) SetSuccess(block, block.ObjectID);
  if (!returned) {
    SetRefusal(block);
    throw ErrorCode{err::kFailed};
  }
  if (block.Result <= 0) {
    if (block.ErrorCode == 0) SetFailure(block, err::kFailed, kClassModule, "");
    throw ErrorCode{block.ErrorCode};
  }
  Items.Sort(&CompareRecords);
}

template <typename Record, uint32_t (*KeyOf)(const Record*)>
Record* CEnumerator<Record, KeyOf>::Find(int32_t key) {
  return Items.Find(static_cast<uint32_t>(key), &CompareKey, &CompareRecords);
}

// The template bodies are in this source file, so other sources can link only against the
// instantiations made here.
template class CEnumerator<__QEL_TENDER_INFO, TenderKey>;
template class CEnumerator<__QEL_TAX_INFO, TaxKey>;
template class CEnumerator<CTaxSchemaRecord, TaxSchemaKey>;

// ---- tenders ----

bool CTenders::Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) {
  return HostLibs().EnumTenders(&block, Context, callback, data);
}

void CTenders::FetchOne(int32_t key) {
  auto record = std::make_unique<__QEL_TENDER_INFO>();
  std::memset(record.get(), 0, sizeof *record);
  // Preset before the call, so a field the host leaves untouched keeps these values instead of
  // zero.
  record->HostValue1 = -1;
  record->TenderID = -1;
  record->HostValue2 = -1;
  record->Rate = 1.0;
  record->Flag = 1;
  record->HostValue3 = record->HostValue4 = record->HostValue5 = -1;
  __QEL_ERROR_INFO own = FreshBlock();
  JudgeFetch(HostLibs().GetTenderInfo(&own, Context, key, record.get(), Language), own);
  // Ownership is given up only after the fetch was judged good; a throw before this point frees
  // the record.
  Append(record.release());
}

// ---- taxes ----

bool CTaxes::Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) {
  return HostLibs().EnumTaxes(&block, Context, callback, data);
}

namespace {
std::unique_ptr<__QEL_TAX_INFO> FetchTax(uint32_t context, int32_t key, uint16_t language) {
  auto record = std::make_unique<__QEL_TAX_INFO>();
  std::memset(record.get(), 0, sizeof *record);
  __QEL_ERROR_INFO own = FreshBlock();
  JudgeFetch(HostLibs().GetTaxInfo(&own, context, key, record.get(), language), own);
  return record;
}
}  // namespace

void CTaxes::FetchOne(int32_t key) { Append(FetchTax(Context, key, Language).release()); }

// ---- tax schemas ----

CTaxSchemaRecord::CTaxSchemaRecord() {
  // A record that never receives groups then has a zero count and a null pointer, which FreeGroups
  // in the destructor handles.
  std::memset(static_cast<__QEL_TAX_SCHEMA_EX*>(this), 0, sizeof(__QEL_TAX_SCHEMA_EX));
}

CTaxSchemaRecord::~CTaxSchemaRecord() { FreeGroups(); }

// GroupCount must match the allocated array. Both members are reset so that a second call finds
// nothing to free.
void CTaxSchemaRecord::FreeGroups() {
  for (uint32_t i = 0; i < Schema.GroupCount; ++i) delete[] Schema.Groups[i].TaxIDs;
  delete[] Schema.Groups;
  Schema.Groups = nullptr;
  Schema.GroupCount = 0;
}

void CTaxSchemaRecord::SetGroups(const std::vector<std::vector<int32_t>>& groups) {
  auto* copy = new __QEL_TAX_GROUP[groups.size()]();
  for (size_t i = 0; i < groups.size(); ++i) {
    copy[i].TaxCount = static_cast<uint32_t>(groups[i].size());
    // At least one element is allocated, so an empty group still has a non-null TaxIDs.
    copy[i].TaxIDs = new int32_t[groups[i].size() ? groups[i].size() : 1];
    std::memcpy(copy[i].TaxIDs, groups[i].data(), groups[i].size() * sizeof(int32_t));
  }
  FreeGroups();
  Schema.Groups = copy;
  Schema.GroupCount = static_cast<uint32_t>(groups.size());
}

bool CTaxSchemas::Enumerate(__QEL_ERROR_INFO& block, QEL_ENUM_CALLBACK callback, void* data) {
  return HostLibs().EnumTaxSchemas(&block, Context, callback, data);
}

namespace {

struct PairCollector {
  std::vector<std::vector<int32_t>> groups;
  bool failed = false;
  uint32_t error = 0;
};

bool QEL_CALL OnPair(void* data, const void* pair, uint32_t size) {
  auto* c = static_cast<PairCollector*>(data);
  if (c->failed) return false;
  if (size != sizeof(QEL_TAX_SCHEMA_PAIR) || !pair) {
    c->failed = true;
    c->error = err::kTooSmall;
    return false;
  }
  QEL_TAX_SCHEMA_PAIR p;
  std::memcpy(&p, pair, sizeof p);
  const auto count = static_cast<int32_t>(c->groups.size());
  // Groups are numbered from 1 and must arrive in order: the next number opens a group, the
  // current one extends it. Pairs (1,10), (1,11), (2,20) give {10,11} and {20}; a following group
  // number of 1 or 4 fails.
  if (p.GroupNumber == count + 1) {
    c->groups.push_back({p.TaxID});
  } else if (count > 0 && p.GroupNumber == count) {
    c->groups.back().push_back(p.TaxID);
  } else {
    c->failed = true;
    c->error = err::kNullData;
    return false;
  }
  return true;
}

}  // namespace

// Lists the groups as "[1] name: 20.000000%; ", where a stored Rate of 2000 shows as 20. Each tax
// is fetched from the host again, and a failed fetch throws, which fails the whole schema. The
// result is cut to 128 bytes.
std::string MadeUpSchemaName(const std::vector<std::vector<int32_t>>& groups, uint32_t context, uint16_t language) {
  std::string name;
  char part[256];
  for (size_t i = 0; i < groups.size(); ++i) {
    std::snprintf(part, sizeof part, "[%d] ", static_cast<int>(i + 1));
    name += part;
    for (int32_t taxId : groups[i]) {
      auto tax = FetchTax(context, taxId, language);
      std::snprintf(part, sizeof part, "%s: %f%%; ", tax->Info.Name, tax->Tax.Rate * 0.01);
      name += part;
    }
  }
  return name.substr(0, 128);
}

void CTaxSchemas::FetchOne(int32_t key) {
  auto record = std::make_unique<CTaxSchemaRecord>();
  record->Schema.SchemaID = key;
  __QEL_ERROR_INFO own = FreshBlock();
  if (!HostLibs().GetTaxSchemaInfo(&own, Context, key, record.get(), Language)) throw ErrorCode{err::kFailed};
  // Set again because the host was given the whole record to fill, and the list is sorted by key.
  record->Schema.SchemaID = key;
  PairCollector pairs;
  own = FreshBlock();
  bool returned = HostLibs().GetTaxSchema(&own, Context, key, &OnPair, &pairs);
  // Checked before the call's own result: a false from OnPair may make the call fail too, and the
  // collector knows the actual reason.
  if (pairs.failed) throw ErrorCode{pairs.error};
  JudgeFetch(returned, own);
  record->SetGroups(pairs.groups);
  if (record->Info.Name[0] == 0) SetFixedText(record->Info.Name, MadeUpSchemaName(pairs.groups, Context, Language));
  Append(record.release());
}

}  // namespace qel
