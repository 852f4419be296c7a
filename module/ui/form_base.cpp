#include "ui/form_base.h"

#include <cstring>

#include "framework/component.h"
#include "framework/host_libs.h"

namespace qel::ui {

std::string DialogSettingsFile() {
  char buffer[1025] = {};
  if (!HostLibs().GetGUIInfFile || !HostLibs().GetGUIInfFile(buffer, sizeof buffer)) return {};
  return buffer;
}

FormLook::FormLook(GenericPageView& view, ComponentServices& services)
    : view_(view), services_(services), file_(DialogSettingsFile()), language_(services.WorkstationLanguage(0)) {}

std::string FormLook::Text(int32_t number, const char* defaultText) const {
  char buffer[1025] = {};
  if (!HostLibs().LoadMessageTextEx(file_.c_str(), number, buffer, sizeof buffer, defaultText, language_,
                                    ModuleLanguageID()))
    return defaultText;
  return buffer;
}

void FormLook::Prepare() {
  LookOptions options;
  options.language = language_;
  look_ = LoadLook(file_, FontKeys{}, options);
  view_.ApplyLook(look_);
  view_.OkButton().SetText(Text(kTextOk, "Ok"));
  view_.ApplyButton().SetText(Text(kTextApply, "Apply"));
  view_.CancelButton().SetText(Text(kTextCancel, "Cancel"));
  view_.TitleLabel().SetText(Text(kTextTitle, "Component properties"));
  view_.GeneralTabSheet().SetCaption(Text(kTextGeneral, "General"));
  void* handle = view_.Handle();
  view_.OnShow([handle] {
    if (HostLibs().OnShowModal) HostLibs().OnShowModal(handle);
  });
  view_.OnHide([handle] {
    if (HostLibs().OnHideModal) HostLibs().OnHideModal(handle);
  });
}

std::vector<std::string> FreePortNames(ComponentServices& services) {
  QEL_PORT_LIST ports{};
  InitRequest request{};
  std::vector<std::string> names;
  if (!services.PostServiceRequest(kServicePorts, &ports, sizeof ports, request)) return names;
  for (const QEL_PORT_ENTRY& port : ports.Ports) {
    const std::string name(port.Name, strnlen(port.Name, sizeof port.Name));
    if (!name.empty() && (port.OwnerObjectID == -1 || port.OwnerObjectID == services.Id())) names.push_back(name);
  }
  return names;
}

}  // namespace qel::ui
