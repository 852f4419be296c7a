// The module's table of error codes and texts against the message file it
// ships: a text in the workstation's language is found by its message number,
// so each number must be the one whose English text is the default.
#include "framework/error_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qel/guid.h"
#include "qel/host_libraries.h"

namespace qel {
namespace {

constexpr uint16_t kEnglish = 0x0409, kRussian = 0x0419;

std::string Shipped(int32_t number, uint16_t language) {
  char buffer[1025] = {};
  EXPECT_TRUE(LoadMessageTextEx(kMessageFileName, number, buffer, sizeof buffer, "", language, kEnglish));
  return buffer;
}

TEST(ErrorCodes, EachCodeAndEachMessageNumberIsUsedOnce) {
  std::set<uint32_t> codes;
  std::set<int32_t> messages;
  for (const FiscalError& failure : fiscal_err::kAll) {
    EXPECT_TRUE(codes.insert(failure.code).second) << std::hex << failure.code;
    if (failure.message != kNoMessage) {
      EXPECT_TRUE(messages.insert(failure.message).second) << failure.message;
    }
  }
  for (const MessageText& text : msg::kAll) EXPECT_TRUE(messages.insert(text.number).second) << text.number;
}

TEST(ErrorCodes, DefaultTextsAreTheEnglishTextsOfTheirMessages) {
  for (const FiscalError& failure : fiscal_err::kAll) {
    if (failure.message == kNoMessage) continue;
    SCOPED_TRACE(failure.message);
    const std::string english = Shipped(failure.message, kEnglish);
    // A failed printer command asks whether to try again.
    const std::string question = "/L/BError: " + std::string(failure.text) + " Retry?";
    EXPECT_TRUE(english == failure.text || english == question) << english;
    EXPECT_NE(Shipped(failure.message, kRussian), english);
  }
  for (const MessageText& text : msg::kAll) {
    SCOPED_TRACE(text.number);
    EXPECT_EQ(Shipped(text.number, kEnglish), text.text);
    EXPECT_NE(Shipped(text.number, kRussian), text.text);
  }
}

}  // namespace
}  // namespace qel
