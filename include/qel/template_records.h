#pragma once
// The host's record of a stored document template. Its first 1160 bytes are
// the common record header of the reference records (language, name,
// language, description), here under the names the template code uses.
// Packed, byte for byte; no pointers, so the same on every target.
#include <cstddef>
#include <cstdint>

#include "qel/qel_call.h"

#pragma pack(push, 1)

struct __QEL_DOC_TEMPLATE_INFO {
  int16_t NameLangId;             // language of TemplateName
  char TemplateName[129];         // the template's short description
  uint8_t Padding1;
  int16_t DescriptionLangId;      // language of TemplateDescription
  char TemplateDescription[1025]; // the template's long description
  uint8_t Padding2;
  int32_t TemplateId;  // -1 in a new record; the host fills it on insert
  int32_t TypeSet;
  int32_t OwnerKey;  // the host's key of the owning component
};
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, TemplateName) == 2, "__QEL_DOC_TEMPLATE_INFO.TemplateName");
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, DescriptionLangId) == 132,
              "__QEL_DOC_TEMPLATE_INFO.DescriptionLangId");
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, TemplateDescription) == 134,
              "__QEL_DOC_TEMPLATE_INFO.TemplateDescription");
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, TemplateId) == 1160, "__QEL_DOC_TEMPLATE_INFO.TemplateId");
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, TypeSet) == 1164, "__QEL_DOC_TEMPLATE_INFO.TypeSet");
static_assert(offsetof(__QEL_DOC_TEMPLATE_INFO, OwnerKey) == 1168, "__QEL_DOC_TEMPLATE_INFO.OwnerKey");
static_assert(sizeof(__QEL_DOC_TEMPLATE_INFO) == 1172, "__QEL_DOC_TEMPLATE_INFO is 1172 bytes on every target");

#pragma pack(pop)
