// The stored form of a protected credential, over any protector.
#include "qel/platform/credentials.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::platform {
namespace {

// Reversible, so that the form can be checked without a key.
class MirrorProtector final : public CredentialProtector {
 public:
  // Puts an 'M' before the reversed text, so "4711" becomes "M1174". A refusal sets the problem
  // and leaves the blob as it was.
  bool Protect(const std::string& plain, std::string* blob, std::string* problem) override {
    if (refuse) {
      *problem = "refused";
      return false;
    }
    *blob = "M" + std::string(plain.rbegin(), plain.rend());
    return true;
  }
  bool Unprotect(const std::string& blob, std::string* plain, std::string* problem) override {
    if (blob.empty() || blob[0] != 'M') {
      *problem = "not ours";
      return false;
    }
    // The reverse range ends one short of rend, which leaves out the leading 'M': "M1174" gives
    // "4711".
    plain->assign(blob.rbegin(), blob.rend() - 1);
    return true;
  }
  bool refuse = false;
};

TEST(Base64, StandardAlphabetPaddedAndStrict) {
  // The last pair needs an explicit length because its bytes contain a zero. Its text also covers
  // both '/' and '+'.
  const struct {
    std::string bytes;
    const char* text;
  } pairs[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xFF\x00\xFE", 3), "/wD+"}};
  for (const auto& p : pairs) {
    EXPECT_EQ(Base64Encode(p.bytes), p.text);
    std::string back;
    EXPECT_TRUE(Base64Decode(p.text, &back)) << p.text;
    EXPECT_EQ(back, p.bytes) << p.text;
  }
  // Missing padding, too much padding, data after padding, white space and a '=' in the middle are
  // each refused, and the output keeps its old value.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm=v"}) {
    std::string out = "kept";
    EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
    EXPECT_EQ(out, "kept") << bad;
  }
}

TEST(ProtectedText, SealedValuesOpenAndPlainOnesPassAsLegacy) {
  MirrorProtector protector;
  std::string stored, plain, problem;
  ASSERT_TRUE(ProtectText("4711", &protector, &stored, &problem)) << problem;
  EXPECT_TRUE(IsProtectedText(stored));
  EXPECT_EQ(stored.find("4711"), std::string::npos);
  ASSERT_TRUE(UnprotectText(stored, &protector, &plain, &problem)) << problem;
  EXPECT_EQ(plain, "4711");

  EXPECT_FALSE(IsProtectedText("30"));
  EXPECT_TRUE(UnprotectText("30", nullptr, &plain, nullptr)) << "a legacy value needs no protector";
  EXPECT_EQ(plain, "30");
}

TEST(ProtectedText, FailuresNeverGiveOrWriteTheClearValue) {
  MirrorProtector protector;
  std::string plain = "stale", problem;
  // Correct Base64 under the right prefix, but the blob starts with 'X', so the refusal comes from
  // the protector and not from the decoder.
  const std::string sealed = std::string(kProtectedPrefix) + Base64Encode("X1174");
  for (const std::string& stored :
       {std::string("prot1:"), std::string("prot1:!!!!"), std::string("prot1:QUJ"), sealed}) {
    // Reset in each round, so an empty result proves that this very call cleared it.
    plain = "stale";
    EXPECT_FALSE(UnprotectText(stored, &protector, &plain, &problem)) << stored;
    EXPECT_TRUE(plain.empty()) << stored;
  }
  // A well-formed sealed value still cannot be opened without a protector; only legacy values can
  // do without one.
  EXPECT_FALSE(UnprotectText(std::string(kProtectedPrefix) + Base64Encode("M1"), nullptr, &plain, &problem));

  std::string stored = "untouched";
  protector.refuse = true;
  EXPECT_FALSE(ProtectText("4711", &protector, &stored, &problem));
  EXPECT_EQ(problem, "refused");
  EXPECT_FALSE(ProtectText("4711", nullptr, &stored, &problem));
  // Holds after both failures, the refusing protector and the null one: a caller's stored value is
  // replaced only on success.
  EXPECT_EQ(stored, "untouched");
  EXPECT_EQ(problem.find("4711"), std::string::npos);
}

}  // namespace
}  // namespace qel::platform
