// The code page table against the system's own converter.
#include <gtest/gtest.h>
#include <windows.h>

#include "qel/platform/text.h"

namespace qel::platform {
namespace {

TEST(Cp1251, AgreesWithTheSystemForEveryAssignedByte) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned
    const char in = static_cast<char>(b);
    WCHAR out[2] = {};
    ASSERT_EQ(MultiByteToWideChar(1251, 0, &in, 1, out, 2), 1) << b;
    EXPECT_EQ(Cp1251ToUtf16(std::string(1, in)), OleString(1, out[0])) << b;
  }
}

}  // namespace
}  // namespace qel::platform
