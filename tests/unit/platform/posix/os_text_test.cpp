// The code page table against the C library's own converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include "qel/platform/text.h"

namespace qel::platform {
namespace {

TEST(Cp1251, AgreesWithIconvForEveryAssignedByte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Starts at 1, so the zero byte is not compared.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << b;
    // The output size less the space left is the number of bytes iconv wrote, for example 2 for a
    // Cyrillic letter. The buffer has no terminator to rely on.
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, in[0])), std::string(out, sizeof out - outLeft)) << b;
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace qel::platform
