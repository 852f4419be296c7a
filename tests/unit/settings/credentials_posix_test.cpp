// A password sealed with the per-machine key of the POSIX builds.
#include <gtest/gtest.h>

#include "platform/temp_dir.h"
#include "qel/platform/credentials.h"
#include "settings/settings.h"

namespace qel {
namespace {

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
