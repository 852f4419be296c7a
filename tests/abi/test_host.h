#pragma once
// The test binary is the host: it loads the built module by name, answers
// its service requests and runs its driver work on a host thread of its own.
// The test's own thread is the operation thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qel/qel_call.h"
#include "wire.h"

namespace qel::abitest {

using InitFn = bool(QEL_CALL*)(void* request, void* data, uint32_t dataSize);
using ErrorInfoFn = bool(QEL_CALL*)(const void* error, void* info, uint32_t infoSize);

// One service request as the host saw it.
struct ServiceCall {
  int32_t mode = 0;
  int32_t objectId = 0;
  std::thread::id thread;
  std::vector<uint8_t> data;      // the data as it arrived
  std::optional<Outcome> pointed;  // message box: the block its pointer names
};

// The GUIDs of the component's operations, in registration order, then the
// driver operation.
extern const char* const kOperationGuids[14];
extern const char* const kComponentGuid;
extern const char* const kKindGuid;

// The module's exports when it is linked into the test program instead of
// loaded by name (so that its waits run on a test clock).
struct ModuleExports {
  InitFn init, perform, direct;
  ErrorInfoFn errorInfo;
};

class AbiTest : public ::testing::Test {
 protected:
  AbiTest() = default;
  explicit AbiTest(const ModuleExports& linked) : linked_(linked) {}
  void SetUp() override;
  void TearDown() override;

  // ---- exports ----
  Outcome Init(int32_t objectId, int32_t mode, void* data = nullptr, uint32_t dataSize = 0, bool* returned = nullptr);
  // A valid HostContext for language 0x0409; `tweak` may spoil it first.
  Record MakeContext();
  Outcome Create(int32_t objectId);
  Outcome Perform(int32_t objectId, int32_t operationId, uint8_t phase, void* data = nullptr, uint32_t dataSize = 0);
  Outcome Direct(int32_t objectId);
  Outcome CreateAndActivate(int32_t objectId);

  // ---- host side ----
  // Replaces the default answer of one service request: return the
  // callback's value (after editing the request or data) or nullopt for the
  // default answer.
  using ServiceHook = std::function<std::optional<bool>(View request, View data)>;
  void OnService(int32_t mode, ServiceHook hook);
  using PerformHook = std::function<std::optional<bool>(View request, View data)>;
  void OnPerform(PerformHook hook);
  std::vector<ServiceCall> Calls(int32_t mode = -1);
  void ClearCalls();
  int DispatchCount();
  int32_t HostOperationId(const char* guidText);  // -1 when unknown
  // Runs fn on the host thread and waits for it.
  void RunOnHostThread(const std::function<void()>& fn);
  // Answer of Yes/No dialogs (3 Yes, 4 No).
  void SetDialogAnswer(int32_t answer) { dialogAnswer_ = answer; }
  // The configuration the host keeps for one component (service requests 11 to 13).
  void SetStoredConfiguration(int32_t objectId, const std::string& text);
  // Writes a message file into the host's information directory.
  void WriteMessageFile(const std::string& contents);

  InitFn init_ = nullptr, perform_ = nullptr, direct_ = nullptr;
  ErrorInfoFn errorInfo_ = nullptr;
  std::string dir_;

 private:
  static bool QEL_CALL ServiceEntry(void* request, void* data, uint32_t dataSize);
  static bool QEL_CALL PerformEntry(void* request, void* data, uint32_t dataSize);
  static bool QEL_CALL ThirdEntry(void* request, void* data, uint32_t dataSize);
  bool Service(View request, void* data, uint32_t dataSize);
  bool HostPerform(View request, void* data, uint32_t dataSize);
  void HostLoop();
  bool OnHostThread() const { return std::this_thread::get_id() == hostThreadId_; }

  std::optional<ModuleExports> linked_;
  void* module_ = nullptr;
  std::mutex mutex_;
  std::vector<ServiceCall> calls_;
  std::map<int32_t, ServiceHook> hooks_;
  PerformHook performHook_;
  std::map<int32_t, std::string> configs_;
  int dispatches_ = 0;
  int32_t dialogAnswer_ = 4;

  std::thread host_;
  std::thread::id hostThreadId_;
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
};

}  // namespace qel::abitest
