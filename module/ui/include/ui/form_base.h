#pragma once
// What every dialog of the module does with its frame (TQELForm and the
// generic page's TQELPPForm): the look from the host's dialog settings, the
// button captions, title and "General" tab caption from the settings file's
// messages, and telling the host when the form shows and hides.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/component_services.h"
#include "ui/look.h"
#include "ui/property_view.h"

namespace qel::ui {

// The generic page's texts in the host's dialog settings file.
inline constexpr int32_t kTextOk = 0xFFF1;
inline constexpr int32_t kTextCancel = 0xFFF2;
inline constexpr int32_t kTextApply = 0xFFF3;
inline constexpr int32_t kTextNoTuning = 0xFFF4;
inline constexpr int32_t kTextTitle = 0xFFF5;
inline constexpr int32_t kTextGeneral = 0xFFF6;
inline constexpr int32_t kTextGeneralInfo = 0xFFF7;

// The host's dialog settings file (GetGUIInfFile); empty when it names none.
std::string DialogSettingsFile();

class FormLook {
 public:
  FormLook(GenericPageView& view, ComponentServices& services);
  // Look, button captions, title and the "General" tab's caption.
  void Prepare();
  // A text of the dialog settings file in the form's languages.
  std::string Text(int32_t number, const char* defaultText) const;
  const Look& LookInUse() const { return look_; }

 private:
  GenericPageView& view_;
  ComponentServices& services_;
  std::string file_;
  uint16_t language_;
  Look look_;
};

// The ports of service request 22 that are free or this component's.
std::vector<std::string> FreePortNames(ComponentServices& services);

}  // namespace qel::ui
