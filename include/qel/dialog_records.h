#pragma once
// Records of the dialog look and of the generic property page that the host's
// libraries fill: fonts, a file's version and a registered component. Packed,
// byte for byte; none holds a pointer, so the layout is the same on every
// target.
#include <cstddef>
#include <cstdint>

#include "qel/guid.h"
#include "qel/reference_records.h"

#pragma pack(push, 1)

// A font of the dialog look. Colours above 0xFFFFFF are system colours:
// 0x80000000 plus the index that GetSysColor takes.
struct __QEL_FONT {
  int32_t Size;  // points
  uint32_t Color;
  uint8_t Bold;
  uint8_t Italic;
  uint8_t Underline;
  uint8_t StrikeOut;
  uint16_t HostValue;  // the host's; this host writes 0
  char Name[30];       // face name, at most 29 characters
};
static_assert(offsetof(__QEL_FONT, Color) == 4, "__QEL_FONT.Color");
static_assert(offsetof(__QEL_FONT, Bold) == 8, "__QEL_FONT.Bold");
static_assert(offsetof(__QEL_FONT, StrikeOut) == 11, "__QEL_FONT.StrikeOut");
static_assert(offsetof(__QEL_FONT, HostValue) == 12, "__QEL_FONT.HostValue");
static_assert(offsetof(__QEL_FONT, Name) == 14, "__QEL_FONT.Name");
static_assert(sizeof(__QEL_FONT) == 44, "__QEL_FONT is 44 bytes on every target");

// A font with a second colour: for the title font the text colour of an
// inactive window, for the button fonts the colour of the embossing.
struct __QEL_FONT2 {
  __QEL_FONT Font;
  uint32_t Color2;
};
static_assert(offsetof(__QEL_FONT2, Color2) == 44, "__QEL_FONT2.Color2");
static_assert(sizeof(__QEL_FONT2) == 48, "__QEL_FONT2 is 48 bytes on every target");

// What GetFileInfo tells of a file: the four numbers of its file version and
// the maker's text (the company name of its version information).
struct __QEL_FILE_VERSION {
  uint16_t Major;
  uint16_t Minor;
  uint16_t Release;
  uint16_t Build;
  char CompanyName[129];
  uint8_t Padding[3];
};
static_assert(offsetof(__QEL_FILE_VERSION, Build) == 6, "__QEL_FILE_VERSION.Build");
static_assert(offsetof(__QEL_FILE_VERSION, CompanyName) == 8, "__QEL_FILE_VERSION.CompanyName");
static_assert(sizeof(__QEL_FILE_VERSION) == 140, "__QEL_FILE_VERSION is 140 bytes on every target");

// A component as the host registered it from its message file: name and
// description in the common header, then the host's key and the class GUID.
struct __QEL_COMPONENT_INFO {
  __QEL_INFO Info;
  int32_t ComponentKey;
  GUID ComponentGUID;
};
static_assert(offsetof(__QEL_COMPONENT_INFO, ComponentKey) == 1160, "__QEL_COMPONENT_INFO.ComponentKey");
static_assert(offsetof(__QEL_COMPONENT_INFO, ComponentGUID) == 1164, "__QEL_COMPONENT_INFO.ComponentGUID");
static_assert(sizeof(__QEL_COMPONENT_INFO) == 1180, "__QEL_COMPONENT_INFO is 1180 bytes on every target");

#pragma pack(pop)
