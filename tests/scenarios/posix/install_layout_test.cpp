// Where qelhost finds the files it ships with: beside itself in a build,
// under lib/qel/ and share/qel/ of the prefix when installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../scenario_support.h"
#include "install_layout.h"
#include "qel/platform/system.h"

namespace qel::host::scenario {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "";
}

TEST(InstallLayout, ABuildKeepsEverythingBesideQelhostAnInstallSplitsIt) {
  const fs::path root = fs::path(platform::TempDirectory()) /
                        ("qel-layout-" + std::to_string(Unique()) + "-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const std::string build = (root / "build" / "bin").string() + "/";
  Touch(root / "build" / "bin" / QEL_MODULE_FILE_NAME);
  fs::create_directories(root / "build" / "bin" / "inf");
  const std::string installedBin = (root / "usr" / "bin").string() + "/";
  fs::create_directories(installedBin);
  Touch(root / "usr" / "lib" / "qel" / QEL_MODULE_FILE_NAME);
  fs::create_directories(root / "usr" / "share" / "qel" / "inf");

  EXPECT_EQ(KitLibraryDirectory(build), build);
  EXPECT_EQ(KitDataDirectory(build), build);
  EXPECT_EQ(KitLibraryDirectory(installedBin), (root / "usr" / "lib" / "qel").string() + "/");
  EXPECT_EQ(KitDataDirectory(installedBin), (root / "usr" / "share" / "qel").string() + "/");
  // Nothing installed either: beside the program, where the failure names it.
  const std::string bare = (root / "bare").string() + "/";
  fs::create_directories(bare);
  EXPECT_EQ(KitLibraryDirectory(bare), bare);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qel::host::scenario
