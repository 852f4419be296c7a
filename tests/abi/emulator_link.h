#pragma once
// The printer emulator's control side, as the tests use it.
#include <cstdint>
#include <string>

namespace qel::abitest {

// programDir: where the emulator library lies; registers its COM server
// where the OS needs that, points its state at stateDir and resets it.
bool EmulatorSetUp(const std::string& programDir, const std::string& stateDir, std::string* error);
void EmulatorShutDown();
// Every call of the driver method `method` answers `resultCode` from now on.
void EmulatorFail(const char* method, int32_t resultCode);
void EmulatorClearFaults();

}  // namespace qel::abitest
