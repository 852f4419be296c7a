/*
 * Reads or writes a whole file in binary mode, so that the bytes pass unchanged, and reports
 * failure as false.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "qel/platform/system.h"

namespace qel::platform {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  // fread gives 0 both at the end and on an error, so ferror decides; on failure *bytes keeps its
  // old content.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  *bytes = std::move(text);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes buffered bytes, so a write error may show only here; it is called first so that
  // the file is closed even after a short write.
  return std::fclose(file) == 0 && written;
}

}  // namespace qel::platform
