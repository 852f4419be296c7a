#pragma once
// The files this library reads (message files, the dialog settings file),
// parsed once with the platform's INI reader and read again when they change.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "qel/platform/ini_text.h"

namespace qel::host {

// Zero-fills the whole buffer and copies at most size-1 characters; false
// without a buffer or when the text was cut.
bool CopyCut(char* buffer, uint32_t size, const std::string& text);

// The information directory with a trailing separator.
std::string InfDir();
// A file name without a directory is one in the information directory.
std::string Resolve(const char* file);

// A parsed file and its message and error tables, keyed by (language, number).
struct CachedFile {
  long long ModifiedAt = 0;
  long long Size = -1;
  platform::IniText Contents;
  std::map<std::pair<uint16_t, long long>, std::string> Messages;
  std::map<std::pair<uint16_t, long long>, std::string> Errors;
};

// The parsed file at path, null if it cannot be read.
std::shared_ptr<const CachedFile> Cached(const std::string& path);

}  // namespace qel::host
