#pragma once
// The host of the fuzz targets that drive the built module: it loads the
// module by name from beside the program, keeps the host's data in memory
// (the demo shop), puts the printer emulator behind the driver, and answers
// the module's callbacks on the calling thread. The fuzz target's own thread
// is the host thread, so every driver command runs at once.
#include <cstdint>
#include <map>
#include <string>

#include "qel/host_records.h"

namespace qel::fuzz {

// The component's operations in registration order, then the host operation
// that runs driver commands.
constexpr int kOperationCount = 14;
enum OperationIndex : int {
  kOpPrinterAttributes = 0,
  kOpTenderCheck = 1,
  kOpTaxProgramming = 2,
  kOpTaxFilter = 3,
  kOpOpenShift = 4,
  kOpCloseShift = 5,
  kOpShiftTotals = 6,
  kOpPrintDocument = 7,
  kOpXReport = 8,
  kOpAnnulment = 9,
  kOpDriver = 13,
};

// The printer every component of the fuzz host uses.
constexpr int kDevice = 1;

class FuzzHost {
 public:
  // Set up on the first call; a host that cannot start aborts the process.
  static FuzzHost& Instance();

  // The module's exports.
  QEL_INIT_FN init = nullptr;
  QEL_PERFORM_FN perform = nullptr;
  QEL_DIRECT_FN direct = nullptr;
  QEL_GET_ERROR_INFO_FN errorInfo = nullptr;

  // A creation context the module accepts (language 0x0409).
  HostContext Context() const;
  // The configuration text the host keeps for a component (service requests 11, 12, 13).
  void SetConfiguration(int32_t objectId, const std::string& text) { configs_[objectId] = text; }
  // The host's number of an operation (OperationIndex); -1 until a component has registered.
  int32_t OperationId(int index) const;

  // A well-formed request of the host; the result block it came back with.
  __QEL_ERROR_INFO Request(int32_t objectId, int32_t mode, void* data = nullptr, uint32_t size = 0);
  __QEL_ERROR_INFO RunOperation(int32_t objectId, int index, void* data, uint32_t size);

  // What the host does in this run. StartRun clears it.
  void StartRun();
  // Yes/No questions are answered Yes this many times, then No.
  void AnswerYes(int times) { yesLeft_ = times; }
  // Just before the at-th driver dispatch from now on (1-based) the emulator
  // is told to fail its next call with code; lostAnswer: the call takes
  // effect but answers code.
  void FaultAtDispatch(int at, int code, bool lostAnswer);
  // The at-th service call of the run (1-based) is refused: the callback
  // returns false, or with refuseWithResult true answers Result 0.
  void RefuseServiceCall(int at, bool refuseWithResult);
  int Dispatches() const { return dispatches_; }
  // Whether the fault armed by FaultAtDispatch has been handed to the emulator.
  bool FaultArmed() const { return faultAt_ > 0 && dispatches_ >= faultAt_; }

 private:
  FuzzHost() = default;
  void Start();
  static bool QEL_CALL ServiceEntry(InitRequest* request, void* data, uint32_t dataSize);
  static bool QEL_CALL PerformEntry(PerformRequest* request, void* data, uint32_t dataSize);
  static bool QEL_CALL ThirdEntry(InitRequest* request, void* data, uint32_t dataSize);
  bool Service(InitRequest& request, void* data, uint32_t dataSize);
  bool DriverWork(PerformRequest& request, void* data, uint32_t dataSize);

  std::map<int32_t, std::string> configs_;
  int yesLeft_ = 0;
  int dispatches_ = 0, faultAt_ = 0, faultCode_ = 0;
  bool faultLostAnswer_ = false;
  int serviceCalls_ = 0, refuseAt_ = 0;
  bool refuseWithResult_ = false;
};

}  // namespace qel::fuzz
