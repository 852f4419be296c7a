// The per-machine key of the POSIX credential protector (libsodium secretbox).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "qel/platform/credentials.h"
#include "temp_dir.h"

namespace qel::platform {
namespace {

TEST(SecretboxProtector, CreatesAnOwnerOnlyKeyOnFirstUseAndReusesIt) {
  test::TempDir dir;
  auto first = CreateCredentialProtector(dir.Path());
  std::string blob, plain, problem;
  ASSERT_TRUE(first->Protect("30", &blob, &problem)) << problem;

  struct stat st {};
  ASSERT_EQ(stat(dir.File("qelfpf.key").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A new protector over the same folder must read the stored key; with a fresh key it could not
  // open the blob.
  auto second = CreateCredentialProtector(dir.Path());  // a later process
  ASSERT_TRUE(second->Unprotect(blob, &plain, &problem)) << problem;
  EXPECT_TRUE(plain == "30");
}

TEST(SecretboxProtector, RefusesAKeyFileOthersCanRead) {
  test::TempDir dir;
  // 32 bytes is the key length of secretbox, so only the 0644 mode is left as a reason to refuse.
  std::ofstream(dir.File("qelfpf.key"), std::ios::binary) << std::string(32, 'k');
  chmod(dir.File("qelfpf.key").c_str(), 0644);
  std::string blob, problem;
  EXPECT_FALSE(CreateCredentialProtector(dir.Path())->Protect("xyzzy-pass", &blob, &problem));
  EXPECT_NE(problem.find("owner only"), std::string::npos) << problem;
  // The problem text must not repeat the value that was to be protected.
  EXPECT_EQ(problem.find("xyzzy"), std::string::npos);
  EXPECT_FALSE(CreateCredentialProtector("")->Protect("xyzzy-pass", &blob, &problem))
      << "no key in the working directory";
}

}  // namespace
}  // namespace qel::platform
