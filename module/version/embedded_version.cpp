// The module's version where library files carry no version resource: a
// marked block that the host library finds in the file (GetFileInfo).
#include <string_view>

#include "module_version.h"
#include "qel/embedded_version.h"

namespace {

// Nothing refers to it; `used` keeps it in the file.
[[gnu::used]] constexpr QEL_EMBEDDED_VERSION kModuleVersion = {
    "QEL-FILEVERSION",          sizeof(QEL_EMBEDDED_VERSION), QEL_MODULE_VERSION_MAJOR, QEL_MODULE_VERSION_MINOR,
    QEL_MODULE_VERSION_RELEASE, QEL_MODULE_VERSION_BUILD,     QEL_MODULE_MAKER,         {0, 0, 0}};
static_assert(std::string_view(kModuleVersion.Marker) == qel::kEmbeddedVersionMarker, "the block carries the marker");

}  // namespace
