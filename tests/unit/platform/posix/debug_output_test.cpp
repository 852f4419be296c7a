// A host program catches the debugger output by exporting qel_debug_output_sink.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "qel/platform/system.h"
#include "qel/qel_call.h"

namespace {
// Collects the text that DebugOutput hands to the exported sink so that tests can compare whole
// lines. The sink appends and TakeLines reads and empties the list, both under the mutex; tests
// call TakeLines first to drop what earlier ones left.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;
}  // namespace

// C linkage keeps the name unmangled, so it can be found by name.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char* text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.emplace_back(text);
}

namespace qel::platform {
namespace {

std::vector<std::string> TakeLines() {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  return std::exchange(g_lines, {});
}

TEST(DebugOutput, GoesToTheHostsSink) {
  TakeLines();
  DebugOutput("=== FELIX === call");
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"=== FELIX === call"});
}

TEST(DebugOutput, IsListenedThroughASinkUnlessATestSaysOtherwise) {
  EXPECT_TRUE(DebugOutputListened());  // the sink gives no answer of its own
  SetDebugOutputListenedForTesting(0);
  EXPECT_FALSE(DebugOutputListened());
  // -1 withdraws the override; left at 0 it would carry over into later tests.
  SetDebugOutputListenedForTesting(-1);
  EXPECT_TRUE(DebugOutputListened());
}

TEST(AskTaskModal, WithoutABoxLogsTheQuestionAndAnswersYes) {
  TakeLines();
  EXPECT_EQ(AskTaskModal("HRCHECK: ", "'get_Mode': failed"), QuestionAnswer::Yes);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"HRCHECK: 'get_Mode': failed"});
}

TEST(TempDirectory, FollowsTmpdir) {
  const char* old = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(TempDirectory(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempDirectory(), "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace qel::platform
