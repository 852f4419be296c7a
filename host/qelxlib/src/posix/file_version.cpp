#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "../file_version.h"
#include "qel/embedded_version.h"

namespace qel::host {
namespace {

// A marker followed by a whole block of this layout; the maker's text ends
// within its field.
bool Usable(const QEL_EMBEDDED_VERSION& block) {
  return block.Size == sizeof block && std::memchr(block.CompanyName, 0, sizeof block.CompanyName) != nullptr;
}

static_assert(sizeof(QEL_EMBEDDED_VERSION::CompanyName) == sizeof(__QEL_FILE_VERSION::CompanyName),
              "the maker's text is copied whole");

}  // namespace

// The file is scanned in pieces for the first usable block; a piece keeps the
// tail of the one before so that a block across two pieces is found.
bool ReadFileVersion(const std::string& path, uint16_t, __QEL_FILE_VERSION* version) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string_view marker(kEmbeddedVersionMarker, sizeof kEmbeddedVersionMarker);
  constexpr size_t kPiece = 64 * 1024;
  std::vector<char> buffer;
  for (;;) {
    const size_t kept = buffer.size();
    buffer.resize(kept + kPiece);
    file.read(buffer.data() + kept, kPiece);
    const size_t got = static_cast<size_t>(file.gcount());
    buffer.resize(kept + got);
    const std::string_view bytes(buffer.data(), buffer.size());
    size_t searched = 0;
    for (size_t at = bytes.find(marker); at != std::string_view::npos; at = bytes.find(marker, at + 1)) {
      if (bytes.size() - at < sizeof(QEL_EMBEDDED_VERSION)) break;  // the rest comes with the next piece
      QEL_EMBEDDED_VERSION block;
      std::memcpy(&block, bytes.data() + at, sizeof block);
      searched = at + 1;
      if (!Usable(block)) continue;
      version->Major = block.Major;
      version->Minor = block.Minor;
      version->Release = block.Release;
      version->Build = block.Build;
      std::memcpy(version->CompanyName, block.CompanyName, sizeof version->CompanyName);
      return true;
    }
    if (got == 0) return false;
    // Keep what may still start a block: everything after the last place
    // looked at, at most one block less a byte.
    size_t keepFrom =
        bytes.size() > sizeof(QEL_EMBEDDED_VERSION) - 1 ? bytes.size() - (sizeof(QEL_EMBEDDED_VERSION) - 1) : 0;
    if (keepFrom < searched) keepFrom = searched;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keepFrom));
  }
}

}  // namespace qel::host
