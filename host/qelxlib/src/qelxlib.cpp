// QELXLIB stand-in: message files, error texts, placeholders, money rounding
// and the information directory.
#include <sys/stat.h>

#include <cinttypes>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cached_files.h"
#include "module_path.h"
#include "qel/host_libraries.h"
#include "qel/platform/ini_text.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qelxlib/host_api.h"

namespace qel::host {
namespace {

constexpr uint16_t kEnglish = 0x0409;

// Guards g_infDir, which QelXSetInfDir may replace while another thread resolves a file name.
std::mutex g_infDirLock;
std::string g_infDir;  // empty: the default beside the library

bool HasDirectory(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

// "\n" in a file text stands for a line break; "\\" for a backslash.
std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An unknown pair keeps its backslash, as does one at the end of the text. Both characters of
    // a known pair are consumed, so an escaped backslash before an n does not become a line break.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'n') { out += '\n'; ++i; continue; }
      if (next == 't') { out += '\t'; ++i; continue; }
      if (next == '\\') { out += '\\'; ++i; continue; }
    }
    out += text[i];
  }
  return out;
}

// The whole text must be a number; trailing characters make it fail. Base 0 also takes a leading
// zero as octal, so "010" gives 8, while "$10" gives 16.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  if (text[0] == '$') {
    *value = std::strtoll(begin + 1, &end, 16);
    return end != begin + 1 && *end == 0;
  }
  *value = std::strtoll(begin, &end, 0);
  return end != begin && *end == 0;
}

// Guards g_cache. Entries are shared and const, so a caller can go on reading a file that has
// since been replaced in the map.
std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const CachedFile>> g_cache;

// Builds the lookup tables from sections named kind, dot, hexadecimal language: key 5 in
// "messages.0409" is stored under {0x0409, 5}. Other sections and keys that are not numbers are
// passed over. emplace keeps the first text if two keys give the same number, such as 16 and 0x10.
void IndexTexts(CachedFile& file) {
  for (const std::string& section : file.Contents.SectionNames()) {
    auto dot = section.find('.');
    if (dot == std::string::npos) continue;
    std::string kind = section.substr(0, dot);
    auto* table = platform::CompareNoCase(kind, "messages") == 0 ? &file.Messages
                  : platform::CompareNoCase(kind, "errors") == 0 ? &file.Errors
                                                                  : nullptr;
    if (!table) continue;
    char* end = nullptr;
    std::string langText = section.substr(dot + 1);
    unsigned long lang = std::strtoul(langText.c_str(), &end, 16);
    if (langText.empty() || *end != 0 || lang > 0xFFFF) continue;
    for (const std::string& key : file.Contents.KeyNames(section)) {
      long long number;
      if (ParseNumber(key, &number))
        table->emplace(std::make_pair(static_cast<uint16_t>(lang), number),
                       Unescape(file.Contents.ReadString(section, key, "")));
    }
  }
}

// The result points into the table, so the caller must hold the CachedFile for as long as it uses
// the text.
const std::string* Lookup(const std::map<std::pair<uint16_t, long long>, std::string>& table, uint16_t language,
                          long long number) {
  auto it = table.find({language, number});
  return it == table.end() ? nullptr : &it->second;
}

// Rounds |amount| to cents, half away from zero, after taking the amount to
// 15 significant decimal digits so that 2.675 counts as written, not as the
// binary value just below it.
double RoundCents(double amount) {
  if (!std::isfinite(amount)) return amount;
  double magnitude = std::fabs(amount);
  if (magnitude == 0.0) return 0.0;
  // Below 10^9 the 15 digits sit within 5e-5 of a hundredth of the amount, so
  // they can change the cents only near a half cent: elsewhere the nearest
  // whole number of hundredths is the answer, without the digits.
  if (magnitude < 1e9) {
    const double hundredths = magnitude * 100.0;
    const double nearest = std::nearbyint(hundredths);
    if (std::fabs(hundredths - nearest) < 0.45) {
      if (nearest == 0.0) return 0.0;
      const double result = nearest / 100.0;
      return amount < 0 ? -result : result;
    }
  }
  // to_chars rounds exactly on every C library (msvcrt's printf does not).
  char text[40] = {};
  std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific, 14);  // d.ddde±XX
  uint64_t digits = 0;
  for (const char* p = text; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  int exponent = std::atoi(std::strchr(text, 'e') + 1);
  // magnitude = digits * 10^(exponent - 14); cents = digits * 10^(exponent - 12)
  int shift = 12 - exponent;
  if (shift <= 0) return amount;  // no cents below the precision
  if (shift > 15) return 0.0;     // below half a cent
  uint64_t scale = 1;
  for (int i = 0; i < shift; ++i) scale *= 10;
  uint64_t cents = digits / scale;
  if ((digits % scale) * 2 >= scale) ++cents;
  if (cents == 0) return 0.0;
  double result = static_cast<double>(cents) / 100.0;
  return amount < 0 ? -result : result;
}

// Replaces %1, %2 and so on by position, %s by the next value in order and %% by a percent sign.
// With "a|b", the text "%2 %s" gives "b a", because numbered places do not advance the %s counter.
// A place without a value becomes empty, and inserted values are not searched for placeholders
// again.
std::string FillPlaceholders(const std::string& text, const char* parameters) {
  std::vector<std::string> values;
  if (parameters) {
    std::string all = parameters;
    size_t start = 0;
    for (;;) {
      size_t bar = all.find('|', start);
      values.push_back(all.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  auto value = [&](size_t index) { return index < values.size() ? values[index] : std::string(); };
  std::string out;
  size_t nextS = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (c != '%') { out += c; continue; }
    if (next >= '1' && next <= '9') {
      size_t index = 0;
      size_t j = i + 1;
      // Stops once the index reaches 1000, which keeps it from overflowing; digits left over are
      // copied as plain text.
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && index < 1000)
        index = index * 10 + static_cast<size_t>(text[j++] - '0');
      out += value(index - 1);
      i = j - 1;
    } else if (next == 's') {
      out += value(nextS++);
      ++i;
    } else if (next == '%') {
      out += '%';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Clears the whole buffer first, so the text ends in a zero byte and no old bytes remain behind
// it. Returns false if the text was cut: "Hello" in 5 bytes becomes "Hell".
bool CopyCut(char* buffer, uint32_t size, const std::string& text) {
  if (!buffer || size == 0) return false;
  std::memset(buffer, 0, size);
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  return n == text.size();
}

std::string InfDir() {
  std::lock_guard<std::mutex> lock(g_infDirLock);
  if (!g_infDir.empty()) return g_infDir;
  return LibraryDirectory() + "inf" + PathSeparator();
}

// Only a bare name is looked for in the information directory; one with a separator or colon is
// used as given.
std::string Resolve(const char* file) {
  std::string name = file ? file : "";
  return HasDirectory(name) ? name : InfDir() + name;
}

// Read again when its size or time stamp changed.
std::shared_ptr<const CachedFile> Cached(const std::string& path) {
  // The stamp is taken before the read. If the file changes in between, the older stamp is stored,
  // and a later call that finds a different one reads again.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  long long modified = static_cast<long long>(info.st_mtime);
  long long size = static_cast<long long>(info.st_size);
  // Held during the read as well, so threads asking for the same new file do not load it twice.
  std::lock_guard<std::mutex> lock(g_cacheLock);
  auto it = g_cache.find(path);
  if (it != g_cache.end() && it->second->ModifiedAt == modified && it->second->Size == size) return it->second;
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes)) return nullptr;
  auto file = std::make_shared<CachedFile>();
  file->ModifiedAt = modified;
  file->Size = size;
  file->Contents.Load(bytes);
  IndexTexts(*file);
  g_cache[path] = file;
  return file;
}

}  // namespace qel::host

using namespace qel::host;

extern "C" {

// Null or empty restores the default directory. A separator is added where needed because Resolve
// simply appends the file name.
QELXLIB_API void QelXSetInfDir(const char* path) {
  std::string dir = path ? path : "";
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += PathSeparator();
  std::lock_guard<std::mutex> lock(g_infDirLock);
  g_infDir = dir;
}

// Returns true even when only the default text, or an empty one, was found or the text was cut;
// false means there is no buffer. Language 0 stands for the module's language, and number -1 goes
// straight to the default.
QELXLIB_API bool QEL_CALL LoadMessageTextEx(const char* messageFile, int32_t number, char* buffer, uint32_t bufferSize,
                                            const char* defaultText, uint16_t language, uint16_t moduleLanguage) {
  if (!buffer || bufferSize == 0) return false;
  const std::string* text = nullptr;
  // Declared outside the branch because text points into this file until the copy below.
  std::shared_ptr<const CachedFile> file;
  if (number != -1 && messageFile && *messageFile) {
    file = Cached(Resolve(messageFile));
    if (file) text = Lookup(file->Messages, language ? language : moduleLanguage, number);
  }
  CopyCut(buffer, bufferSize, text ? *text : std::string(defaultText ? defaultText : ""));
  return true;
}

QELXLIB_API bool QEL_CALL LoadErrorInfoTextEx(const char* messageFile, const __QEL_ERROR_INFO* error,
                                              ErrorInfoRequest* info, uint16_t moduleLanguage) {
  if (!error || !info) return false;
  info->ObjectID = error->ObjectID;
  info->ErrorCode = error->ErrorCode;
  info->ErrorClass = error->ErrorClass;
  // A host record too small for the text keeps only the codes.
  if (info->Size == 0 || info->Size >= sizeof(ErrorInfoRequest)) {
    // The text may fill its field without a zero byte.
    size_t length = strnlen(error->Text, sizeof error->Text);
    std::string text(error->Text, length);
    uint16_t tag = error->TextTag;
    if (text.empty()) {
      // The record's tag belongs to the record's own text, so it is dropped when the text comes
      // from elsewhere.
      tag = 0;
      std::shared_ptr<const CachedFile> file;
      if (messageFile && *messageFile) file = Cached(Resolve(messageFile));
      const std::string* known =
          file ? Lookup(file->Errors, moduleLanguage ? moduleLanguage : kEnglish, error->ErrorCode) : nullptr;
      if (known) {
        text = *known;
      } else {
        char fallback[32];
        // Code 0x1F gives "Error 0x1F"; with all eight digits the text still fits.
        std::snprintf(fallback, sizeof fallback, "Error 0x%" PRIX32, error->ErrorCode);
        text = fallback;
      }
    }
    info->TextTag = tag;
    CopyCut(info->Text, sizeof info->Text, text);
  }
  info->Filled = 1;
  return true;
}

QELXLIB_API bool QEL_CALL QELStrIns(char* buffer, const char* parameters, uint32_t bufferSize) {
  if (!buffer || bufferSize == 0) return false;
  // The buffer is both template and result, so the template is copied out before CopyCut clears
  // it.
  std::string text(buffer, strnlen(buffer, bufferSize));
  CopyCut(buffer, bufferSize, FillPlaceholders(text, parameters));
  return true;
}

// Mode 0, the only one the host's money rules define: to cents, half away
// from zero. Other modes are treated as 0.
QELXLIB_API double QEL_CALL QELRoundMoney(double amount, int32_t /*mode*/) { return RoundCents(amount); }

// Unlike the text functions above, this one returns false when the path was cut.
QELXLIB_API bool QEL_CALL GetQELInfDir(char* buffer, uint32_t bufferSize) { return CopyCut(buffer, bufferSize, InfDir()); }

}  // extern "C"
