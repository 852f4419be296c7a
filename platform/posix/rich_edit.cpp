/*
 * Answers false for every control, leaving its text untouched.
 */
#include "qel/platform/rich_edit.h"

namespace qel::platform {

bool FillRichEdit(void*, std::string_view, const RichTextFont&) { return false; }

}  // namespace qel::platform
