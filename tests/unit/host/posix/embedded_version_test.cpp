// Where library files carry no version resource, GetFileInfo reads the
// module's embedded version block: found anywhere in the file, the first
// whole block of the right layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_test_util.h"
#include "qel/dialog_records.h"
#include "qel/embedded_version.h"
#include "qel/host_libraries.h"

namespace {

// The size argument only fills the Size field; the returned string is the whole struct whatever it
// says. Block(9, "Old", 100) therefore has a valid marker but declares a different layout, which
// the reader must pass over.
std::string Block(uint16_t major, const char* maker, uint32_t size = sizeof(QEL_EMBEDDED_VERSION)) {
  QEL_EMBEDDED_VERSION block;
  std::memset(&block, 0, sizeof block);
  std::memcpy(block.Marker, qel::kEmbeddedVersionMarker, sizeof block.Marker);
  block.Size = size;
  block.Major = major;
  block.Minor = 2;
  block.Release = 3;
  block.Build = 4;
  // The rest of the field stays zero as long as maker is shorter than it; a longer one would leave
  // no terminator.
  std::strncpy(block.CompanyName, maker, sizeof block.CompanyName);
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

std::string Junk(size_t size) {
  std::string junk(size, '\0');
  // Bytes depend only on the index, so each run searches the same filler: 7 at index 0, 138 at
  // index 1.
  for (size_t i = 0; i < size; ++i) junk[i] = static_cast<char>((i * 131 + 7) % 251);
  return junk;
}

TEST(EmbeddedVersion, FirstWholeBlockOfTheLayoutIsRead) {
  qel::test::TempDir temp;
  const std::string unterminated = [] {
    std::string block = Block(8, "");
    // Fills the company name to its last byte, leaving no zero to end it.
    std::memset(&block[offsetof(QEL_EMBEDDED_VERSION, CompanyName)], 'x', sizeof(QEL_EMBEDDED_VERSION::CompanyName));
    return block;
  }();
  const std::string marker(qel::kEmbeddedVersionMarker, sizeof qel::kEmbeddedVersionMarker);
  // In "across pieces" the block starts at 65536 - 70 = 65466, so its first 70 bytes lie before
  // the boundary and the rest behind it.
  const struct {
    const char* name;
    std::string bytes;
    uint16_t major;  // 0: no version
    const char* maker;
  } cases[] = {
      {"plain", Block(1, "Maker one"), 1, "Maker one"},
      {"after junk", Junk(1000) + Block(5, "Five"), 5, "Five"},
      // 64 KiB pieces: a block across the first boundary, and one far behind.
      {"across pieces", Junk(65536 - 70) + Block(6, "Six") + Junk(100), 6, "Six"},
      {"far in", Junk(300000) + Block(7, "Seven"), 7, "Seven"},
      {"two blocks", Block(1, "First") + Block(2, "Second"), 1, "First"},
      {"other layout first", Block(9, "Old", 100) + Junk(10) + Block(3, "Three"), 3, "Three"},
      {"unterminated first", unterminated + Block(4, "Four"), 4, "Four"},
      {"bare marker", Junk(50) + marker + Junk(20), 0, ""},
      {"cut at the end", Junk(50) + Block(1, "Cut").substr(0, 100), 0, ""},
      {"empty file", "", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string path = temp.Write(std::string(c.name) + ".so", c.bytes);
    __QEL_FILE_VERSION version;
    // With this fill, a zero seen after a failed read must have been written by GetFileInfo.
    std::memset(&version, 0xCC, sizeof version);
    EXPECT_EQ(GetFileInfo(path.c_str(), &version, 0x0409), c.major != 0) << c.name;
    EXPECT_EQ(version.Major, c.major) << c.name;
    EXPECT_EQ(version.Minor, c.major ? 2 : 0) << c.name;
    EXPECT_EQ(version.Build, c.major ? 4 : 0) << c.name;
    EXPECT_STREQ(version.CompanyName, c.maker) << c.name;
  }
}

}  // namespace
