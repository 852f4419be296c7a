/*
 * Plays the host for the module under test: requests are built byte by byte, handed to the
 * module's four exports, and the result block is read back as an Outcome. The module calls back
 * through static entries that find the live fixture in g_test, so one fixture can be active at a
 * time. Service requests are logged, offered to a test's hook and otherwise given a default
 * answer, while driver work is queued for HostLoop's thread. mutex_ guards the log, hooks and
 * configurations; queueMutex_ guards the queue and the stop flag. SetUp brings up database and
 * emulator before the module, and TearDown unloads the module before closing them.
 */
#include "test_host.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "emulator_link.h"
#include "qel/platform/com.h"
#include "qel/platform/sync.h"
#include "qel/platform/system.h"
#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"

namespace qel::abitest {

const char* const kComponentGuid = "{56FBFF16-C42F-4BE8-833C-D3D4B59C00E8}";
const char* const kKindGuid = "{5F804EC2-4266-4586-8FA5-A738B590E046}";
const char* const kOperationGuids[14] = {
    "{FC85170C-AB69-434F-BBC8-361635975366}", "{3F6538B9-87AF-4AF2-A465-B28543AA44D0}",
    "{94D599F3-4531-4FEF-97D6-A6CFFD7A9F2A}", "{22F65BA6-A745-49E9-AFA6-B065A7991DB1}",
    "{102E7781-7ADF-4B48-8D68-82A5BBF6588A}", "{9A5F8369-EE8F-420B-B3C4-724DF3CDF4BC}",
    "{84156EF3-6DB3-4313-9B4E-B8701B983243}", "{8961C2F8-5251-4F06-9465-556DFE277A0D}",
    "{9BE3E6A0-93DF-415C-9981-D70CD92F520F}", "{D8EA7DDD-0D26-4AB1-A2C0-A52B81CAB0AF}",
    "{630BAA29-78B7-4EA8-BBCC-A92372CF2F49}", "{820A4737-349A-4A66-9A69-FE05AAAC63C5}",
    "{D3AA216D-EA25-4A2D-AC56-F85F1D8A4262}", "{2F668D86-6220-4660-9544-DD925BBC9071}",
};

namespace {

// The callbacks are plain function pointers with no context argument, so this is their one way to
// reach the fixture. SetUp sets it before the module can call, and TearDown clears it last.
AbiTest* g_test = nullptr;
std::atomic<int> g_dirCounter{0};
constexpr const char* kMessageFile = "FP FELIX RK {56FBFF16-C42F-4BE8-833C-D3D4B59C00E8}.qnf";

// The address of a static in this binary identifies the binary itself, so the result does not
// depend on the working directory.
std::string ProgramDirectory() {
  static int anchor;
  return qel::platform::ModuleDirectoryOf(&anchor);
}

// Writes just the three status fields; the block's object id and text stay as the caller sent
// them.
void SetSuccess(View request, size_t blockAt) {
  request.I32(blockAt + block::Result, 1);
  request.U32(blockAt + block::ErrorCode, 0);
  request.I32(blockAt + block::ErrorClass, 0);
}

}  // namespace

void AbiTest::SetUp() {
  namespace fs = std::filesystem;
  g_test = this;
  // The thread id and counter give each test of a thread its own directory, such as ...-0 and then
  // ...-1. Whatever an earlier run left under the same name is removed first.
  const fs::path dir = fs::temp_directory_path() /
                       ("qel-abi-" + std::to_string(qel::platform::CurrentThreadId()) + "-" +
                        std::to_string(g_dirCounter++));
  fs::remove_all(dir);
  fs::create_directories(dir / "inf");
  fs::create_directories(dir / "printer");
  dir_ = dir.string();
  // The build's message file, so that self-registration finds the operations.
  std::error_code ec;
  // The error code is ignored on purpose of the overload: a failed copy does not stop SetUp here,
  // it just leaves the directory without the file.
  fs::copy_file(fs::path(ProgramDirectory()) / "inf" / kMessageFile, dir / "inf" / kMessageFile, ec);
  QelXSetInfDir((dir / "inf").string().c_str());
  // A failed ASSERT leaves SetUp at once, but GoogleTest still runs TearDown. That is why TearDown
  // checks module_ and host_ before using them.
  ASSERT_TRUE(QelDbOpen((dir / "qel.db").string().c_str())) << QelDbLastError();
  std::string error;
  ASSERT_TRUE(EmulatorSetUp(ProgramDirectory(), (dir / "printer").string(), &error)) << error;

  host_ = std::thread([this] { HostLoop(); });
  // Waiting for an empty task also guarantees that hostThreadId_ is written before OnHostThread
  // can be asked from another thread.
  RunOnHostThread([] {});  // the host thread is up and has started COM

  // With linked exports module_ stays null, so TearDown has nothing to unload and the derived
  // fixture must destroy its own components.
  if (linked_) {
    init_ = linked_->init;
    perform_ = linked_->perform;
    direct_ = linked_->direct;
    errorInfo_ = linked_->errorInfo;
  } else {
    // The file name is appended without a separator, so the directory text has to end with one.
    const std::string modulePath = ProgramDirectory() + QEL_ABI_MODULE_FILE;
    module_ = qel::platform::LoadLibraryFile(modulePath, &error);
    ASSERT_NE(module_, nullptr) << modulePath << ": " << error;
    init_ = reinterpret_cast<InitFn>(qel::platform::LibrarySymbol(module_, "QELInit"));
    perform_ = reinterpret_cast<InitFn>(qel::platform::LibrarySymbol(module_, "QELPerform"));
    direct_ = reinterpret_cast<InitFn>(qel::platform::LibrarySymbol(module_, "QELDirectY"));
    errorInfo_ = reinterpret_cast<ErrorInfoFn>(qel::platform::LibrarySymbol(module_, "QELGetErrorInfo"));
  }
  ASSERT_TRUE(init_ && perform_ && direct_ && errorInfo_);
}

void AbiTest::TearDown() {
  // The host thread may still be on its way out of the module's dispatcher:
  // let it finish before the module goes. Unloading destroys what the test left.
  if (host_.joinable()) RunOnHostThread([] {});
  // The host thread and g_test are still alive here, so service requests and driver work that the
  // unloading module sends are still answered.
  if (module_) qel::platform::FreeLibraryFile(module_);
  module_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Set under the queue's lock, so that HostLoop cannot test the flag, miss this wake-up and
    // then sleep forever while join waits.
    stopping_ = true;
    queueWake_.notify_all();
  }
  if (host_.joinable()) host_.join();
  EmulatorShutDown();
  QelDbClose();
  QelXSetInfDir(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  g_test = nullptr;
}

void AbiTest::HostLoop() {
  hostThreadId_ = std::this_thread::get_id();
  const bool com = qel::platform::ComInitializeThread();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queueWake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The wait ends on a stop or on work, and work comes first: tasks queued before the stop are
      // all run, and the loop ends once the queue is empty.
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the queue lock, so a task may itself queue more work.
    task();
  }
  // Undone on the same thread and just when the start succeeded, because COM initialization is
  // counted per thread.
  if (com) qel::platform::ComUninitializeThread();
}

// Must not be called from the host thread: it would wait for a task that cannot start until the
// caller returns.
void AbiTest::RunOnHostThread(const std::function<void()>& fn) {
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Capturing locals by reference works because this function does not return before the task
    // has set done.
    queue_.push_back([&] {
      fn();
      std::lock_guard<std::mutex> l(doneMutex);
      done = true;
      // Notified while doneMutex is held: the waiter cannot wake fully, return and destroy the
      // condition variable until the task has finished with it.
      doneWake.notify_all();
    });
    queueWake_.notify_all();
  }
  std::unique_lock<std::mutex> lock(doneMutex);
  doneWake.wait(lock, [&] { return done; });
}

// Sends one request of the given mode. The export's own return value goes to `returned` when asked
// for, since a call can return and still report a failure in the block.
Outcome AbiTest::Init(int32_t objectId, int32_t mode, void* data, uint32_t dataSize, bool* returned) {
  Record request(init::Total);
  request.U32(init::Size, init::Total);
  request.U32(init::Version, 1);
  request.I32(init::ObjectID, objectId);
  request.I32(init::Mode, mode);
  // The block starts with object id -1, so a test can tell whether the module filled it in.
  request.I32(init::Block + block::ObjectID, -1);
  const bool ok = init_(request.bytes(), data, dataSize);
  if (returned) *returned = ok;
  return BlockAt(request, init::Block);
}

// HostContext holds three callback pointers, so its size follows the pointer width: 48 + 3 * 8 =
// 72 bytes in a 64-bit build, 60 in a 32-bit one.
Record AbiTest::MakeContext() {
  Record context(context::Total);
  context.Bytes(context::ComponentGUID, GuidBytes(kComponentGuid));
  context.Bytes(context::KindGUID, GuidBytes(kKindGuid));
  context.Ptr(context::HostService, reinterpret_cast<const void*>(&ServiceEntry));
  context.Ptr(context::HostPerform, reinterpret_cast<const void*>(&PerformEntry));
  context.Ptr(context::Third, reinterpret_cast<const void*>(&ThirdEntry));
  context.U32(context::Window, 0x10010);
  context.U32(context::Value1, 7);
  context.U32(context::Value2, 0);
  context.U16(context::Language, 0x0409);
  return context;
}

Outcome AbiTest::Create(int32_t objectId) {
  Record context = MakeContext();
  // The context lives on this stack frame and is gone once the call returns.
  return Init(objectId, 1, context.bytes(), static_cast<uint32_t>(context.size()));
}

Outcome AbiTest::Perform(int32_t objectId, int32_t operationId, uint8_t phase, void* data, uint32_t dataSize) {
  Record request(perform::Total);
  request.U32(perform::Size, perform::Total);
  request.U32(perform::Version, 1);
  request.I32(perform::ObjectID, objectId);
  request.I32(perform::OperationID, operationId);
  request.U8(perform::PhaseFlags, phase);
  request.I32(perform::Block + block::ObjectID, -1);
  // A false return fails the test but does not stop it; an operation that merely went wrong is
  // expected to return true and say so in the block.
  EXPECT_TRUE(perform_(request.bytes(), data, dataSize));
  return BlockAt(request, perform::Block);
}

Outcome AbiTest::Direct(int32_t objectId) {
  Record request(init::Total);
  request.U32(init::Size, init::Total);
  request.U32(init::Version, 1);
  request.I32(init::ObjectID, objectId);
  request.I32(init::Block + block::ObjectID, -1);
  EXPECT_TRUE(direct_(request.bytes(), nullptr, 0));
  return BlockAt(request, init::Block);
}

// Activation is mode 5 and is tried after a successful creation; otherwise the creation's own
// outcome is returned, so the caller sees the first failure.
Outcome AbiTest::CreateAndActivate(int32_t objectId) {
  Outcome created = Create(objectId);
  if (created.result != 1) return created;
  return Init(objectId, 5);
}

void AbiTest::OnService(int32_t mode, ServiceHook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hooks_[mode] = std::move(hook);
}

void AbiTest::OnPerform(PerformHook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  performHook_ = std::move(hook);
}

// Returns copies taken under the lock, so the module may go on calling while a test looks at them.
// Mode -1 selects every call.
std::vector<ServiceCall> AbiTest::Calls(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ServiceCall> out;
  for (const auto& c : calls_)
    if (mode == -1 || c.mode == mode) out.push_back(c);
  return out;
}

void AbiTest::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int AbiTest::DispatchCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dispatches_;
}

int32_t AbiTest::HostOperationId(const char* guidText) {
  const std::vector<uint8_t> bytes = GuidBytes(guidText);
  GUID guid;
  std::memcpy(&guid, bytes.data(), sizeof(guid));
  int32_t id = -1;
  return QelDbFindOperationId(&guid, &id) ? id : -1;
}

void AbiTest::SetStoredConfiguration(int32_t objectId, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  configs_[objectId] = text;
}

void AbiTest::WriteMessageFile(const std::string& contents) {
  // Binary mode keeps the line endings exactly as the test wrote them.
  std::ofstream file(std::filesystem::path(dir_) / "inf" / kMessageFile, std::ios::binary | std::ios::trunc);
  file << contents;
}

bool QEL_CALL AbiTest::ServiceEntry(void* request, void* data, uint32_t dataSize) {
  if (!g_test || !request) return false;
  View r(request, init::Total);
  // The view assumes a full record, so a request that declares fewer than 1060 bytes is turned
  // away before other fields are read.
  if (r.U32(init::Size) < init::Total) return false;
  return g_test->Service(r, data, dataSize);
}

bool QEL_CALL AbiTest::PerformEntry(void* request, void* data, uint32_t dataSize) {
  if (!g_test || !request) return false;
  View r(request, perform::Total);
  if (r.U32(perform::Size) < perform::Total) return false;
  return g_test->HostPerform(r, data, dataSize);
}

bool QEL_CALL AbiTest::ThirdEntry(void*, void*, uint32_t) {
  ADD_FAILURE() << "the third host callback is never called";
  return false;
}

bool AbiTest::Service(View request, void* data, uint32_t dataSize) {
  const int32_t mode = request.I32(init::Mode);
  const int32_t objectId = request.I32(init::ObjectID);
  // The call is recorded before any hook or default answer edits the data, so Calls shows what the
  // module sent.
  ServiceCall call;
  call.mode = mode;
  call.objectId = objectId;
  call.thread = std::this_thread::get_id();
  if (data) call.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + dataSize);
  View d(data, dataSize);
  // The error block lies behind a pointer in the data, so its contents are copied during the call
  // instead of keeping the pointer.
  if (mode == 15 && data && dataSize >= msgbox::Total && d.Ptr(msgbox::ErrorInfo))
    call.pointed = BlockAt(View(d.Ptr(msgbox::ErrorInfo), block::Size), 0);
  ServiceHook hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    auto it = hooks_.find(mode);
    // The hook is copied out and run without the lock, so it may use Calls, OnService and other
    // members that take mutex_.
    if (it != hooks_.end()) hook = it->second;
  }
  if (hook) {
    // A hook that returns a value ends the request here, before SetSuccess, so it must fill the
    // result block itself.
    if (auto answer = hook(request, d)) return *answer;
  }
  SetSuccess(request, init::Block);
  switch (mode) {
    case 1: {
      if (dataSize < lookup::Total) return false;
      GUID guid;
      std::memcpy(&guid, d.bytes() + lookup::Guid, sizeof(guid));
      int32_t id = -1;
      // An unknown GUID is still an answered request: the id is -1 and the call returns true.
      if (!QelDbFindOperationId(&guid, &id)) id = -1;
      d.I32(lookup::Id, id);
      return true;
    }
    case 5:
      if (dataSize < lookup::Total) return false;
      d.I32(lookup::Id, 1);
      return true;
    // Modes 11 to 13 work on one stored text: 11 gives its length, 12 copies that many bytes
    // without a terminator, 13 replaces it. An object with nothing stored counts as an empty text
    // of length 0.
    case 11: {
      if (dataSize < 4) return false;
      std::lock_guard<std::mutex> lock(mutex_);
      d.I32(0, static_cast<int32_t>(configs_[objectId].size()));
      return true;
    }
    case 12: {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::string& config = configs_[objectId];
      if (dataSize < config.size()) return false;
      std::memcpy(d.bytes(), config.data(), config.size());
      return true;
    }
    case 13: {
      std::lock_guard<std::mutex> lock(mutex_);
      configs_[objectId].assign(static_cast<char*>(data), dataSize);
      return true;
    }
    case 15:
      if (dataSize < msgbox::Total) return false;
      d.I32(msgbox::Answer, 1);
      return true;
    case 16:
    case 27:
      if (dataSize < dialog::Total) return false;
      d.I32(dialog::Answer, dialogAnswer_);
      return true;
    case 21:
      if (dataSize < 8) return false;
      d.I32(4, 0x0409);
      return true;
    case 22:
      if (dataSize < 16 * 36) return false;
      // The answer is a table of 16 entries of 36 bytes, a number and then a text at offset 4. All
      // numbers become -1, and the first four entries are named COM1 to COM4; COM3, for example,
      // is written at 2 * 36 + 4 = 76.
      for (int i = 0; i < 16; ++i) d.I32(i * 36, -1);
      for (int i = 0; i < 4; ++i) d.Text(i * 36 + 4, "COM" + std::to_string(i + 1));
      return true;
    case 14:
    case 25:
      return true;
    default:
      return false;
  }
}

bool AbiTest::HostPerform(View request, void* data, uint32_t dataSize) {
  PerformHook hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = performHook_;
  }
  View d(data, dataSize);
  if (hook) {
    // The hook sees the request before it is checked, counted or queued; nullopt lets it go on as
    // usual.
    if (auto answer = hook(request, d)) return *answer;
  }
  if (request.I32(perform::OperationID) != QelDbDriverOperationId() || !data || dataSize < dispatch::Total)
    return false;
  using Entry = void(QEL_CALL*)(void* component);
  auto entry = reinterpret_cast<Entry>(d.Ptr(dispatch::Entry));
  void* component = d.Ptr(dispatch::Component);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++dispatches_;
  }
  // Success means that the work was accepted: for queued work the block is filled before the entry
  // has run.
  SetSuccess(request, perform::Block);
  // Work sent from the host thread runs at once. Queued, it could not start until the current task
  // returned, and a caller waiting for it would hang.
  if (OnHostThread()) {
    entry(component);
    return true;
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  // Just the two pointers are kept, so the component must live until the host thread has run its
  // entry.
  queue_.push_back([entry, component] { entry(component); });
  queueWake_.notify_all();
  return true;
}

}  // namespace qel::abitest
