// QELXLIB stand-in: message texts, error texts, placeholders, money rounding
// and the settings files, through the functions the module imports.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qelxlib/host_api.h"

namespace {

// Calls the host library functions with caller-owned buffers and compares the text, number or
// return value that comes back. The message and error tests mostly write a small message file into
// the fixture's own directory, then read it back by number and language id to see which source of
// text wins. The placeholder and rounding tests need no files. The information directory is state
// that outlives a call, so the fixture puts the default back after each test.
constexpr uint16_t kEn = 0x0409, kRu = 0x0419;

std::string Message(const char* file, int32_t number, const char* def, uint16_t language, uint16_t module,
                    uint32_t size = 1025) {
  // The filler is not zero, so a result that lacks its terminator shows up as trailing 0x7F
  // characters in the comparison instead of passing by luck.
  std::string buffer(size, '\x7F');
  EXPECT_TRUE(LoadMessageTextEx(file, number, buffer.data(), size, def, language, module));
  return std::string(buffer.c_str());
}

class QelXLib : public ::testing::Test {
 protected:
  // Null restores the default directory. This runs before temp_ is destroyed; without it later
  // tests would inherit an information directory that no longer exists.
  void TearDown() override { QelXSetInfDir(nullptr); }
  qel::test::TempDir temp_;
};

// The mixed forms are deliberate input: section names in different case, blanks kept by quotes, a
// two-character \n that must become a line break, and a hex key, 0x10, that is looked up as 16.
// The 0419 section holds number 1 alone, and the cases that expect a default rely on that gap.
const char* kSample =
    "; comment\r\n"
    "[Messages.0409]\r\n"
    "1 = Confirmation\r\n"
    "5=\"  quoted keeps blanks  \"\r\n"
    "7=Line one\\nLine two\r\n"
    "0x10=Hex key\r\n"
    "[MESSAGES.0419]\r\n"
    "1=\xCF\xEE\xE4\xF2\xE2\xE5\xF0\xE6\xE4\xE5\xED\xE8\xE5\r\n"
    "[errors.0409]\r\n"
    "0xB0003=Command failed.\r\n";

struct MessageCase {
  int32_t number;
  uint16_t language;
  // Counts when language is 0. The first two cases pass the opposite language here to show that an
  // explicit language wins over it.
  uint16_t module;
  const char* expected;
};

TEST_F(QelXLib, MessageTextByLanguageWithFallbackToDefault) {
  std::string file = temp_.Write("sample.qnf", kSample);
  const MessageCase cases[] = {
      {1, kEn, kRu, "Confirmation"},
      {1, kRu, kEn, "\xCF\xEE\xE4\xF2\xE2\xE5\xF0\xE6\xE4\xE5\xED\xE8\xE5"},
      {1, 0, kRu, "\xCF\xEE\xE4\xF2\xE2\xE5\xF0\xE6\xE4\xE5\xED\xE8\xE5"},  // 0: the module's language
      {1, 0, kEn, "Confirmation"},
      {5, kEn, kEn, "  quoted keeps blanks  "},
      {7, kEn, kEn, "Line one\nLine two"},
      {16, kEn, kEn, "Hex key"},
      {5, kRu, kRu, "default"},     // the language lacks the number
      {1, 0x0407, kEn, "default"},  // no section for the language
      {99, kEn, kEn, "default"},
      {-1, kEn, kEn, "default"},  // -1 always gives the default
  };
  for (const auto& c : cases)
    EXPECT_EQ(Message(file.c_str(), c.number, "default", c.language, c.module), c.expected)
        << "message " << c.number << " language " << std::hex << c.language;
}

// A text that cannot be found is not a failure: Message expects a true return here too, and the
// caller tells nothing from it but the default.
TEST_F(QelXLib, MissingFileOrNullDefaultGivesDefaultOrEmpty) {
  EXPECT_EQ(Message((temp_.Dir() + "none.qnf").c_str(), 1, "Fallback", kEn, kEn), "Fallback");
  EXPECT_EQ(Message(nullptr, 1, "Fallback", kEn, kEn), "Fallback");
  EXPECT_EQ(Message((temp_.Dir() + "none.qnf").c_str(), 1, nullptr, kEn, kEn), "");
}

TEST_F(QelXLib, MessageIsCutToBufferAndZeroFilledWithinIt) {
  std::string file = temp_.Write("sample.qnf", kSample);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // Size counts the terminator: 5 leaves room for the four characters of "Conf" and a zero at
  // index 4, so index 5 must keep its 'x'.
  ASSERT_TRUE(LoadMessageTextEx(file.c_str(), 1, buffer, 5, "d", kEn, kEn));
  EXPECT_STREQ(buffer, "Conf");
  EXPECT_EQ(buffer[5], 'x') << "wrote beyond the given size";
  std::memset(buffer, 'x', sizeof buffer);
  // Number -1 forces the default "ab". The rest of the given size, indexes 2 to 5, must be zeroed
  // as well, which the fresh 'x' fill makes visible.
  ASSERT_TRUE(LoadMessageTextEx(file.c_str(), -1, buffer, 6, "ab", kEn, kEn));
  for (int i = 2; i < 6; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // With size 0 not even a terminator fits, so the call reports false.
  EXPECT_FALSE(LoadMessageTextEx(file.c_str(), 1, buffer, 0, "d", kEn, kEn));
}

TEST_F(QelXLib, BareFileNameIsLookedUpInTheInformationDirectory) {
  temp_.Write("bare.qnf", kSample);
  QelXSetInfDir(temp_.Dir().c_str());
  EXPECT_EQ(Message("bare.qnf", 1, "d", kEn, kEn), "Confirmation");
}

TEST_F(QelXLib, ChangedFileIsReadAgain) {
  std::string file = temp_.Write("changing.qnf", "[messages.0409]\n1=Old\n");
  EXPECT_EQ(Message(file.c_str(), 1, "d", kEn, kEn), "Old");
  // The new text is also longer, so the file's size changes even if both writes get the same
  // timestamp.
  temp_.Write("changing.qnf", "[messages.0409]\n1=Newer text\n");
  EXPECT_EQ(Message(file.c_str(), 1, "d", kEn, kEn), "Newer text");
}

// Host threads look texts up at the same time, also while a file changes.
TEST_F(QelXLib, ConcurrentLookupsSeeWholeTexts) {
  std::string file = temp_.Write("shared.qnf", kSample);
  std::vector<std::thread> threads;
  // One counter per thread, so the threads never write the same element; the counts are read after
  // the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        char buffer[64];
        LoadMessageTextEx(file.c_str(), 1, buffer, sizeof buffer, "d", kEn, kEn);
        std::string text = buffer;
        if (text != "Confirmation" && text != "Changed" && text != "d") ++wrong[t];  // "d": caught mid-write
      }
    });
  // Each rewrite truncates the file first, so a reader can meet it empty and get the default "d".
  // Any other text would be a mix of two versions.
  for (int i = 0; i < 20; ++i) temp_.Write("shared.qnf", i % 2 ? kSample : "[messages.0409]\n1=Changed\n");
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// Every message number the module uses has an English and a Russian text in
// the shipped file; the English one is the module's default.
TEST_F(QelXLib, ShippedMessageFileHasEveryMessageInBothLanguages) {
  const struct {
    int32_t number;
    const char* english;
  } messages[] = {
      {1, "Confirmation"},
      {2, "Information"},
      {4, "Error"},
      {16, "Session in fiscal printer is already open. Close session?"},
      {17, "Session time limit exceeded in fiscal printer."},
      {19, "/L/BError: Failed to open fiscal printer. Retry?"},
      {20, "/L/BError: Failed to print Z-Report. Retry?"},
      {21, "/L/BError: Failed to get session totals. Retry?"},
      {23, "/L/BError: Failed to print cash out record. Retry?"},
      {26, "/L/BError: Failed to print cash in record. Retry?"},
      {32, "/L/BError: Failed to print X-Report. Retry?"},
      {38, "Document printing will be canceled."},
      {39, "/L/BError: Failed to void receipt. Retry?"},
      {40, "/L/BError: Fiscal printer is out of paper. Retry?"},
      {46, "Date//Time mismatch in fiscal printer and POS. \nDate//Time in fiscal printer: %s. \nDate//Time in POS: %s."},
      {47, "Are you sure you want to delete template \"%s\"?"},
      {54, "/L/BError: Failed to set registrations mode. Retry?"},
      {55, "/L/BError: Failed to set X-reports mode. Retry?"},
      {56, "/L/BError: Failed to get caption from fiscal printer. Retry?"},
      {57, "/L/BError: Failed to set caption in fiscal printer. Retry?"},
      {58, "/L/BError: Failed to set programming mode. Retry?"},
      {60, "/L/BError: Failed to print receipt footer Retry?"},
  };
  for (const auto& m : messages) {
    // The default passed is empty, so a number missing from the file fails here instead of being
    // hidden by a fallback to the English text.
    EXPECT_EQ(Message(qel::kMessageFileName, m.number, "", kEn, kEn), m.english) << m.number;
    std::string russian = Message(qel::kMessageFileName, m.number, "", kRu, kEn);
    EXPECT_FALSE(russian.empty()) << m.number;
    // Catches an English text copied into the Russian section without translation.
    EXPECT_NE(russian, m.english) << m.number;
  }
  // "Ошибка" in Windows-1251.
  EXPECT_EQ(Message(qel::kMessageFileName, 4, "", kRu, kEn), "\xCE\xF8\xE8\xE1\xEA\xE0");
}

// The file has an entry for 0xB0003 but none for 0xB0026, so the last case falls through to the
// formatted code. The object id, code and class must be carried over whichever text is chosen.
TEST_F(QelXLib, ErrorInfoTakesBlockTextThenFileTextThenCode) {
  std::string file = temp_.Write("sample.qnf", kSample);
  struct {
    const char* blockText;
    uint32_t code;
    const char* expected;
  } cases[] = {
      {"Printer says no", 0xB0003, "Printer says no"},
      {"", 0xB0003, "Command failed."},
      {"", 0xB0026, "Error 0xB0026"},
  };
  for (const auto& c : cases) {
    __QEL_ERROR_INFO error{};
    error.ObjectID = 7;
    error.Result = -2;
    error.ErrorCode = c.code;
    error.ErrorClass = 3;
    std::strcpy(error.Text, c.blockText);
    ErrorInfoRequest info{};
    info.Size = sizeof info;
    ASSERT_TRUE(LoadErrorInfoTextEx(file.c_str(), &error, &info, kEn));
    EXPECT_EQ(info.Filled, 1u);
    EXPECT_EQ(info.ObjectID, 7);
    EXPECT_EQ(info.ErrorCode, c.code);
    EXPECT_EQ(info.ErrorClass, 3);
    EXPECT_STREQ(info.Text, c.expected);
  }
}

// Parameters are split at '|', while a '|' in the text itself is literal: "%1|%3|" with "x|y"
// gives "x", an empty third parameter and both bars, "x||". Successive %s take successive
// parameters, and %d is left as it stands.
TEST_F(QelXLib, StrInsFillsPlaceholders) {
  struct {
    const char* text;
    const char* parameters;
    const char* expected;
  } cases[] = {
      {"%1 and %2", "a|b", "a and b"},
      {"%2 before %1", "a|b", "b before a"},
      {"Printer: %s. POS: %s.", "10:00|10:05", "Printer: 10:00. POS: 10:05."},
      {"template \"%s\"?", "Receipt", "template \"Receipt\"?"},
      {"%1|%3|", "x|y", "x||"},  // a missing parameter is empty
      {"100%% sure, %d", "", "100% sure, %d"},
      {"none", nullptr, "none"},
      {"%1%1", "\xCA\xE0\xF1\xF1\xE0", "\xCA\xE0\xF1\xF1\xE0\xCA\xE0\xF1\xF1\xE0"},
  };
  for (const auto& c : cases) {
    char buffer[1025] = {};
    std::strcpy(buffer, c.text);
    ASSERT_TRUE(QELStrIns(buffer, c.parameters, sizeof buffer));
    EXPECT_STREQ(buffer, c.expected) << c.text;
  }
}

TEST_F(QelXLib, StrInsNeverWritesBeyondSize) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  std::strcpy(buffer, "<%1>");
  // The text is expanded in place. Size 10 holds nine characters and the terminator: "<" and the
  // first eight of the parameter, "a long p", so the closing ">" is lost.
  ASSERT_TRUE(QELStrIns(buffer, "a long parameter text", 10));
  EXPECT_STREQ(buffer, "<a long p");
  for (size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << i;
}

// Binary doubles often lie just beside the decimal written: 1.005 is stored slightly below it, and
// rounding 1.005 * 100 would give 1.00. The expected 1.01 follows the written digits. Comparison
// is exact, so the result must be the double nearest to the cents.
TEST_F(QelXLib, RoundMoneyHalfAwayFromZeroAsWritten) {
  struct {
    double amount;
    double expected;
  } cases[] = {
      {2.675, 2.68},   {1.005, 1.01},       {0.125, 0.13},     {-0.005, -0.01},      {-2.675, -2.68},
      {2.674, 2.67},   {0.004999, 0.0},     {19.999, 20.0},    {1234567.895, 1234567.9},
      {0.0, 0.0},      {100.0, 100.0},      {0.1 + 0.2, 0.3},  {-1.115, -1.12},      {1e-9, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(QELRoundMoney(c.amount, 0), c.expected) << c.amount;
}

// Amounts near and far from half cents, of every size up to the precision:
// the result is always the amount's 15 significant digits rounded to cents.
TEST_F(QelXLib, RoundMoneyAgreesWithTheAmountsFifteenDigits) {
  // Recomputes the result with integers. For 2.675 the text is 2.67500000000000e+00, so digits is
  // 267500000000000, shift 12 and scale 10^12; that gives 267 cents, and the remainder of half a
  // cent rounds up to 268, or 2.68.
  auto byDigits = [](double amount) {
    char text[64] = {};
    std::to_chars(text, text + sizeof text - 1, std::fabs(amount), std::chars_format::scientific, 14);
    const std::string digits = std::string(1, text[0]) + std::string(text + 2, text + 16);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    // cents = digits * 10^(exponent - 12), half away from zero
    const int shift = 12 - exponent;
    // From 10^12 upwards the fifteen digits end at whole cents or above, so nothing is left to
    // round.
    if (shift <= 0) return amount;
    // Beyond 15 the amount is under a tenth of a cent. Shift 15 must still be computed, as 0.005
    // lands there and rounds to one cent. The limit also keeps scale within 64 bits.
    if (shift > 15) return 0.0;
    const uint64_t all = std::stoull(digits);
    uint64_t scale = 1;
    for (int i = 0; i < shift; ++i) scale *= 10;
    const uint64_t cents = all / scale + ((all % scale) * 2 >= scale ? 1 : 0);
    if (cents == 0) return 0.0;
    const double result = static_cast<double>(cents) / 100.0;
    return amount < 0 ? -result : result;
  };
  // A fixed seed, so a failing amount turns up again on the next run.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double size = std::pow(10.0, unit(rng) * 14.0 - 4.0);  // 1e-4 .. 1e10
    // Whole cents, the base that the last three kinds of amount are moved away from.
    double amount = std::round(size * 100.0) / 100.0;
    switch (i % 4) {
      case 0: amount = size; break;                                    // anywhere
      case 1: amount += 0.005; break;                                  // on a half cent as written
      case 2: amount += 0.005 + (unit(rng) - 0.5) * 1e-9 * size; break;  // beside one
      default: amount += (unit(rng) - 0.5) * 0.0098; break;              // within a half cent of one
    }
    // i % 4 picks the kind and i % 8 the sign, so each kind is tried with both signs.
    if (i % 8 >= 4) amount = -amount;
    ASSERT_EQ(QELRoundMoney(amount, 0), byDigits(amount)) << std::setprecision(17) << amount;
  }
}

TEST_F(QelXLib, InformationDirectoryDefaultAndOverride) {
  char buffer[1025];
  ASSERT_TRUE(GetQELInfDir(buffer, sizeof buffer));
  std::string dir = buffer;
  // Guards the substr below, whose start would wrap around on a shorter string.
  ASSERT_GE(dir.size(), 4u);
  EXPECT_EQ(dir.substr(dir.size() - 4, 3), "inf");
  EXPECT_TRUE(dir.back() == '/' || dir.back() == '\\');

  std::string custom = temp_.Dir();
  custom.pop_back();  // the separator is added back
  QelXSetInfDir(custom.c_str());
  ASSERT_TRUE(GetQELInfDir(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), temp_.Dir());
  ASSERT_TRUE(GetGUIInfFile(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), temp_.Dir() + "gui.ini");

  // Three bytes cannot hold the directory, and the call must return false rather than pass off a
  // cut path as a good one.
  EXPECT_FALSE(GetQELInfDir(buffer, 3)) << "a cut directory is reported";
  QelXSetInfDir(nullptr);
  ASSERT_TRUE(GetQELInfDir(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), dir);
}

}  // namespace
