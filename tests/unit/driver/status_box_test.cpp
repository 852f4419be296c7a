// The COM status test of reads and methods, the missing-driver assertion and
// what each answer of their question box does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_host.h"

namespace qel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using platform::QuestionAnswer;

// Compared as the exact end of each box text, line break included.
const std::string kQuestion = "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
// A customer status: the system has no text for it.
constexpr HRESULT kStatusWithoutText = static_cast<HRESULT>(0xA0041234);

// "<head> @ command_calls.cpp/<line><question>", with a line number.
void ExpectBoxText(const std::string& text, const std::string& head) {
  // The line number is left open, so edits that shift code in command_calls.cpp do not break these
  // tests.
  EXPECT_THAT(text, StartsWith(head + " @ command_calls.cpp/"));
  EXPECT_THAT(text, EndsWith(kQuestion));
  const size_t at = text.find(" @ command_calls.cpp/") + std::string(" @ command_calls.cpp/").size();
  // What lies between the slash and the question: for "command_calls.cpp/120" followed by the
  // question this is "120".
  const std::string line = text.substr(at, text.size() - kQuestion.size() - at);
  // Needed beside the digit test, because find_first_not_of reports npos for an empty string as
  // well.
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
}

class StatusBoxTest : public ::testing::Test, public DriverFixture {};

// Covers both forms of the text: E_FAIL has a system message, which follows the quoted member
// name, while the customer status falls back to its number.
TEST_F(StatusBoxTest, FailedStatusAsksWithTheSystemTextOrTheNumber) {
  driver.FailCall("GetStatus", E_FAIL);
  driver.FailCall("CancelCheck", kStatusWithoutText);
  commands.RunCommand(ocGetShortECRStatus);
  commands.RunCommand(ocCancelCheck);
  const auto asked = questions.AskedSoFar();
  ASSERT_THAT(asked, SizeIs(2));
  EXPECT_EQ(asked[0].caption, "HRCHECK: ");
  ExpectBoxText(asked[0].text, "'GetStatus': " + platform::SystemErrorText(E_FAIL));
  EXPECT_EQ(asked[1].caption, "HRCHECK: ");
  // The same 32 bits twice, in hex and as a signed number: 0xA0041234 is 2684621364, and less 2^32
  // that is -1610345932.
  ExpectBoxText(asked[1].text, "(CancelCheck) Error: A0041234 (-1610345932)");
}

TEST_F(StatusBoxTest, WritesAreNotTested) {
  driver.FailCall("put_DeviceEnabled", E_FAIL);
  commands.RunCommand(ocDeactivate);
  EXPECT_THAT(questions.AskedSoFar(), IsEmpty());
}

// goesOn tells whether the command carries on with its remaining driver calls after the box.
struct AnswerCase {
  const char* name;
  QuestionAnswer answer;
  bool goesOn;
};

const AnswerCase kAnswers[] = {
    {"noGoesOn", QuestionAnswer::No, true},
    {"cancelGoesOn", QuestionAnswer::Cancel, true},
    {"yesAbandons", QuestionAnswer::Yes, false},
};

class StatusAnswerTest : public StatusBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

// GetStatus fails in the middle of ocActivate. If the command goes on, it reaches SetValue and
// ends with 0 despite the failed status; if it is abandoned, GetStatus stays the last call on
// record, so not even the result code is read afterwards.
TEST_P(StatusAnswerTest, FailedMethod) {
  questions.Queue({GetParam().answer});
  driver.FailCall("GetStatus", E_FAIL);
  commands.RunCommand(ocActivate);
  if (GetParam().goesOn) {
    EXPECT_EQ(driver.Calls().back(), "SetValue");
    EXPECT_EQ(commands.ResultCode, 0);
  } else {
    EXPECT_EQ(driver.Calls().back(), "GetStatus");
    EXPECT_EQ(commands.ResultCode, kResultAbandoned);
    EXPECT_EQ(commands.ResultDescription, kAbandonedText);
  }
}

TEST_P(StatusAnswerTest, MissingDriver) {
  questions.Queue({GetParam().answer});
  // Without the object the command meets the assertion instead of a failed status, hence the other
  // caption and text below.
  commands.DriverObject.Reset();
  commands.RunCommand(ocCancelCheck);
  const auto asked = questions.AskedSoFar();
  ASSERT_THAT(asked, SizeIs(1));
  EXPECT_EQ(asked[0].caption, "_ASSERTE: ");
  ExpectBoxText(asked[0].text, "intf != 0");
  // Either way there is nothing to call: the command ends with a result of its own.
  EXPECT_EQ(commands.ResultCode, GetParam().goesOn ? kResultNoDriver : kResultAbandoned);
}

// The name field becomes the end of the test name, as in FailedMethod/noGoesOn, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, StatusAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// The scripted driver still fills in 0 beside the failing status. Taking that 0 would pass for
// success, so the status itself has to become the result.
TEST_F(StatusBoxTest, AnUnreadableResultIsNoSuccess) {
  driver.FailCall("get_ResultCode", kStatusWithoutText);
  commands.RunCommand(ocCancelCheck);
  EXPECT_EQ(commands.ResultCode, kStatusWithoutText);
}

TEST_F(StatusBoxTest, AbandonedCommandEndsTheRetryStepAtOnce) {
  questions.Queue({QuestionAnswer::Yes});
  driver.FailCall("CancelCheck", E_FAIL);
  __QEL_ERROR_INFO block;
  ResetBlock(block, kObjectId, 0);
  // Stays 0 if nothing is thrown, which the comparison below then reports.
  uint32_t thrown = 0;
  try {
    commands.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck",
                                  FiscalError{0xB0021, 39, "Failed to void receipt."});
  } catch (const ErrorCode& e) {
    thrown = e.code;
  }
  // Two codes are in play: the exception carries the one of the step, 0xB0021, while the block
  // holds the general code for a failed command along with the abandoned text.
  EXPECT_EQ(thrown, 0xB0021u);
  // The answer in the box has already settled the matter, so the operator is not asked again
  // whether to retry.
  EXPECT_THAT(host.Dialogs(), IsEmpty());
  EXPECT_EQ(block.ErrorCode, fiscal_err::kCommandFailed.code);
  EXPECT_THAT(std::string(block.Text), HasSubstr(kAbandonedText));
  EXPECT_THAT(host.LogLines(), SizeIs(1));
  // The command stopped at the box: nothing after CancelCheck reached the driver.
  EXPECT_THAT(driver.Calls(), ElementsAre("CancelCheck"));
}

TEST_F(StatusBoxTest, CreationFailureAsksAndLeavesNoDriver) {
  // Replaces the creation step with one that fails the way COM does for an unregistered class:
  // null pointer and failing status together.
  commands.CreateDriverObject = [](IUnknown** unknown) {
    *unknown = nullptr;
    return static_cast<HRESULT>(REGDB_E_CLASSNOTREG);
  };
  commands.RunCommand(ocCreateDriver);
  EXPECT_FALSE(commands.DriverObject);
  // Exactly one question: the failed creation shows up as the missing-object assertion, with no
  // status box in addition.
  ASSERT_THAT(questions.AskedSoFar(), SizeIs(1));
  EXPECT_EQ(questions.AskedSoFar()[0].caption, "_ASSERTE: ");
  ExpectBoxText(questions.AskedSoFar()[0].text, "intf != 0");
}

// The hook's exception travels out of CancelCheck, yet RunCommand returns normally; the failure is
// visible only in the result code and in the description, which keeps the exception's text.
TEST_F(StatusBoxTest, AFaultInsideTheDispatcherStaysInside) {
  driver.OnCall = [](const std::string& call) {
    if (call == "CancelCheck") throw std::runtime_error("driver broke");
  };
  commands.RunCommand(ocCancelCheck);
  EXPECT_EQ(commands.ResultCode, kResultDispatchFailed);
  EXPECT_THAT(commands.ResultDescription, HasSubstr("driver broke"));
}

}  // namespace
}  // namespace qel::test
