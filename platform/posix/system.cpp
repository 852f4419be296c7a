#include "qel/platform/system.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "../common/backend.h"

namespace qel::platform {

std::string TempDirectory() {
  const char* dir = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so back() below has a character to look at.
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

namespace {
using DebugSink = void (*)(const char*);

// A host program may catch the debugger output by exporting this function.
DebugSink FindDebugSink() {
  // Looked up once, at the first output; a sink that becomes visible later is not noticed.
  static const DebugSink sink = reinterpret_cast<DebugSink>(dlsym(RTLD_DEFAULT, "qel_debug_output_sink"));
  return sink;
}
}  // namespace

void DebugOutput(const char* text) {
  if (!text) text = "";
  if (const DebugSink sink = FindDebugSink()) {
    sink(text);
    return;
  }
  const size_t length = std::strlen(text);
  // The sink gets the text unchanged, while standard error gets a line end if the text lacks one.
  std::fprintf(stderr, "%s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
}

bool SystemDebugOutputListened() {
  using Listened = int (*)();
  static const Listened listened = reinterpret_cast<Listened>(dlsym(RTLD_DEFAULT, "qel_debug_output_listened"));
  return !listened || listened() != 0;
}

// The cast drops the sign extension of a 64-bit long: -2147467259 becomes 0x80004005.
std::string SystemErrorText(long status) {
  // The COM statuses this system meets, with the texts Windows gives them.
  switch (static_cast<uint32_t>(status)) {
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x80040110u: return "Class does not support aggregation (or class object is remote)";
    case 0x80040111u: return "ClassFactory cannot supply requested class";
    case 0x80040154u: return "Class not registered";
    default: return {};
  }
}

QuestionAnswer AskSystemTaskModal(const char* caption, const char* text) {
  // No one to ask: log the question and take the safe answer.
  DebugOutput((std::string(caption) + text).c_str());
  return QuestionAnswer::Yes;
}

void DebugBreakIfAttached() {}

void* LoadLibraryFile(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here, with a message, and not at a later call.
  // RTLD_LOCAL keeps one library's exports from resolving another's symbols.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) {
    const char* text = dlerror();
    *error = text ? text : "cannot load " + path;
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void FreeLibraryFile(void* library) {
  if (library) dlclose(library);
}

std::string ModuleDirectoryOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::string path;
  char resolved[PATH_MAX];
  // A name without a slash would resolve against the working directory, so it takes the other
  // branch.
  if (std::strchr(info.dli_fname, '/') && realpath(info.dli_fname, resolved)) {
    path = resolved;
  } else {
    // The main program, named as it was started: ask the kernel.
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length comes from its result.
    path.assign(resolved, static_cast<size_t>(n));
  }
  const size_t slash = path.rfind('/');
  // Keeps the slash: "/opt/app/x.so" gives "/opt/app/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace qel::platform
