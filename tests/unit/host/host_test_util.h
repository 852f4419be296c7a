#pragma once
// Temporary files for the host library tests; each test gets its own directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace qel::test {

class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qel_host_") + (info ? info->name() : "test");
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = base / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Directory with a trailing separator, as the host libraries expect it.
  std::string Dir() const { return (path_ / "").string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = (path_ / name).string();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_NE(f, nullptr) << file;
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test
