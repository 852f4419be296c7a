/*
 * Checks the platform layer's file, module, library, dialogue and error text functions against the
 * real system, with each test cleaning up what it made. The file tests write under
 * TempDirectory(), so they rely on its trailing separator when they append a name. Two tests touch
 * process-wide state, the question handler and the main window value, and put it back before they
 * end.
 */
#include "qel/platform/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "qel/platform/sync.h"

namespace qel::platform {
namespace {

// Accepts either kind of slash. The empty check comes first because back() on an empty string is
// undefined.
bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

TEST(TempDirectory, IsWritableWithTrailingSeparator) {
  const std::string dir = TempDirectory();
  ASSERT_TRUE(EndsWithSeparator(dir)) << dir;
  // The thread number in the name keeps probes running at the same time on different threads from
  // using one file.
  const std::string file = dir + "qel_platform_probe_" + std::to_string(CurrentThreadId()) + ".tmp";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr) << file;
  std::fclose(f);
  EXPECT_EQ(std::remove(file.c_str()), 0);
}

TEST(ReadWholeFile, GivesEveryByteOrFalse) {
  const std::string file = TempDirectory() + "qel_platform_read_" + std::to_string(CurrentThreadId()) + ".bin";
  // The length is given because the literal holds a NUL: without the 7 the string would end after
  // "a\r\n". The CR LF pair would show a text-mode translation.
  const std::string bytes("a\r\n\0b\xFF\n", 7);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr) << file;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Old content shows that a read replaces the string and does not append to it.
  std::string read = "stale";
  EXPECT_TRUE(ReadWholeFile(file, &read));
  EXPECT_EQ(read, bytes);
  std::remove(file.c_str());
  // A failed read must leave the caller's string as it was.
  read = "kept";
  EXPECT_FALSE(ReadWholeFile(file, &read));
  EXPECT_EQ(read, "kept");
}

TEST(WriteWholeFile, ReplacesTheFileWithExactlyTheBytes) {
  const std::string file = TempDirectory() + "qel_platform_write_" + std::to_string(CurrentThreadId()) + ".bin";
  const std::string bytes("a\r\n\0b\xFF\n", 7);
  // A hundred bytes go first, so that 93 old ones would remain if the second write did not cut the
  // file.
  ASSERT_TRUE(WriteWholeFile(file, std::string(100, 'x')));
  ASSERT_TRUE(WriteWholeFile(file, bytes)) << "an existing longer file is cut";
  std::string read;
  ASSERT_TRUE(ReadWholeFile(file, &read));
  EXPECT_EQ(read, bytes);
  ASSERT_TRUE(WriteWholeFile(file, ""));
  ASSERT_TRUE(ReadWholeFile(file, &read));
  EXPECT_EQ(read, "");
  std::remove(file.c_str());
  EXPECT_FALSE(WriteWholeFile(TempDirectory() + "no_such_directory_qel/x.bin", bytes));
}

// Exists for its address, which lies inside the test program.
int ProbeFunction() { return 7; }

TEST(ModuleDirectoryOf, NamesTheDirectoryOfTheTestProgram) {
  const std::string dir = ModuleDirectoryOf(reinterpret_cast<const void*>(&ProbeFunction));
  ASSERT_TRUE(EndsWithSeparator(dir)) << dir;
  // The program itself is there under its own name.
  std::FILE* f = std::fopen((dir + QEL_TEST_PROGRAM).c_str(), "rb");
  EXPECT_NE(f, nullptr) << dir;
  if (f) std::fclose(f);
}

TEST(LoadLibraryFile, ReportsWhyALibraryIsMissing) {
  std::string error;
  EXPECT_EQ(LoadLibraryFile(TempDirectory() + "qel-no-such-library.bin", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(LibrarySymbol(nullptr, "anything"), nullptr);
  FreeLibraryFile(nullptr);
}

// The handler is a plain function pointer without a context argument, so what it was given is kept
// in static members.
struct Asked {
  static inline std::string caption, text;
  static QuestionAnswer Answer(const char* c, const char* t) {
    caption = c;
    text = t;
    return QuestionAnswer::No;
  }
};

TEST(AskTaskModal, GoesToTheTestHandlerWhileOneIsSet) {
  SetQuestionHandlerForTesting(&Asked::Answer);
  EXPECT_EQ(AskTaskModal("HRCHECK: ", "'call': failed"), QuestionAnswer::No);
  // Taken out before the texts are compared. EXPECT_EQ does not leave the test on failure, so this
  // line is reached even after a wrong answer.
  SetQuestionHandlerForTesting(nullptr);
  EXPECT_EQ(Asked::caption, "HRCHECK: ");
  EXPECT_EQ(Asked::text, "'call': failed");
}

TEST(SystemErrorText, HasNoTrailingLineBreakAndIsEmptyForUnknownStatus) {
  const std::string text = SystemErrorText(static_cast<long>(0x80070057u));  // E_INVALIDARG
  // The system may have no text for this status; back() needs at least one character.
  if (!text.empty()) {
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
  }
  EXPECT_EQ(SystemErrorText(static_cast<long>(0xA0C0FFEEu)), "");
}

TEST(ApplicationMainWindow, IsOneValueForTheProcess) {
  const uintptr_t before = ApplicationMainWindow();
  SetApplicationMainWindow(0x1234);
  uintptr_t seen = 0;
  // Read from a second thread, since a value kept per thread would come back there without 0x1234.
  // The join makes it sound to read seen afterwards.
  std::thread([&] { seen = ApplicationMainWindow(); }).join();
  EXPECT_EQ(seen, 0x1234u);
  SetApplicationMainWindow(before);
}

}  // namespace
}  // namespace qel::platform
