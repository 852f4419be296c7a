#pragma once
// Reference records that the host's data library fills: tenders, taxes, tax
// schemas and users. Packed, byte for byte; on 32-bit targets every offset
// and size is checked.
#include <cstddef>
#include <cstdint>

#include "qel/qel_call.h"

#pragma pack(push, 1)

// Common header of the reference records: name and description.
struct __QEL_INFO {
  uint16_t NameTag;
  char Name[129];
  uint8_t Padding1;
  uint16_t DescriptionTag;
  char Description[1025];
  uint8_t Padding2;
};
static_assert(offsetof(__QEL_INFO, Name) == 2, "__QEL_INFO.Name");
static_assert(offsetof(__QEL_INFO, DescriptionTag) == 132, "__QEL_INFO.DescriptionTag");
static_assert(offsetof(__QEL_INFO, Description) == 134, "__QEL_INFO.Description");
static_assert(sizeof(__QEL_INFO) == 1160, "__QEL_INFO is 1160 bytes on every target");

// The fields other than Info and TenderID belong to the host's data model;
// the module presets them (-1, 1.0, 1) and carries them.
struct __QEL_TENDER_INFO {
  __QEL_INFO Info;
  int32_t HostValue1;
  int32_t TenderID;
  int32_t HostValue2;
  uint8_t Padding1[4];
  double Rate;
  uint8_t Flag;
  uint8_t Padding2[3];
  int32_t HostValue3;
  int32_t HostValue4;
  int32_t HostValue5;
};
static_assert(offsetof(__QEL_TENDER_INFO, HostValue1) == 1160, "__QEL_TENDER_INFO.HostValue1");
static_assert(offsetof(__QEL_TENDER_INFO, TenderID) == 1164, "__QEL_TENDER_INFO.TenderID");
static_assert(offsetof(__QEL_TENDER_INFO, HostValue2) == 1168, "__QEL_TENDER_INFO.HostValue2");
static_assert(offsetof(__QEL_TENDER_INFO, Rate) == 1176, "__QEL_TENDER_INFO.Rate");
static_assert(offsetof(__QEL_TENDER_INFO, Flag) == 1184, "__QEL_TENDER_INFO.Flag");
static_assert(offsetof(__QEL_TENDER_INFO, HostValue3) == 1188, "__QEL_TENDER_INFO.HostValue3");
static_assert(offsetof(__QEL_TENDER_INFO, HostValue5) == 1196, "__QEL_TENDER_INFO.HostValue5");
static_assert(sizeof(__QEL_TENDER_INFO) == 1200, "__QEL_TENDER_INFO is 1200 bytes on every target");

// Rate in hundredths of a percent: 1800 is 18 %.
struct __QEL_TAX {
  int32_t TaxID;
  int32_t HostValue;
  double Rate;
};
static_assert(sizeof(__QEL_TAX) == 16, "__QEL_TAX is 16 bytes");

struct __QEL_TAX_INFO {
  __QEL_INFO Info;
  __QEL_TAX Tax;
};
static_assert(offsetof(__QEL_TAX_INFO, Tax) == 1160, "__QEL_TAX_INFO.Tax");
static_assert(offsetof(__QEL_TAX_INFO, Tax.Rate) == 1168, "__QEL_TAX_INFO.Tax.Rate");
static_assert(sizeof(__QEL_TAX_INFO) == 1176, "__QEL_TAX_INFO is 1176 bytes on every target");

// One group of a tax schema: the taxes charged together. Owned by the record.
struct __QEL_TAX_GROUP {
  uint32_t TaxCount;
  int32_t* TaxIDs;
};
QEL_CHECK_SIZE(__QEL_TAX_GROUP, 8);

struct __QEL_TAX_SCHEMA {
  int32_t SchemaID;
  uint32_t GroupCount;
  __QEL_TAX_GROUP* Groups;
};
QEL_CHECK_OFFSET(__QEL_TAX_SCHEMA, Groups, 8);
QEL_CHECK_SIZE(__QEL_TAX_SCHEMA, 12);

struct __QEL_TAX_SCHEMA_EX {
  __QEL_TAX_SCHEMA Schema;
  __QEL_INFO Info;
};
QEL_CHECK_OFFSET(__QEL_TAX_SCHEMA_EX, Info, 12);
QEL_CHECK_SIZE(__QEL_TAX_SCHEMA_EX, 1172);

// What GetTaxSchema hands to its callback, once per tax of a group; groups
// are numbered from 1 and come in order.
struct QEL_TAX_SCHEMA_PAIR {
  int32_t TaxID;
  int32_t GroupNumber;
};
static_assert(sizeof(QEL_TAX_SCHEMA_PAIR) == 8, "tax schema pair is 8 bytes");

// A user of the workstation (cashier).
struct __QEL_USER_INFO {
  __QEL_INFO Info;
  int32_t UserID;
  int32_t HostValue;
};
static_assert(offsetof(__QEL_USER_INFO, UserID) == 1160, "__QEL_USER_INFO.UserID");
static_assert(sizeof(__QEL_USER_INFO) == 1168, "__QEL_USER_INFO is 1168 bytes on every target");

#pragma pack(pop)

namespace qel {
// The host's answer from an enumeration that has nothing to list.
constexpr uint32_t kHostNothingToList = 0x60005;
}  // namespace qel
