#pragma once
// The least host that prints a document through QELPerform: the module
// loaded by name, the host's libraries with their data in memory, driver work
// on a host thread that waits as a good host does (it spins without the
// queue's lock only while requests come within the spin window).
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "fprnemu/control.h"
#include "pinning.h"
#include "qel/document_records.h"
#include "qel/guid.h"
#include "qel/host_records.h"
#include "qel/platform/com.h"
#include "qel/platform/task_queue.h"
#include "qel/platform/system.h"
#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"

namespace qel::bench {

constexpr GUID kPrintDocument = {0x8961C2F8, 0x5251, 0x4F06, {0x94, 0x65, 0x55, 0x6D, 0xFE, 0x27, 0x7A, 0x0D}};

inline std::string ProgramDirectory() {
  static int anchor;
  return qel::platform::ModuleDirectoryOf(&anchor);
}

class BenchHost {
 public:
  // `name` names the benchmark's scratch folder; `configuration` is the
  // component's stored configuration; `seed` runs on the host's data before
  // the module loads.
  bool Start(const std::string& name, std::string configuration, const std::function<bool()>& seed,
             std::string* error) {
    namespace fs = std::filesystem;
    current_ = this;
    configuration_ = std::move(configuration);
    dir_ = fs::temp_directory_path() / ("qel-bench-" + name + "-" + std::to_string(qel::platform::CurrentThreadId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "inf");
    std::error_code ec;
    fs::copy_file(fs::path(ProgramDirectory()) / "inf" / qel::kMessageFileName, dir_ / "inf" / qel::kMessageFileName,
                  ec);
    QelXSetInfDir((dir_ / "inf").string().c_str());
    if (!QelDbOpen(":memory:") || !QelDbSeedDemoShop()) return Fail(error, QelDbLastError());
    if (seed && !seed()) return Fail(error, "the host's data could not be seeded: " + std::string(QelDbLastError()));
    if (FprnEmuSetStateDirectory("") != 0) return Fail(error, "emulator state");
    FprnEmuReset();
    queue_.Open();
    thread_ = std::thread([this] { Loop(); });

    library_ = qel::platform::LoadLibraryFile(ProgramDirectory() + QEL_BENCH_MODULE_FILE, error);
    if (!library_) return false;
    init_ = reinterpret_cast<QEL_INIT_FN>(qel::platform::LibrarySymbol(library_, "QELInit"));
    perform_ = reinterpret_cast<QEL_PERFORM_FN>(qel::platform::LibrarySymbol(library_, "QELPerform"));
    if (!init_ || !perform_) return Fail(error, "module exports");

    HostContext context{};
    context.ComponentGUID = qel::kComponentGuid;
    context.KindGUID = qel::kKindGuid;
    context.HostService = &Service;
    context.HostPerform = &Perform;
    context.ThirdCallback = reinterpret_cast<void*>(&Third);
    context.HostWindow = 0x10010;
    context.HostValue1 = 7;
    context.LanguageID = 0x0409;
    if (!Init(1, &context, sizeof context)) return Fail(error, "component not created: " + text_);
    if (!Init(5, nullptr, 0)) return Fail(error, "component not activated: " + text_);
    int32_t id = -1;
    if (!QelDbFindOperationId(&kPrintDocument, &id)) return Fail(error, "print operation unknown");
    printOperation_ = id;
    return true;
  }

  void Stop() {
    if (init_) Init(6, nullptr, 0);
    if (init_) Init(2, nullptr, 0);
    // The host thread may still be on its way out of the last dispatch (an
    // operation goes on as soon as its command is done): it ends before the
    // module goes.
    queue_.Close();
    if (thread_.joinable()) thread_.join();
    if (library_) qel::platform::FreeLibraryFile(library_);
    library_ = nullptr;
    QelDbClose();
    QelXSetInfDir(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    current_ = nullptr;
  }

  // The print-document operation called on the host thread itself, as a
  // host calls it from its own window thread: every driver command then runs
  // at once, without a hand-off.
  bool PrintOnHostThread(__QEL_DOCUMENT_PRINT_DATA& document, std::string* text) {
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false, ok = false;
    Post([&] {
      ok = Print(document, text);
      std::lock_guard<std::mutex> lock(doneMutex);
      done = true;
      doneWake.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    return ok;
  }

  // The print-document operation; true when the host's block reports success.
  bool Print(__QEL_DOCUMENT_PRINT_DATA& document, std::string* text) {
    PerformRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = 1;
    request.UserID = 1;
    request.OperationID = printOperation_;
    request.PhaseFlags = qel::kPhase2;
    request.Error.ObjectID = -1;
    perform_(&request, &document, sizeof document);
    if (request.Error.Result != 1 && text) *text = request.Error.Text;
    return request.Error.Result == 1;
  }

  // The component's key in the host's data.
  static int32_t ComponentKey() {
    int32_t key = -1;
    return QelDbComponentKey(&qel::kComponentGuid, &key) ? key : -1;
  }

 private:
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }
  bool Init(int32_t mode, void* data, uint32_t size) {
    InitRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = 1;
    request.Mode = mode;
    request.Error.ObjectID = -1;
    init_(&request, data, size);
    text_ = request.Error.Text;
    return request.Error.Result == 1;
  }

  static bool QEL_CALL Service(InitRequest* request, void* data, uint32_t size) {
    const std::string& config = current_->configuration_;
    request->Error.Result = 1;
    request->Error.ErrorCode = 0;
    switch (request->Mode) {
      case qel::kServiceOperationId: {
        if (size < sizeof(QEL_GUID_LOOKUP)) return false;
        auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
        int32_t id = -1;
        lookup->Id = QelDbFindOperationId(&lookup->Guid, &id) ? id : -1;
        return true;
      }
      case qel::kServiceComponentKey: static_cast<QEL_GUID_LOOKUP*>(data)->Id = ComponentKey(); return true;
      case qel::kServiceConfigSize: *static_cast<int32_t*>(data) = static_cast<int32_t>(config.size()); return true;
      case qel::kServiceConfigRead:
        if (size < config.size()) return false;
        std::memcpy(data, config.data(), config.size());
        return true;
      case qel::kServiceMessageBox: static_cast<QEL_MESSAGE_BOX*>(data)->Answer = 1; return true;
      case qel::kServiceDialogBox:
      case qel::kServiceDialogBoxParams: static_cast<QEL_DIALOG_BOX*>(data)->Answer = 4; return true;
      case qel::kServiceLanguage: static_cast<QEL_LANGUAGE_QUERY*>(data)->Language = 0x0409; return true;
      case qel::kServicePorts: {
        auto* ports = static_cast<QEL_PORT_LIST*>(data);
        for (auto& port : ports->Ports) port = QEL_PORT_ENTRY{-1, {}};
        return true;
      }
      case qel::kServiceConfigWrite:
      case qel::kServiceLog:
      case qel::kServiceBeforeActivate: return true;
      default: return false;
    }
  }

  // Driver work runs on the host thread: at once when asked there, queued otherwise.
  static bool QEL_CALL Perform(PerformRequest* request, void* data, uint32_t size) {
    if (size < sizeof(QEL_DRIVER_DISPATCH) || !current_) return false;
    const QEL_DRIVER_DISPATCH dispatch = *static_cast<QEL_DRIVER_DISPATCH*>(data);
    request->Error.Result = 1;
    request->Error.ErrorCode = 0;
    if (std::this_thread::get_id() == current_->hostThread_) {
      dispatch.Entry(dispatch.Component);
      return true;
    }
    current_->Post([dispatch] { dispatch.Entry(dispatch.Component); });
    return true;
  }
  void Post(std::function<void()> task) { queue_.Post(std::move(task)); }
  static bool QEL_CALL Third(InitRequest*, void*, uint32_t) { return false; }

  // A host thread that serves driver work looks for the next request a while
  // before it sleeps, without the queue's lock, while requests come within
  // that while.
  void Loop() {
    PinTo(Seat::kPartner);
    hostThread_ = std::this_thread::get_id();
    const bool com = qel::platform::ComInitializeThread();
    queue_.Serve();
    if (com) qel::platform::ComUninitializeThread();
  }

  static inline BenchHost* current_ = nullptr;
  std::filesystem::path dir_;
  std::string configuration_;
  void* library_ = nullptr;
  QEL_INIT_FN init_ = nullptr;
  QEL_PERFORM_FN perform_ = nullptr;
  int32_t printOperation_ = -1;
  std::string text_;
  std::thread thread_;
  std::thread::id hostThread_;
  qel::platform::TaskQueue queue_{std::chrono::microseconds(200)};
};

}  // namespace qel::bench
