#pragma once
// The two file operations the state files rely on, as each system offers
// them (posix/ and win32/, chosen by the build).
#include <cstdint>
#include <filesystem>

namespace qel::emulator {

// Puts `from` in the place of `to` in one step, replacing it: whoever opens
// `to` finds the old file or the new one whole, never a mix or none.
bool ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Cuts a file back to its first `size` bytes.
bool CutFileTo(const std::filesystem::path& path, uint64_t size);

}  // namespace qel::emulator
