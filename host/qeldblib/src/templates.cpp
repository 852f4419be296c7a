// QELDBLIB's module side: the document templates of a component.
// Not served yet: an honest failure, never a false success.
#include "call_support.h"
#include "qeldblib/host_api.h"

using namespace qel;
using namespace qel::host;

extern "C" {

QELDBLIB_API bool QEL_CALL EnumMyDocTemplates(__QEL_ERROR_INFO* status, int32_t, QEL_ENUM_CALLBACK, void*, int32_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateInfo(__QEL_ERROR_INFO* status, int32_t, int32_t, __QEL_DOC_TEMPLATE_INFO*,
                                              uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateSize(__QEL_ERROR_INFO* status, int32_t, int32_t, uint32_t*, uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL GetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t, int32_t, void*, uint32_t, uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL AddNewDocTemplate(__QEL_ERROR_INFO* status, int32_t, __QEL_DOC_TEMPLATE_INFO*) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL UpdateDocTemplate(__QEL_ERROR_INFO* status, int32_t, __QEL_DOC_TEMPLATE_INFO*) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL SetDocTemplateDump(__QEL_ERROR_INFO* status, int32_t, int32_t, const void*, uint32_t,
                                              uint16_t) {
  return NotAvailable(status, "Document templates are");
}
QELDBLIB_API bool QEL_CALL DeleteDocTemplate(__QEL_ERROR_INFO* status, int32_t, int32_t) {
  return NotAvailable(status, "Document templates are");
}
}  // extern "C"
