/*
 * Wraps the POSIX rename and truncate calls, turning failure into false with the cause left in
 * errno; rename needs both paths on one file system.
 */
#include "file_steps.h"

#include <unistd.h>

#include <cstdio>

namespace qel::emulator {

// rename(2) replaces the target atomically.
bool ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CutFileTo(const std::filesystem::path& path, uint64_t size) {
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

}  // namespace qel::emulator
