/*
 * Keeps the table of host functions that callers reach through HostLibs(). Until SetHostLibraries
 * installs a table, and again after it is given null, HostLibs() answers with a fallback whose
 * functions refuse or return plain defaults. NoHostLibraries builds such a table afresh on each
 * call.
 */
#include "framework/host_libs.h"

#include <atomic>
#include <cstring>

namespace qel {

namespace {

// A function of the given type that does nothing and answers 0 / false.
template <typename F>
struct Refuse;
template <typename R, typename... A>
struct Refuse<R(QEL_CALL*)(A...)> {
  static R QEL_CALL Call(A...) { return R(); }
};

bool QEL_CALL DefaultMessageText(const char*, int32_t, char* buffer, uint32_t bufferSize, const char* defaultText,
                                 uint16_t, uint16_t) {
  if (!buffer || bufferSize == 0) return false;
  size_t n = defaultText ? std::strlen(defaultText) : 0;
  // Cuts the text to leave room for the terminator: "Error" into 4 bytes gives "Err". A null
  // default gives an empty text and still answers true.
  if (n >= bufferSize) n = bufferSize - 1;
  if (n) std::memcpy(buffer, defaultText, n);
  buffer[n] = 0;
  return true;
}

double QEL_CALL UnroundedMoney(double amount, int32_t) { return amount; }

int32_t QEL_CALL DefaultIntAttr(const char*, const char*, const char*, int32_t defaultValue) { return defaultValue; }

bool QEL_CALL EmptyInfDir(char* buffer, uint32_t bufferSize) {
  if (buffer && bufferSize) buffer[0] = 0;
  return false;
}

const HostLibraries& Fallback() {
  static const HostLibraries fallback = NoHostLibraries();
  return fallback;
}

std::atomic<const HostLibraries*> g_libraries{nullptr};

}  // namespace

HostLibraries NoHostLibraries() {
  HostLibraries libraries;
#define QEL_HOST_LIBRARY_REFUSE(name) libraries.name = &Refuse<decltype(&::name)>::Call;
  // Refusals fill every listed entry first; the four assignments below must follow, or they would
  // be overwritten.
  QEL_HOST_LIBRARY_FUNCTIONS(QEL_HOST_LIBRARY_REFUSE)
#undef QEL_HOST_LIBRARY_REFUSE
  libraries.LoadMessageTextEx = &DefaultMessageText;
  libraries.QELRoundMoney = &UnroundedMoney;
  libraries.LoadIntAttrEx = &DefaultIntAttr;
  libraries.GetQELInfDir = &EmptyInfDir;
  return libraries;
}

const HostLibraries& HostLibs() {
  const HostLibraries* libraries = g_libraries.load();
  return libraries ? *libraries : Fallback();
}

// Stores the pointer alone, so the table must outlive its use.
void SetHostLibraries(const HostLibraries* libraries) { g_libraries.store(libraries); }

}  // namespace qel
