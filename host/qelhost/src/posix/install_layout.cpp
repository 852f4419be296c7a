#include "install_layout.h"

#include <filesystem>

namespace qel::host {
namespace {

namespace fs = std::filesystem;

// The folder beside the program when it holds `probe` (a build), else the
// installed folder `installed` relative to the program's bin/.
std::string Beside(const std::string& programDir, const char* probe, const char* installed) {
  std::error_code ec;
  if (fs::exists(fs::path(programDir) / probe, ec)) return programDir;
  const fs::path dir = (fs::path(programDir) / installed).lexically_normal();
  if (!fs::exists(dir, ec)) return programDir;
  return dir.string() + "/";
}

}  // namespace

std::string KitLibraryDirectory(const std::string& programDir) {
  return Beside(programDir, QEL_MODULE_FILE_NAME, "../lib/qel");
}

std::string KitDataDirectory(const std::string& programDir) { return Beside(programDir, "inf", "../share/qel"); }

}  // namespace qel::host
