#include "templates/template_storage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "framework/component.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "qel/guid.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/reference_records.h"

namespace qel {

namespace {

constexpr int32_t kNoTransaction = -1;
constexpr int32_t kHostContext = 1;  // the constant the host library expects

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void CopyStatus(__QEL_ERROR_INFO& to, const __QEL_ERROR_INFO& from) {
  to.Result = from.Result;
  to.ErrorCode = from.ErrorCode;
  to.ErrorClass = from.ErrorClass;
  to.TextTag = from.TextTag;
  std::memcpy(to.Text, from.Text, sizeof to.Text);
}

// A call refused by the host: Result -2, the code, class 4; the host's text stays.
[[noreturn]] void Refused(__QEL_ERROR_INFO& status, uint32_t code) {
  status.Result = -2;
  status.ErrorCode = code;
  status.ErrorClass = kClassBoundary;
  throw ErrorCode{code};
}

// Reads of the list (enumeration, info): success needs a status above 0.
void JudgeRead(__QEL_ERROR_INFO& status, bool returned) {
  if (!returned) Refused(status, err::kFailed);
  if (status.Result <= 0) {
    if (status.ErrorCode == 0) {
      SetFailure(status, err::kFailed, kClassModule, "");
      throw ErrorCode{err::kFailed};
    }
    throw ErrorCode{status.ErrorCode};
  }
}

// Changes (transactions, add, update, dump, delete): a call failed when it
// returned false or left a status below -1.
void JudgeChange(__QEL_ERROR_INFO& status, bool returned, uint32_t code) {
  if (!returned) Refused(status, code);
  if (status.Result < -1) {
    if (status.ErrorCode == 0) {
      SetFailure(status, code, kClassModule, "");
      throw ErrorCode{code};
    }
    throw ErrorCode{status.ErrorCode};
  }
}

// Service request 5: the host's key for this component. Only whether the
// host took the request is judged; the key is what it filled in.
bool ComponentKey(ComponentServices& services, int32_t* key, InitRequest& request) {
  QEL_GUID_LOOKUP lookup{kComponentGuid, -1};
  const bool answered = services.PostServiceRequest(kServiceComponentKey, &lookup, sizeof lookup, request);
  *key = lookup.Id;
  return answered;
}

// A stored template's text in a language, read without a transaction. A
// false return raises 1 and leaves the status as the host filled it.
std::string ReadDump(__QEL_ERROR_INFO& status, int32_t templateId, uint16_t language) {
  uint32_t size = 0;
  if (!HostLibs().GetDocTemplateSize(&status, kNoTransaction, templateId, &size, language))
    throw ErrorCode{err::kFailed};
  if (size > kMaxTemplateSize)
    throw Exception(platform::Format(
        "The stored document template %d is %u bytes, more than the %u bytes a template "
        "may have.",
        static_cast<int>(templateId), static_cast<unsigned>(size), static_cast<unsigned>(kMaxTemplateSize)));
  std::string dump(size, '\0');
  if (!HostLibs().GetDocTemplateDump(&status, kNoTransaction, templateId, dump.data(), size, language))
    throw ErrorCode{err::kFailed};
  return dump;
}

// The records of the component's templates, in host order.
class CMyDocTemplates {
 public:
  CMyDocTemplates(int32_t objectId, uint16_t language) : objectId_(objectId), language_(language) {}

  void Fill(__QEL_ERROR_INFO& status, int32_t componentKey) {
    const bool returned = HostLibs().EnumMyDocTemplates(&status, kHostContext, &OnTemplate, this, componentKey);
    if (pending_) std::rethrow_exception(pending_);
    if (status.ErrorCode == kHostNothingToList) {
      Records.clear();
      SetSuccess(status, objectId_);
      return;
    }
    JudgeRead(status, returned);
  }

  std::vector<__QEL_DOC_TEMPLATE_INFO> Records;

 private:
  // Called by the host for each template ID; nothing may be thrown through
  // the host's frames, so a failure is carried out and raised after.
  static bool QEL_CALL OnTemplate(void* self, const void* item, uint32_t itemSize) {
    auto* list = static_cast<CMyDocTemplates*>(self);
    if (list->pending_) return false;
    try {
      list->FetchOne(item, itemSize);
      return true;
    } catch (...) {
      list->pending_ = std::current_exception();
      return false;
    }
  }

  void FetchOne(const void* item, uint32_t itemSize) {
    __QEL_ERROR_INFO own{};
    ResetBlock(own, objectId_, 0);
    if (!item || itemSize != sizeof(int32_t)) {
      SetFailure(own, err::kTooSmall, kClassModule, "");
      failure = own;
      failed = true;
      throw ErrorCode{err::kTooSmall};
    }
    int32_t templateId;
    std::memcpy(&templateId, item, sizeof templateId);
    __QEL_DOC_TEMPLATE_INFO record;
    std::memset(&record, 0, sizeof record);
    record.TemplateId = -1;
    record.OwnerKey = -1;
    try {
      JudgeRead(own, HostLibs().GetDocTemplateInfo(&own, kHostContext, templateId, &record, language_));
    } catch (const ErrorCode&) {
      failure = own;
      failed = true;
      throw;
    }
    Records.push_back(record);
  }

  int32_t objectId_;
  uint16_t language_;
  std::exception_ptr pending_;

 public:
  // The status of a failed info call, which becomes the fetch's.
  bool failed = false;
  __QEL_ERROR_INFO failure{};
};

// One host transaction; rolled back unless committed, whatever way the
// operation is left.
class Transaction {
 public:
  Transaction(__QEL_ERROR_INFO& status, uint32_t code) : status_(status), code_(code) {}
  ~Transaction() {
    if (committed_ || handle_ == kNoTransaction) return;
    __QEL_ERROR_INFO own{};
    ResetBlock(own, status_.ObjectID, 0);
    HostLibs().RollbackTransaction(&own, &handle_);
    handle_ = 0;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Start() { JudgeChange(status_, HostLibs().StartTransaction(&status_, &handle_), code_); }
  void Commit() {
    JudgeChange(status_, HostLibs().CommitTransaction(&status_, &handle_), code_);
    committed_ = true;
    handle_ = 0;
  }
  int32_t Handle() const { return handle_; }

 private:
  __QEL_ERROR_INFO& status_;
  uint32_t code_;
  int32_t handle_ = kNoTransaction;
  bool committed_ = false;
};

__QEL_DOC_TEMPLATE_INFO MakeRecord(const CDocTemplate& parsed, int32_t templateId, int32_t componentKey) {
  __QEL_DOC_TEMPLATE_INFO record;
  std::memset(&record, 0, sizeof record);
  record.NameLangId = static_cast<int16_t>(parsed.LangId);
  record.DescriptionLangId = static_cast<int16_t>(parsed.LangId);
  SetFixedText(record.TemplateName, parsed.Description);
  SetFixedText(record.TemplateDescription, parsed.Description2);
  record.TemplateId = templateId;
  record.TypeSet = parsed.TypeSet;
  record.OwnerKey = componentKey;
  return record;
}

}  // namespace

// ---- reading ----

CDocTemplatePtr CTemplateStorage::Loaded(int32_t templateId) const {
  std::lock_guard<std::mutex> lock(listLock_);
  for (const CDocTemplatePtr& t : docTemplates_)
    if (t->TemplateId == templateId) return t;
  return nullptr;
}

CDocTemplates CTemplateStorage::Templates() const {
  std::lock_guard<std::mutex> lock(listLock_);
  return docTemplates_;
}

std::vector<TemplateListEntry> CTemplateStorage::List() const {
  std::vector<TemplateListEntry> entries;
  for (const CDocTemplatePtr& t : Templates())
    entries.push_back({t->TemplateId, t->Description, t->Description2, t->TypeSet});
  return entries;
}

bool CTemplateStorage::Fetch(bool hostTexts, __QEL_ERROR_INFO* failure) {
  const uint16_t language = services_.WorkstationLanguage(0);
  int32_t componentKey = -1;
  InitRequest keyRequest{};
  if (!ComponentKey(services_, &componentKey, keyRequest)) return false;

  __QEL_ERROR_INFO status{};
  ResetBlock(status, services_.Id(), 0);
  CMyDocTemplates records(services_.Id(), language);
  CDocTemplates loaded;
  // What was loaded before a failure is the list after it. Readers see the
  // old list or the new one, never one being filled.
  auto publish = [&] {
    std::lock_guard<std::mutex> lock(listLock_);
    docTemplates_.swap(loaded);
  };
  try {
    try {
      records.Fill(status, componentKey);
    } catch (const ErrorCode&) {
      if (records.failed) status = records.failure;
      throw;
    }
    try {
      for (const __QEL_DOC_TEMPLATE_INFO& record : records.Records) {
        ResetBlock(status, services_.Id(), 0);
        const std::string dump = ReadDump(status, record.TemplateId, language);
        auto t = std::make_shared<CDocTemplate>(record.TemplateId, record.TypeSet);
        t->LoadFromText(dump);
        if (hostTexts) {
          t->Description = FieldText(record.TemplateName, sizeof record.TemplateName);
          t->Description2 = FieldText(record.TemplateDescription, sizeof record.TemplateDescription);
          t->TypeSet = record.TypeSet;
        }
        loaded.push_back(std::move(t));
      }
    } catch (...) {
      publish();
      throw;
    }
    publish();
  } catch (const ErrorCode& e) {
    if (failure) {
      CopyStatus(*failure, status);
      failure->Result = -2;
      failure->ErrorCode = e.code;
      if (failure->ErrorClass == 0) failure->ErrorClass = kClassModule;
    }
    throw;
  }
  return true;
}

bool CTemplateStorage::RefreshTemplates(__QEL_ERROR_INFO* failure) {
  std::lock_guard<std::mutex> sequence(hostSequence_);
  return Fetch(true, failure);
}

CDocTemplatePtr CTemplateStorage::FindTemplate(int32_t templateId, __QEL_ERROR_INFO* failure) {
  if (CDocTemplatePtr loaded = Loaded(templateId)) return loaded;
  std::lock_guard<std::mutex> sequence(hostSequence_);
  // Another thread may have loaded the list while this one waited.
  if (CDocTemplatePtr loaded = Loaded(templateId)) return loaded;
  if (!Fetch(false, failure)) return nullptr;
  return Loaded(templateId);
}

bool CTemplateStorage::Refresh() {
  try {
    return RefreshTemplates();
  } catch (...) {
    return false;
  }
}

// ---- changes ----

template <typename Body>
bool CTemplateStorage::Reported(const FiscalError& operation, Body&& body) {
  __QEL_ERROR_INFO status{};
  ResetBlock(status, services_.Id(), 0);
  try {
    body(status);
    return true;
  } catch (const ErrorCode&) {
    services_.MessageBoxById(&status, 0, kSourceOperation, operation.message, operation.text, 0, kBoxStyle);
    return false;
  } catch (const Exception& e) {
    SetFailure(status, operation.code, kClassModule, e.what());
  } catch (...) {
    SetFailure(status, operation.code, kClassModule, "");
  }
  services_.ErrorBox(&status, 0, kSourceOperation, 0, kBoxStyle, "", 0);
  return false;
}

bool CTemplateStorage::Store(Change change, CDocTemplate parsed, const std::string& bytes) {
  const FiscalError& operation = change == Change::Add ? fiscal_err::kTemplateAdd : fiscal_err::kTemplateUpdate;
  return Reported(operation, [&](__QEL_ERROR_INFO& status) {
    if (bytes.size() > kMaxTemplateSize)
      throw Exception(platform::Format("The template file is %u bytes, more than the %u bytes a template may have.",
                                       static_cast<unsigned>(bytes.size()), static_cast<unsigned>(kMaxTemplateSize)));
    std::lock_guard<std::mutex> sequence(hostSequence_);
    Transaction transaction(status, operation.code);
    transaction.Start();
    int32_t componentKey = -1;
    InitRequest keyRequest{};
    if (!ComponentKey(services_, &componentKey, keyRequest)) {
      // Not stored: said so, as for any host call that was refused.
      std::memcpy(status.Text, keyRequest.Error.Text, sizeof status.Text);
      status.TextTag = keyRequest.Error.TextTag;
      Refused(status, operation.code);
    }
    __QEL_DOC_TEMPLATE_INFO record = MakeRecord(parsed, change == Change::Add ? -1 : parsed.TemplateId, componentKey);
    ResetBlock(status, services_.Id(), 0);
    if (change == Change::Add) {
      JudgeChange(status, HostLibs().AddNewDocTemplate(&status, transaction.Handle(), &record), operation.code);
      parsed.TemplateId = record.TemplateId;
    } else {
      JudgeChange(status, HostLibs().UpdateDocTemplate(&status, transaction.Handle(), &record), operation.code);
    }
    ResetBlock(status, services_.Id(), 0);
    JudgeChange(
        status,
        HostLibs().SetDocTemplateDump(&status, transaction.Handle(), parsed.TemplateId, bytes.data(),
                                      static_cast<uint32_t>(bytes.size()), static_cast<uint16_t>(parsed.LangId)),
        operation.code);
    ResetBlock(status, services_.Id(), 0);
    transaction.Commit();
    if (change == Change::Add) {
      auto added = std::make_shared<const CDocTemplate>(std::move(parsed));
      std::lock_guard<std::mutex> lock(listLock_);
      docTemplates_.push_back(std::move(added));
    }
  });
}

bool CTemplateStorage::AddTemplate(CDocTemplate parsed, const std::string& bytes) {
  return Store(Change::Add, std::move(parsed), bytes);
}

bool CTemplateStorage::UpdateTemplate(const CDocTemplate& parsed, const std::string& bytes) {
  return Store(Change::Update, parsed, bytes);
}

bool CTemplateStorage::RemoveTemplate(int32_t templateId) {
  if (!Loaded(templateId)) return false;
  return Reported(fiscal_err::kTemplateRemove, [&](__QEL_ERROR_INFO& status) {
    std::lock_guard<std::mutex> sequence(hostSequence_);
    Transaction transaction(status, fiscal_err::kTemplateRemove.code);
    transaction.Start();
    ResetBlock(status, services_.Id(), 0);
    JudgeChange(status, HostLibs().DeleteDocTemplate(&status, transaction.Handle(), templateId),
                fiscal_err::kTemplateRemove.code);
    ResetBlock(status, services_.Id(), 0);
    transaction.Commit();
    std::lock_guard<std::mutex> lock(listLock_);
    std::erase_if(docTemplates_, [&](const CDocTemplatePtr& t) { return t->TemplateId == templateId; });
  });
}

bool CTemplateStorage::ExportTemplate(int32_t templateId, const std::string& path) {
  return Reported(fiscal_err::kTemplateExport, [&](__QEL_ERROR_INFO& status) {
    const std::string dump = ReadDump(status, templateId, services_.WorkstationLanguage(0));
    if (!platform::WriteWholeFile(path, dump)) throw Exception("Cannot create file \"" + path + "\".");
  });
}

// ---- files ----

namespace {

std::string ReadTemplateFile(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes)) throw Exception("Cannot open file \"" + path + "\".");
  return bytes;
}

}  // namespace

bool CTemplateStorage::AddFromFile(const std::string& path) {
  std::string bytes;
  if (!Reported(fiscal_err::kTemplateAdd, [&](__QEL_ERROR_INFO&) { bytes = ReadTemplateFile(path); })) return false;
  // The bytes parsed are the bytes stored, whatever happens to the file meanwhile.
  CDocTemplate parsed(-1, -1);
  parsed.LoadFromText(bytes);
  return AddTemplate(std::move(parsed), bytes);
}

TemplateUpdate CTemplateStorage::UpdateFromFile(int32_t templateId, const std::string& path) {
  const CDocTemplatePtr selected = Loaded(templateId);
  if (!selected) return TemplateUpdate::NotLoaded;
  std::string bytes;
  if (!Reported(fiscal_err::kTemplateUpdate, [&](__QEL_ERROR_INFO&) { bytes = ReadTemplateFile(path); }))
    return TemplateUpdate::Failed;
  CDocTemplate parsed(-1, -1);
  parsed.LoadFromText(bytes);
  if (parsed.TypeSet != selected->TypeSet) return TemplateUpdate::TypeSetDiffers;
  parsed.TemplateId = templateId;
  return UpdateTemplate(parsed, bytes) ? TemplateUpdate::Stored : TemplateUpdate::Failed;
}

}  // namespace qel
