#include "ui/generic_page.h"

#include <cstring>

#include "framework/errors.h"
#include "framework/host_libs.h"
#include "qel/dialog_records.h"
#include "qel/guid.h"
#include "qel/platform/system.h"
#include "ui/form_base.h"

namespace qel::ui {

namespace {

constexpr const char* kGeneralInfoDefault = "/L/B%1/b/N/nVersion /B%2.%3.%4.%5/b/n%6";
constexpr const char* kNoTuningDefault = "/GThis Component doesn't need a tuning";

// The module's own file, whose version the page shows.
std::string ModuleFile() {
  return platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&ShowGenericPropertyPage)) + QEL_MODULE_FILE;
}

int32_t ComponentKey(ComponentServices& services, __QEL_ERROR_INFO& block) {
  QEL_GUID_LOOKUP key{};
  key.Guid = kComponentGuid;
  key.Id = -1;
  InitRequest request{};
  try {
    services.SendServiceRequest(kServiceComponentKey, &key, sizeof key, request);
  } catch (const ErrorCode&) {
    block = request.Error;
    throw;
  }
  return key.Id;
}

// %1..%6 of the general text; '|' separates them, so none may hold one.
std::string Parameters(const std::string& name, const __QEL_FILE_VERSION& v) {
  std::string clean = name;
  for (char& c : clean)
    if (c == '|') c = '/';
  std::string maker(v.CompanyName, strnlen(v.CompanyName, sizeof v.CompanyName));
  for (char& c : maker)
    if (c == '|') c = '/';
  return clean + "|" + std::to_string(v.Major) + "|" + std::to_string(v.Minor) + "|" + std::to_string(v.Release) +
         "|" + std::to_string(v.Build) + "|" + maker;
}

}  // namespace

void ShowGenericPropertyPage(ComponentServices& services, InitRequest& request, GenericPageView& view) {
  __QEL_ERROR_INFO& block = request.Error;
  FormLook form(view, services);
  form.Prepare();
  const uint16_t language = services.WorkstationLanguage(0);

  __QEL_COMPONENT_INFO info{};
  __QEL_ERROR_INFO status{};
  status.ObjectID = services.Id();
  const int32_t key = ComponentKey(services, block);
  const bool called = HostLibs().GetRegisteredComponentInfo &&
                      HostLibs().GetRegisteredComponentInfo(&status, -1, key, &info, language);
  if (!called || status.Result <= 0) {
    block = status;
    block.ObjectID = services.Id();
    if (!called) {
      SetFailure(block, err::kFailed, kClassBoundary);
    } else if (status.ErrorCode == 0) {
      SetFailure(block, err::kFailed, kClassModule);
    }
    throw ErrorCode{err::kFailed};
  }
  const std::string name(info.Info.Name, strnlen(info.Info.Name, sizeof info.Info.Name));
  __QEL_FILE_VERSION version{};
  if (!HostLibs().GetFileInfo || !HostLibs().GetFileInfo(ModuleFile().c_str(), &version, language)) version = {};

  char text[1025] = {};
  const std::string pattern = form.Text(kTextGeneralInfo, kGeneralInfoDefault);
  std::strncpy(text, pattern.c_str(), sizeof text - 1);
  if (!HostLibs().QELStrIns || !HostLibs().QELStrIns(text, Parameters(name, version).c_str(), sizeof text))
    std::strncpy(text, (name + " " + std::to_string(version.Major) + "." + std::to_string(version.Minor)).c_str(),
                 sizeof text - 1);
  view.GeneralInfoRichEdit().SetMarkup(text);
  const std::string noTuning = form.Text(kTextNoTuning, kNoTuningDefault);
  view.OnShow([&view, noTuning] {
    view.TroublesRichEdit().SetMarkup(noTuning);
    view.FocusCancelButton();
    view.OkButton().SetEnabled(false);
    view.ApplyButton().SetEnabled(false);
  });
  view.ShowModal();
  SetSuccess(block, services.Id());
}

}  // namespace qel::ui
