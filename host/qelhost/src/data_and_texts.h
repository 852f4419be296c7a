#pragma once
// What the host takes from its own libraries: its data from qeldblib (the
// SQLite file, reference lists, tax schemas) and its texts from qelxlib. The
// host logic calls these rather than the libraries' C functions.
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

}  // namespace qel::host
