#include "qel/platform/system.h"

#include <windows.h>

#include "../common/backend.h"

namespace qel::platform {

std::string TempDirectory() {
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof path, path);
  // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
  // means path was not filled.
  if (length == 0 || length > MAX_PATH) return {};
  return std::string(path, length);
}

void DebugOutput(const char* text) { OutputDebugStringA(text ? text : ""); }

bool SystemDebugOutputListened() {
  if (IsDebuggerPresent()) return true;
  // A monitor (DebugView and the like) waits on this event for the next line.
  HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY");
  if (!ready) return false;
  CloseHandle(ready);
  return true;
}

std::string SystemErrorText(long status) {
  char* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(status), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length && buffer ? std::string(buffer, length) : std::string();
  if (buffer) LocalFree(buffer);
  // The system ends its messages with a line break; the box text goes on after it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

QuestionAnswer AskSystemTaskModal(const char* caption, const char* text) {
  switch (MessageBoxA(nullptr, text, caption, MB_YESNOCANCEL | MB_TASKMODAL | MB_ICONERROR)) {
    case IDYES: return QuestionAnswer::Yes;
    case IDNO: return QuestionAnswer::No;
    default: return QuestionAnswer::Cancel;
  }
}

void DebugBreakIfAttached() {
  if (IsDebuggerPresent()) DebugBreak();
}

void* LoadLibraryFile(const std::string& path, std::string* error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library && error) {
    // The code is saved first, since the calls that build the text can overwrite it.
    const DWORD code = GetLastError();
    std::string text = SystemErrorText(static_cast<long>(code));
    *error = text.empty() ? "cannot load " + path + " (error " + std::to_string(code) + ")" : text;
  }
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibraryFile(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string ModuleDirectoryOf(const void* address) {
  HMODULE module = nullptr;
  // The address may be any code or data inside the module. The reference count stays unchanged, so
  // nothing has to be freed.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module)) {
    return {};
  }
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  // A length equal to the buffer size means the path was cut.
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string file(path, length);
  const size_t separator = file.find_last_of("\\/");
  // Keeps the trailing separator: C:\app\x.dll gives C:\app\.
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

}  // namespace qel::platform
