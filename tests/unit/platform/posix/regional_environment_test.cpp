// The POSIX workstation is the process environment: a host sets it before it
// loads the module.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qel/platform/regional.h"

namespace qel::platform {
namespace {

// Sets a variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RegionalSettings, WorkstationFollowsTheProcessEnvironment) {
  {
    ScopedVariable all("LC_ALL", "ru_RU.UTF-8");
    EXPECT_EQ(WorkstationRegionalSettings(), RussianRegionalSettings());
  }
  ScopedVariable all("LC_ALL", "C");
  EXPECT_EQ(WorkstationRegionalSettings(), EnglishRegionalSettings());
}

}  // namespace
}  // namespace qel::platform
