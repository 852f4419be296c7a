// The fiscal component created through the module object, as the host's
// request mode 1 makes it: its initialisation fetches the stored configuration.
#include <optional>
#include <string>

#include "component/fiscal_component.h"
#include "framework/fixture.h"

namespace qel::test {
namespace {

using CreationTest = FrameworkTest;

TEST_F(CreationTest, FailedInitialisationLeavesNoComponent) {
  CQELDLL dll;  // the fiscal component: its initialisation asks for the configuration
  host.answers[kServiceConfigSize].answered = false;
  InitRequest request = Init(8, 1);
  HostContext context = Context();
  EXPECT_TRUE(dll.Init(&request, &context, sizeof context));
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, err::kLifecycle);
  EXPECT_EQ(request.Error.ErrorClass, kClassBoundary);
  EXPECT_EQ(dll.Find(8), nullptr);

  host.answers.clear();
  EXPECT_TRUE(Create(dll, 8));
}

// How the fiscal component takes the host's answer to the configuration size
// at creation: only a refused call fails it; any result but 1 means that the
// host holds none, and the defaults apply.
struct SizeAnswerCase {
  const char* name;
  Answer answer;
  std::optional<uint32_t> declaredSize;
  bool created;
  bool read;                     // request 12 sent and the text loaded
  const char* failureText = "";  // part of the creation's failure text
};

const SizeAnswerCase kSizeAnswerCases[] = {
    {"refused", {false, 1, 0, ""}, std::nullopt, false, false},
    {"result 0", {true, 0, 0, ""}, std::nullopt, true, false},
    {"result 2", {true, 2, 0, ""}, std::nullopt, true, false},
    {"failure with a code", {true, -2, 0x1234, "none"}, std::nullopt, true, false},
    {"result 1, size 0", {true, 1, 0, ""}, 0u, true, false},
    {"result 1", {true, 1, 0, ""}, std::nullopt, true, true},
    {"result 1, larger than any configuration", {true, 1, 0, ""}, 0x7FFFFFFFu, false, false, "2147483647 bytes"},
};

TEST_F(CreationTest, ConfigurationSizeAnswerAtCreation) {
  for (const SizeAnswerCase& c : kSizeAnswerCases) {
    SCOPED_TRACE(c.name);
    CQELDLL dll;  // the fiscal component
    host.configuration = "[GENERAL]\r\nPOSID=3\r\n";
    host.answers[kServiceConfigSize] = c.answer;
    host.declaredSize = c.declaredSize;
    host.requests.clear();
    InitRequest request = Init(8, 1);
    HostContext context = Context();
    EXPECT_TRUE(dll.Init(&request, &context, sizeof context));
    EXPECT_EQ(host.Count(kServiceConfigRead), c.read ? 1 : 0);
    if (!c.created) {
      EXPECT_EQ(request.Error.Result, -2);
      EXPECT_EQ(request.Error.ErrorCode, err::kLifecycle);
      EXPECT_EQ(request.Error.ErrorClass, kClassBoundary);
      EXPECT_NE(std::string(request.Error.Text).find(c.failureText), std::string::npos) << request.Error.Text;
      EXPECT_EQ(dll.Find(8), nullptr);
      continue;
    }
    EXPECT_EQ(request.Error.Result, 1);
    auto* fp = dynamic_cast<CQELFP*>(dll.Find(8));
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(fp->HasSettings());
    // Loaded: the stored POS number and six header lines; defaults: one.
    EXPECT_EQ(fp->Settings().POSID, c.read ? 3 : 1);
    EXPECT_EQ(fp->Settings().HeaderLines.size(), c.read ? 6u : 1u);
    EXPECT_EQ(fp->Settings().PaymentMeans.size(), 4u);
    InitRequest destroy = Init(8, 2);
    EXPECT_TRUE(dll.Init(&destroy, nullptr, 0));
  }
}

}  // namespace
}  // namespace qel::test
