/*
 * Makes a directory under the system's temporary one on construction and deletes it with its
 * contents on destruction; copying is barred so that one object owns the removal.
 */
#pragma once
// A directory of its own for each test, removed afterwards.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace qel::test {

class TempDir {
 public:
  TempDir() {
    // Shared by the whole process: two objects made in the same clock tick still differ here.
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("qel_settings_" + std::to_string(stamp) + "_" + std::to_string(std::random_device{}()) + "_" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test
