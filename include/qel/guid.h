#pragma once
// GUID in the Windows memory layout, usable without <windows.h>.
#include <cstdint>
#include <cstring>
#if defined(_WIN32)
#include <guiddef.h>
#else
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

namespace qel {
// The component class, its kind, and the host operation that runs driver commands.
constexpr GUID kComponentGuid = {0x56FBFF16, 0xC42F, 0x4BE8, {0x83, 0x3C, 0xD3, 0xD4, 0xB5, 0x9C, 0x00, 0xE8}};
constexpr GUID kKindGuid = {0x5F804EC2, 0x4266, 0x4586, {0x8F, 0xA5, 0xA7, 0x38, 0xB5, 0x90, 0xE0, 0x46}};
constexpr const char* kComponentGuidText = "{56FBFF16-C42F-4BE8-833C-D3D4B59C00E8}";
constexpr const char* kKindGuidText = "{5F804EC2-4266-4586-8FA5-A738B590E046}";
constexpr const char* kDriverOperationGuidText = "{2F668D86-6220-4660-9544-DD925BBC9071}";
// Name of the component's message file in the host's information directory.
constexpr const char* kMessageFileName = "FP FELIX RK {56FBFF16-C42F-4BE8-833C-D3D4B59C00E8}.qnf";
}  // namespace qel
