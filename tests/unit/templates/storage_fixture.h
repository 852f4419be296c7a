/*
 * Runs template storage against an in-memory database through a replaced table of host calls.
 * HostCalls copies the real table, puts wrappers in place of the listed entries and installs the
 * result; a wrapped call is logged and then passed on, or answered with the injected fault.
 * StorageServices writes its language and service requests into the same log, so one sequence
 * shows both sides. The free helpers call the library by function name instead of through the
 * table, so seeding or checking the database neither logs nor uses up a fault. StorageTest ties
 * these together and keeps the database open around a test.
 */
#pragma once
// The component's template storage against the real host data library
// (SQLite in memory), with each of its template and transaction calls
// wrapped so that a test sees the order of the calls and can make one fail:
// after the real call took effect (false return, or a status the host would
// not give), or instead of it.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/component_services.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "platform/temp_dir.h"
#include "qel/guid.h"
#include "qel/platform/system.h"
#include "qeldblib/host_api.h"
#include "templates/template_storage.h"

namespace qel::test {

// One list feeds the enum, the name table and the wrappers, so an index means the same call in all
// three. An entry has to be both a global function and a member of HostLibraries, with the status
// block as its first parameter.
#define QEL_TEMPLATE_CALLS(X)                                                                                \
  X(EnumMyDocTemplates)                                                                                      \
  X(GetDocTemplateInfo) X(GetDocTemplateSize) X(GetDocTemplateDump) X(StartTransaction) X(AddNewDocTemplate) \
      X(UpdateDocTemplate) X(SetDocTemplateDump) X(DeleteDocTemplate) X(CommitTransaction) X(RollbackTransaction)

enum TemplateCall {
#define QEL_TEMPLATE_CALL_ENUM(name) k##name,
  QEL_TEMPLATE_CALLS(QEL_TEMPLATE_CALL_ENUM)
#undef QEL_TEMPLATE_CALL_ENUM
};
inline constexpr const char* kTemplateCallNames[] = {
#define QEL_TEMPLATE_CALL_NAME(name) #name,
    QEL_TEMPLATE_CALLS(QEL_TEMPLATE_CALL_NAME)
#undef QEL_TEMPLATE_CALL_NAME
};

// How an injected failure answers.
struct HostFault {
  std::string call;
  // Counted from 1 since the last Inject, so 0 would never match. A fault fires once: with 2, the
  // first call passes, the second fails and the third passes again.
  int occurrence = 1;    // the n-th call of that name fails
  bool returns = false;  // the call's return value
  int32_t result = -2;   // status written
  uint32_t code = 0x60002;
  int32_t errorClass = 3;
  std::string text = "injected failure";
  // With true the database has already changed when the failure is reported, which gives a
  // rollback something to undo.
  bool afterRealCall = true;  // false: the real call is not made
};

// At most one object may live at a time: the host calls are plain function pointers without a
// context argument, so the wrappers reach the object through the static current_.
class HostCalls {
 public:
  HostCalls() {
    table_ = RealHostLibraries();
#define QEL_TEMPLATE_CALL_WRAP(name)                                 \
  Wrap<k##name, decltype(&::name)>::real = RealHostLibraries().name; \
  table_.name = &Wrap<k##name, decltype(&::name)>::Call;
    QEL_TEMPLATE_CALLS(QEL_TEMPLATE_CALL_WRAP)
#undef QEL_TEMPLATE_CALL_WRAP
    current_ = this;
    // Installed last, because a call through the table needs both real and current_ to be set.
    SetHostLibraries(&table_);
  }
  ~HostCalls() {
    // The table goes before current_ is cleared and before table_ itself dies, since the wrappers
    // dereference current_ unchecked.
    SetHostLibraries(nullptr);
    current_ = nullptr;
  }
  HostCalls(const HostCalls&) = delete;
  HostCalls& operator=(const HostCalls&) = delete;

  void Inject(HostFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = std::move(fault);
    seen_ = 0;
  }
  void Log(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(entry);
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> log;
    log.swap(log_);
    return log;
  }

 private:
  template <int Index, typename F>
  struct Wrap;
  // Index is part of the type so that two calls with the same signature still get separate real
  // pointers and log names.
  template <int Index, typename R, typename... A>
  struct Wrap<Index, R(QEL_CALL*)(__QEL_ERROR_INFO*, A...)> {
    static inline R(QEL_CALL* real)(__QEL_ERROR_INFO*, A...) = nullptr;
    static R QEL_CALL Call(__QEL_ERROR_INFO* status, A... args) {
      HostCalls& self = *current_;
      // Enter returns a copy and has released the mutex by now, so the real call, and a callback
      // it makes, runs unlocked.
      const std::optional<HostFault> fault = self.Enter(Index);
      if (fault && !fault->afterRealCall) return self.Fail(*fault, status);
      const R returned = real(status, args...);
      return fault ? self.Fail(*fault, status) : returned;
    }
  };

  std::optional<HostFault> Enter(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(kTemplateCallNames[index]);
    // The order of the conditions matters: seen_ grows just for calls of the fault's name. For
    // occurrence 2 of GetDocTemplateDump, the size reads in between leave it alone.
    if (!fault_ || fault_->call != kTemplateCallNames[index] || ++seen_ != fault_->occurrence) return std::nullopt;
    return fault_;
  }
  // Needs a non-null status block. Fields other than these four keep what the real call or the
  // caller put there.
  bool Fail(const HostFault& fault, __QEL_ERROR_INFO* status) {
    status->Result = fault.result;
    status->ErrorCode = fault.code;
    status->ErrorClass = fault.errorClass;
    SetLongText(status->Text, fault.text);
    return fault.returns;
  }

  static inline HostCalls* current_ = nullptr;
  HostLibraries table_;
  std::mutex mutex_;
  std::optional<HostFault> fault_;
  int seen_ = 0;
  std::vector<std::string> log_;
};

// A box the storage showed.
struct ShownBox {
  bool byId = false;  // MessageBoxById, else ErrorBox
  int32_t number = 0, source = 0, messageNumber = 0;
  std::string defaultText;
  __QEL_ERROR_INFO block{};
};

// The component side the storage uses: its ID, the language (request 21),
// the component key (request 5, answered by the host library) and boxes.
class StorageServices final : public ComponentServices {
 public:
  explicit StorageServices(HostCalls& calls) : calls_(calls) {}

  bool refuseKey = false;
  uint16_t language = 0x0409;

  std::vector<ShownBox> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  void ClearBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
  }

  int32_t Id() const override { return 7; }
  uint32_t MainWindow() const override { return 0; }
  void WriteLog(const std::string&) override {}
  uint16_t WorkstationLanguage(int32_t) override {
    calls_.Log("language");
    return language;
  }
  std::string LoadMessage(int32_t, const char* defaultText, int32_t) override { return defaultText; }
  int32_t MessageBox(__QEL_ERROR_INFO*, int32_t, int32_t, int32_t, int32_t, const std::string&, uint16_t) override {
    return 0;
  }
  int32_t ErrorBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t, int32_t, const std::string&,
                   uint16_t) override {
    Show({false, number, source, 0, "", *block});
    return 1;
  }
  int32_t MessageBoxById(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t messageNumber,
                         const char* defaultText, int32_t, int32_t) override {
    Show({true, number, source, messageNumber, defaultText, *block});
    return 1;
  }
  int32_t DialogBox(__QEL_ERROR_INFO*, const std::string&, uint16_t, const std::string&, uint16_t, int32_t, int32_t,
                    int32_t, int32_t) override {
    return 0;
  }
  int32_t DialogBoxById(__QEL_ERROR_INFO*, int32_t, const char*, int32_t, const char*, int32_t, int32_t, int32_t,
                        int32_t) override {
    return 0;
  }
  int32_t DialogBoxWithParameters(__QEL_ERROR_INFO*, const std::string&, uint16_t, const std::string&, uint16_t,
                                  const std::string&, uint16_t, int32_t, int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t DialogBoxWithParametersById(__QEL_ERROR_INFO*, int32_t, const char*, int32_t, const char*, const std::string&,
                                      uint16_t, int32_t, int32_t, int32_t, int32_t) override {
    return 0;
  }
  void SendServiceRequest(int32_t, void*, uint32_t, InitRequest&) override { throw ErrorCode{err::kFailed}; }
  // Answers the key request alone; the block is reset and the request logged first, so a refused
  // or unknown request leaves a trace too.
  bool PostServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) override {
    std::memset(&request, 0, sizeof request);
    request.Mode = mode;
    ResetBlock(request.Error, Id(), 0);
    calls_.Log("service " + std::to_string(mode));
    if (mode != kServiceComponentKey || dataSize != sizeof(QEL_GUID_LOOKUP)) return false;
    if (refuseKey) {
      SetLongText(request.Error.Text, "no key for you");
      return false;
    }
    auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
    EXPECT_EQ(lookup->Id, -1);
    EXPECT_TRUE(QelDbComponentKey(&lookup->Guid, &lookup->Id));
    SetSuccess(request.Error, Id());
    return true;
  }
  void SendPerformRequest(int32_t, void*, uint32_t, PerformRequest&, uint32_t) override {
    throw ErrorCode{err::kFailed};
  }

 private:
  void Show(ShownBox box) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(std::move(box));
  }

  HostCalls& calls_;
  std::mutex mutex_;
  std::vector<ShownBox> boxes_;
};

// The host library's own view of the component's templates, past the wrappers.
inline int32_t OwnKey() {
  int32_t key = -1;
  EXPECT_TRUE(QelDbComponentKey(&kComponentGuid, &key));
  return key;
}

inline bool QEL_CALL CollectTemplateId(void* data, const void* key, uint32_t size) {
  int32_t id = 0;
  // Checked before the copy, which would otherwise read past a shorter key or take part of a
  // longer one.
  if (size != sizeof id) return false;
  std::memcpy(&id, key, sizeof id);
  static_cast<std::vector<int32_t>*>(data)->push_back(id);
  return true;
}

// The default owner is looked up anew at each call, so it follows a database that was reopened.
// The enumeration's return value is ignored, so a failed one looks like an empty list.
inline std::vector<int32_t> StoredIds(int32_t owner = OwnKey()) {
  std::vector<int32_t> ids;
  __QEL_ERROR_INFO status{};
  EnumMyDocTemplates(&status, 1, &CollectTemplateId, &ids, owner);
  return ids;
}

inline __QEL_DOC_TEMPLATE_INFO StoredRecord(int32_t id, uint16_t language = 0x0409) {
  __QEL_DOC_TEMPLATE_INFO record{};
  __QEL_ERROR_INFO status{};
  EXPECT_TRUE(GetDocTemplateInfo(&status, 1, id, &record, language)) << status.Text;
  return record;
}

inline std::string StoredDump(int32_t id, uint16_t language = 0x0409) {
  __QEL_ERROR_INFO status{};
  uint32_t size = 0;
  // A marker instead of an empty string, so a missing dump differs from a stored dump of no bytes.
  if (!GetDocTemplateSize(&status, -1, id, &size, language)) return "<none>";
  std::string dump(size, '\0');
  EXPECT_TRUE(GetDocTemplateDump(&status, -1, id, dump.data(), size, language));
  return dump;
}

// Stores a template the way another program would: record and dump in one
// transaction, under any owner.
inline int32_t StoreDirectly(const std::string& name, const std::string& dump, int32_t owner = OwnKey(),
                             int16_t language = 0x0409, int32_t typeSet = 1) {
  __QEL_ERROR_INFO status{};
  int32_t transaction = -1;
  EXPECT_TRUE(StartTransaction(&status, &transaction));
  __QEL_DOC_TEMPLATE_INFO record{};
  record.NameLangId = record.DescriptionLangId = language;
  SetFixedText(record.TemplateName, name);
  // -1 holds the place until AddNewDocTemplate writes the new ID back into the record; the dump is
  // then stored under that ID.
  record.TemplateId = -1;
  record.TypeSet = typeSet;
  record.OwnerKey = owner;
  EXPECT_TRUE(AddNewDocTemplate(&status, transaction, &record)) << status.Text;
  EXPECT_TRUE(SetDocTemplateDump(&status, transaction, record.TemplateId, dump.data(),
                                 static_cast<uint32_t>(dump.size()), static_cast<uint16_t>(language)));
  EXPECT_TRUE(CommitTransaction(&status, &transaction));
  return record.TemplateId;
}

// A template text with its [MAIN] values and one document of one header line.
inline std::string TemplateText(const std::string& description, int32_t typeSet = 1, int32_t langId = 1033,
                                const std::string& headerLine = "header") {
  // TemplateText("A") gives type set 1, language 1033, DESCRIPTION=A, DESCRIPTION2=About A and the
  // header line "header".
  return "[MAIN]\r\nFPTEMPLATE=1\r\nTEMPLATETYPESET=" + std::to_string(typeSet) +
         "\r\nLANGID=" + std::to_string(langId) + "\r\nDESCRIPTION=" + description + "\r\nDESCRIPTION2=About " +
         description +
         "\r\nCOMPONENTCOUNT=1\r\n\r\n[DOCUMENT0HEADER]\r\nLINESCOUNT=1\r\n"
         "LINE0=\"" +
         headerLine + "\"\r\n";
}

class StorageTest : public ::testing::Test {
 protected:
  // The members exist before this body runs, so the store is built while no database is open and
  // must not need one yet.
  StorageTest() { EXPECT_TRUE(QelDbOpen(":memory:")); }
  ~StorageTest() override { QelDbClose(); }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(platform::WriteWholeFile(path, bytes));
    return path;
  }
  std::vector<std::string> ListedNames() { return ListedNames(store); }
  static std::vector<std::string> ListedNames(const TemplateStore& listed) {
    std::vector<std::string> names;
    for (const TemplateListEntry& e : listed.List()) names.push_back(e.Name);
    return names;
  }

  // The order of declaration counts: services refers to calls and store to services, and
  // destruction runs the other way round, so the wrapped table stays installed until both are
  // gone.
  TempDir dir;
  HostCalls calls;
  StorageServices services{calls};
  CTemplateStorage store{services};
};

}  // namespace qel::test
