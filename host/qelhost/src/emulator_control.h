#pragma once
// The host's side of the printer emulator: its control API (fprnemu/control.h)
// as the host uses it, to set the emulator up, read back a printer, inject
// faults and look in the printer's journal. The module itself reaches the
// printer only through the driver's COM interface.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel::host {

// The emulator: where its state lives and where its paper tape goes.
using TapeSink = std::function<void(const std::string& utf8Line)>;
bool EmulatorSetUp(const std::string& stateDirectory, TapeSink sink, std::string* error);
void EmulatorShutDown();

// Read-back and control of one emulated printer (its device number).
struct PrinterStatus {
  int mode = 0;
  int receipt = 0;  // 0 none, 1 sale, 2 return, 3 annulment
  bool shiftOpen = false;
  int shiftNumber = 0;
  int documentNumber = 0;
  double cash = 0;  // roubles
};
PrinterStatus EmulatorStatus(int device);
std::string EmulatorCaption(int device, int purpose);  // cp1251
double EmulatorClockOffset(int device);                // seconds ahead of local time
void EmulatorSetClockOffset(int device, double seconds);
// Faults of the emulator's driver methods: kind "fail" (the next `count`
// calls answer `code`), "lose" (they take effect but answer `code`),
// "always" (every call answers `code`), "clear" (all faults removed).
bool EmulatorFault(const std::string& kind, const std::string& method, int count, int code);
// False when the printer has no such field; text is cp1251.
bool EmulatorTableField(int device, int table, int row, int field, int* number, std::string* text);

// The whole paper tape of a device, as the emulator keeps it in its state
// directory: its UTF-8 lines and the byte offset where each begins, and the
// offsets of the tear lines the printer printed (the newest 1000).
struct PaperTape {
  std::vector<std::string> lines;
  std::vector<int64_t> starts;
  std::vector<int64_t> tears;
};
PaperTape EmulatorTape(const std::string& stateDirectory, int device);

// A fiscal document the printer completed, from its journal.
enum ClosedDocumentType { kClosedSale = 1, kClosedReturn = 2, kClosedAnnulment = 3, kClosedCashIn = 4, kClosedCashOut = 5 };
struct ClosedDocument {
  int32_t number = 0;
  int32_t type = kClosedSale;
  double total = 0;     // roubles
  double closedAt = 0;  // printer clock
};
// The printer's closed documents numbered above `afterNumber`, oldest first.
std::vector<ClosedDocument> EmulatorClosedDocuments(int device, int32_t afterNumber);

}  // namespace qel::host
