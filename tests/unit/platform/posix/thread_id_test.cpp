#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qel/platform/sync.h"

namespace qel::platform {
namespace {

// The id is kept per thread; a forked child must not keep its parent's.
TEST(CurrentThreadId, IsTheSystemsInAForkedChild) {
  const uint64_t parent = CurrentThreadId();
  ASSERT_EQ(parent, static_cast<uint64_t>(syscall(SYS_gettid)));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CurrentThreadId() == static_cast<uint64_t>(syscall(SYS_gettid)) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CurrentThreadId(), parent);
}

}  // namespace
}  // namespace qel::platform
