#pragma once
// The generic property page (TQELPPForm): for a component with nothing to
// set, a "General" tab with its registered name and version and the remark
// that it needs no tuning.
#include "framework/component_services.h"
#include "qel/host_records.h"
#include "ui/property_view.h"

namespace qel::ui {

// Fills the page and shows it modally. A failed GetRegisteredComponentInfo
// is written into the request's block and raised as 1.
void ShowGenericPropertyPage(ComponentServices& services, InitRequest& request, GenericPageView& view);

}  // namespace qel::ui
