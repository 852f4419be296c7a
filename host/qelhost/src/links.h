#pragma once
// What the host takes from its own libraries (data, texts) and from the
// printer emulator's control side. Kept in one place so the host logic reads
// the same whatever stands behind it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qel/guid.h"

namespace qel::host {

// The host library's data, in the SQLite file at `path`.
bool DataOpen(const std::string& path, std::string* error);
void DataClose();
// Host operation number for an operation GUID; false when the host has none.
bool DataFindOperationId(const GUID& guid, int32_t* id);
// Host operation number that runs driver commands (-1 while unknown).
int32_t DataDriverOperationId();
// The host library's integer key for a component GUID (the same for
// service request 5 and the host's own template commands); -1 on a failure.
int32_t DataComponentKey(const GUID& componentGuid);
// Seed a small demonstration shop if the data is empty; false on a failure.
bool DataSeedDemo();

// One row of the host's reference data: the tax rate (hundredths of a
// percent) in value, 0 for tenders; the name is cp1251.
struct DataRow {
  int32_t id = 0;
  std::string name;
  double value = 0;
};
std::vector<DataRow> DataTenders();
std::vector<DataRow> DataTaxes();
// A tax schema as the module reads it: its name and its groups of tax IDs.
struct DataTaxSchema {
  int32_t id = 0;
  std::string name;  // cp1251
  std::vector<std::vector<int32_t>> groups;
};
std::vector<DataTaxSchema> DataTaxSchemas();

// Information directory of the text library (holds the message files).
void TextsSetInfDir(const std::string& directory);
// Name of the text library's dialog settings file in that directory.
const char* TextsSettingsFileName();
// The display the module's dialogs are laid out for; 0 asks the system.
void TextsSetDisplay(int32_t shellWidth, int32_t bitsPerPixel, bool touchScreen);
// Called when a module dialog is shown (true) or hidden; empty stops the calls.
void TextsOnModal(std::function<void(bool shown)> notice);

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
