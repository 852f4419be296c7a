#pragma once
// The component base class: the host-facing side of one component instance.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/component_services.h"
#include "framework/critical_section.h"
#include "framework/errors.h"
#include "framework/list.h"
#include "qel/host_records.h"

namespace qel {

class CQELComponent;

// One phase handler of an operation, bound to its component.
using BoundHandler = std::function<void(PerformRequest* request, void* data, uint32_t dataSize)>;

// One registered operation; sorted and searched by OperationID.
struct CQELPerformHandler {
  uint32_t OperationID = 0;
  uint32_t Reserved = 0;
  BoundHandler Phase[4];  // phase 0 (0x08) .. phase 3 (0x01)

  static int Compare(const CQELPerformHandler* a, const CQELPerformHandler* b) {
    return a->OperationID < b->OperationID ? -1 : a->OperationID > b->OperationID ? 1 : 0;
  }
  static int CompareKey(const CQELPerformHandler* item, uint32_t key) {
    return item->OperationID < key ? -1 : item->OperationID > key ? 1 : 0;
  }
};

// Module-wide language of message and error texts (last creation wins).
uint16_t ModuleLanguageID();
void SetModuleLanguageID(uint16_t language);

// Makes the module's component (defined in module/component/).
CQELComponent* CreateComponent();

// Largest stored configuration the module fetches. A real one is a few
// kilobytes; a larger size answer is damage and is refused unread rather
// than allocated.
constexpr uint32_t kMaxConfigurationSize = 1024 * 1024;

// Box sources and the purpose/style every module box uses.
constexpr int32_t kSourceServiceRequest = 1;  // a service request failed
constexpr int32_t kSourceOperation = 2;       // an operation or template action failed
constexpr int32_t kBoxStyle = 1;

class CQELComponent : public ComponentServices {
 public:
  CQELComponent();

  // ---- the 31 virtual operations, in slot order ----
  virtual void OtherRequest(InitRequest* request, void* data, uint32_t dataSize);       // 0
  virtual void Initialize(InitRequest* request, void* data, uint32_t dataSize);         // 1
  virtual void Finalize(InitRequest* request, void* data, uint32_t dataSize);           // 2
  virtual void Request3(InitRequest* request, void* data, uint32_t dataSize);           // 3
  virtual void Request4(InitRequest* request, void* data, uint32_t dataSize);           // 4
  virtual void Activate(InitRequest* request, void* data, uint32_t dataSize);           // 5
  virtual void Deactivate(InitRequest* request, void* data, uint32_t dataSize);         // 6
  virtual void Suspend(InitRequest* request, void* data, uint32_t dataSize);            // 7
  virtual void Resume(InitRequest* request, void* data, uint32_t dataSize);             // 8
  // The stored configuration bytes (empty when none); returns true when the
  // (possibly changed) bytes are to be stored again.
  virtual bool ShowProperties(InitRequest* request, std::string& configuration);       // 9
  virtual void Request10(InitRequest* request, void* data, uint32_t dataSize);          // 10
  virtual void LoadConfiguration(InitRequest* request, void* data, uint32_t dataSize);  // 11
  virtual void Request12(InitRequest* request, void* data, uint32_t dataSize);          // 12
  virtual void Request13(InitRequest* request, void* data, uint32_t dataSize);          // 13
  virtual void Request14(InitRequest* request, void* data, uint32_t dataSize);          // 14
  virtual void RegisterOperations() = 0;                                                // 15
  virtual void DefaultHandler(PerformRequest* request, void* data, uint32_t dataSize);  // 16
  virtual void DirectCall(DirectRequest* request, void* data, uint32_t dataSize);       // 17
  virtual void GetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);  // 18
  // Refuses (throws a __QEL_ERROR_INFO) while still Initialised, unless the
  // creation failed; throws Exception when a lock is still held.
  virtual ~CQELComponent() noexcept(false);                                             // 19
  int32_t MessageBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose, int32_t style,
                     const std::string& text, uint16_t textLanguage) override;  // 20
  int32_t ErrorBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose, int32_t style,
                   const std::string& text, uint16_t textLanguage) override;  // 21
  int32_t MessageBoxById(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t messageNumber,
                         const char* defaultText, int32_t purpose, int32_t style) override;  // 22
  virtual int32_t RunDialog(__QEL_ERROR_INFO* block, QEL_DIALOG_BOX& dialog, int32_t cancelAnswer,
                            uint32_t& code);  // 23
  int32_t DialogBox(__QEL_ERROR_INFO* block, const std::string& caption, uint16_t captionLanguage,
                    const std::string& text, uint16_t textLanguage, int32_t purpose, int32_t buttons, int32_t option1,
                    int32_t option2) override;  // 24
  int32_t DialogBoxById(__QEL_ERROR_INFO* block, int32_t captionNumber, const char* captionDefault, int32_t textNumber,
                        const char* textDefault, int32_t purpose, int32_t buttons, int32_t option1,
                        int32_t option2) override;  // 25
  int32_t DialogBoxWithParameters(__QEL_ERROR_INFO* block, const std::string& caption, uint16_t captionLanguage,
                                  const std::string& text, uint16_t textLanguage, const std::string& parameters,
                                  uint16_t parameterLanguage, int32_t option1, int32_t option2, int32_t option3,
                                  int32_t buttons) override;  // 26
  int32_t DialogBoxWithParametersById(__QEL_ERROR_INFO* block, int32_t captionNumber, const char* captionDefault,
                                      int32_t textNumber, const char* textDefault, const std::string& parameters,
                                      uint16_t parameterLanguage, int32_t option1, int32_t option2, int32_t option3,
                                      int32_t buttons) override;  // 27
  void WriteLog(const std::string& message) override;             // 28
  // Sends request->Mode as a service request (the rest of the request is
  // filled fresh); a failure is shown in an error box on the request's block
  // and not raised. Returns false on failure.
  virtual bool CallHostService(InitRequest* request, void* data, uint32_t dataSize);    // 29
  // The same for request->OperationID through HostPerform.
  virtual bool CallHostPerform(PerformRequest* request, void* data, uint32_t dataSize);  // 30

  // ---- what the module object drives ----
  // QELInit side; false only when a fault of another kind escaped.
  bool HandleRequest(InitRequest* request, void* data, uint32_t dataSize);
  // QELPerform side (after the boundary checks); failures are thrown.
  void Perform(PerformRequest* request, void* data, uint32_t dataSize);
  // QELDirectY side; failures are thrown, the busy mark is cleared on every way out.
  void Direct(DirectRequest* request, void* data, uint32_t dataSize);
  // Marks a failed creation so that the destructor does not refuse.
  void MarkCreationFailed() { creationFailed_ = true; }

  // ---- ComponentServices: who it is, texts, host calls (throw ErrorCode) ----
  int32_t Id() const override { return ObjectID; }
  uint32_t MainWindow() const override { return HostWindow; }
  void SendServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) override;
  bool PostServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) override;
  // noCodeError: 0x1A, or 1 for driver commands.
  void SendPerformRequest(int32_t operationId, void* data, uint32_t dataSize, PerformRequest& request,
                          uint32_t noCodeError) override;
  uint16_t WorkstationLanguage(int32_t purpose) override;
  std::string LoadMessage(int32_t number, const char* defaultText, int32_t purpose = 0) override;

  // The stored configuration through service requests 11 and 12 (empty when
  // none). A size above kMaxConfigurationSize throws Exception unread.
  std::string FetchConfiguration();
  // The same for the component's initialisation: only a refused size request
  // fails (raises 1); a result other than 1 means none is stored (empty).
  std::string FetchConfigurationAtInitialisation();
  // Resolves an operation GUID (braced text) with service request 1; -1 raises 0x1C.
  int32_t ResolveOperationId(const char* guidText);

  // ---- state ----
  uint32_t HostWindow = 0;
  uint32_t HostValue1 = 0;
  uint32_t HostValue2 = 0;
  int32_t ObjectID = -1;
  QEL_HOST_SERVICE HostService = nullptr;
  QEL_HOST_PERFORM HostPerform = nullptr;
  void* ThirdCallback = nullptr;
  // Read by QELPerform on other threads while a request mode runs.
  std::atomic<bool> Initialised{false};
  std::atomic<bool> Active{false};
  std::atomic<bool> Suspended{false};
  std::atomic<bool> Busy{false};
  CQELCriticalSection RequestLock;
  CQELCriticalSection TableLock;
  CQELList<CQELPerformHandler> Operations;

 protected:
  // Adds an operation with its phase-2 handler (RegisterOperations helper):
  // resolves the GUID, then appends the entry.
  void AddOperation(const char* guidText, BoundHandler phase2);

 private:
  bool creationFailed_ = false;
  std::string ReadConfiguration(uint32_t size);
  void HandleLocked(InitRequest* request, void* data, uint32_t dataSize);
  void RunDeactivate(InitRequest* request, void* data, uint32_t dataSize);
  void Create(InitRequest* request, void* data, uint32_t dataSize);
  void RegisterWithSelfRegistration(InitRequest* request);
  void SelfRegister(__QEL_ERROR_INFO& status);
  int32_t SendBox(__QEL_ERROR_INFO* block, int32_t mode, void* record, uint32_t size, int32_t* answer,
                  bool copyBlock);
};

}  // namespace qel
