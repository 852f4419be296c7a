#pragma once
// Where the system keeps no version resources in a library file, the module
// carries its version in this block inside its own file, and the host
// library's GetFileInfo finds it by its marker. Packed, the same on every
// target; texts are Windows-1251.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct QEL_EMBEDDED_VERSION {
  char Marker[16];  // kEmbeddedVersionMarker
  uint32_t Size;    // sizeof(QEL_EMBEDDED_VERSION): a block of another layout is not read
  uint16_t Major;
  uint16_t Minor;
  uint16_t Release;
  uint16_t Build;
  char CompanyName[129];  // zero-terminated within the field
  uint8_t Padding[3];
};
static_assert(offsetof(QEL_EMBEDDED_VERSION, Size) == 16, "QEL_EMBEDDED_VERSION.Size");
static_assert(offsetof(QEL_EMBEDDED_VERSION, CompanyName) == 28, "QEL_EMBEDDED_VERSION.CompanyName");
static_assert(sizeof(QEL_EMBEDDED_VERSION) == 160, "QEL_EMBEDDED_VERSION is 160 bytes");

#pragma pack(pop)

namespace qel {
// 15 characters and the terminating zero fill Marker.
inline constexpr char kEmbeddedVersionMarker[] = "QEL-FILEVERSION";
static_assert(sizeof(kEmbeddedVersionMarker) == sizeof(QEL_EMBEDDED_VERSION::Marker), "marker fills its field");
}  // namespace qel
