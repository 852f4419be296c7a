#pragma once
// What the host takes from its own libraries (data, texts) and from the
// printer emulator's control side. Kept in one place so the host logic reads
// the same whatever stands behind it.
#include <cstdint>
#include <functional>
#include <string>

#include "qel/guid.h"

namespace qel::host {

// The host library's data, in the SQLite file at `path`.
bool DataOpen(const std::string& path, std::string* error);
void DataClose();
// Host operation number for an operation GUID; false when the host has none.
bool DataFindOperationId(const GUID& guid, int32_t* id);
// Host operation number that runs driver commands (-1 while unknown).
int32_t DataDriverOperationId();
// The host's integer key for a component kind; -1 when unknown.
int32_t DataComponentKey(const GUID& componentGuid);
// Seed a small demonstration shop if the data is empty.
void DataSeedDemo();

// Information directory of the text library (holds the message files).
void TextsSetInfDir(const std::string& directory);

// The emulator: where its state lives and where its paper tape goes.
using TapeSink = std::function<void(const std::string& utf8Line)>;
bool EmulatorSetUp(const std::string& stateDirectory, TapeSink sink, std::string* error);
void EmulatorShutDown();

}  // namespace qel::host
