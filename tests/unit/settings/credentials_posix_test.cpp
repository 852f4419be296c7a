#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "qel/platform/credentials.h"
#include "settings/settings.h"
#include "temp_dir.h"

namespace qel {
namespace {

TEST(SecretboxProtector, CreatesAnOwnerOnlyKeyOnFirstUseAndReusesIt) {
  test::TempDir dir;
  auto first = platform::CreateCredentialProtector(dir.Path());
  std::string blob, plain, problem;
  ASSERT_TRUE(first->Protect("30", &blob, &problem)) << problem;

  struct stat st {};
  ASSERT_EQ(stat(dir.File("qelfpf.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto second = platform::CreateCredentialProtector(dir.Path());  // a later process
  ASSERT_TRUE(second->Unprotect(blob, &plain, &problem)) << problem;
  EXPECT_TRUE(plain == "30");
}

TEST(SecretboxProtector, RefusesAKeyFileOthersCanRead) {
  test::TempDir dir;
  std::ofstream(dir.File("qelfpf.key"), std::ios::binary) << std::string(32, 'k');
  chmod(dir.File("qelfpf.key").c_str(), 0644);
  std::string blob, problem;
  EXPECT_FALSE(platform::CreateCredentialProtector(dir.Path())->Protect("xyzzy-pass", &blob, &problem));
  EXPECT_NE(problem.find("owner only"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("xyzzy"), std::string::npos);
  EXPECT_FALSE(platform::CreateCredentialProtector("")->Protect("xyzzy-pass", &blob, &problem)) << "no key in the working directory";
}

TEST(SecretboxProtector, PasswordSealedUnderAnotherMachinesKeyDoesNotLoad) {
  test::TempDir here, elsewhere;
  InstallationDefaults defaults{"1", "30", true, ""};
  CQELFPCfg writer(defaults, platform::CreateCredentialProtector(elsewhere.Path()));
  writer.Password = "4711";
  CQELFPCfg reader(defaults, platform::CreateCredentialProtector(here.Path()));
  reader.LoadFromText(writer.SaveToText(""));
  EXPECT_TRUE(reader.Password.empty());
  EXPECT_TRUE(reader.CredentialsUnreadable());
}

}  // namespace
}  // namespace qel
