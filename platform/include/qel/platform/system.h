#pragma once
// Files, debugger output, dynamic loading and the task-modal question box.
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::platform {

// The system's temporary directory with a trailing separator; empty if unknown.
std::string TempDirectory();

// The whole file, read in binary; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// The file created or overwritten with exactly these bytes; false when it
// cannot be opened or written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Debugger output (OutputDebugStringA on Windows). On POSIX the text goes to
// the function `qel_debug_output_sink(const char*)` if the host program
// exports one, else to standard error.
void DebugOutput(const char* text);
// Whether anyone can see the debugger output, so that lines nobody sees need
// not be built: on Windows an attached debugger or a debug-output monitor; on
// POSIX yes, unless the program exports `int qel_debug_output_listened(void)`
// and it answers 0 (a host whose sink throws the lines away).
bool DebugOutputListened();
// Tests decide it themselves: 1 listened, 0 not, -1 the system's answer again.
void SetDebugOutputListenedForTesting(int listened);

// The system's message text for an error status; empty if it has none.
std::string SystemErrorText(long status);

// Task-modal Yes/No/Cancel question of the driver status tests. On POSIX the
// text goes to the debugger output and the answer is Yes.
enum class QuestionAnswer { Yes, No, Cancel };
QuestionAnswer AskTaskModal(const char* caption, const char* text);
// Tests answer the box themselves; nullptr restores the system box.
using QuestionHandler = QuestionAnswer (*)(const char* caption, const char* text);
void SetQuestionHandlerForTesting(QuestionHandler handler);

// Break into an attached debugger, if any; otherwise nothing.
void DebugBreakIfAttached();

// Dynamic loading.
void* LoadLibraryFile(const std::string& path, std::string* error = nullptr);
void* LibrarySymbol(void* library, const char* name);
void FreeLibraryFile(void* library);
// Directory (with trailing separator) of the loaded module that contains address.
std::string ModuleDirectoryOf(const void* address);

// Main window of the application (the host's window while driver commands
// and dialogs run); a plain value on POSIX.
uintptr_t ApplicationMainWindow();
void SetApplicationMainWindow(uintptr_t window);

}  // namespace qel::platform
