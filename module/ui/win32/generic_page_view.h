/*
 * Builds the frame that concrete pages extend: a row of three buttons, a page control and a
 * General tab holding two rich edits. Construction order matters, because the rich edits need the
 * window of the General tab as parent, and derived constructors add tabs to a page control that
 * must already exist. After that, LookApplied passes font changes to the rich edits and Resized
 * fits the page control to a new size.
 */
#pragma once
// The generic property page's part of a Win32 page view: the page control
// with its "General" tab, the two rich edits and the Apply button. The fiscal
// page builds on it with its own tabs.
#include <memory>
#include <string>

#include "form_view.h"

namespace qel::ui::win32 {

// The boxes are relative to the General tab's page window, not the client area. With
// richEditsVisible false both rich edits still exist, so their accessors keep working.
struct GenericPageLayout {
  int clientWidth;
  int clientHeight;
  ControlSet::Box generalInfo;  // on the General tab
  ControlSet::Box troubles;
  bool richEditsVisible = true;
};

template <class Interface>
class GenericPageBase : public FormViewBase<Interface> {
 public:
  ui::TabSheet& GeneralTabSheet() override { return *general_; }
  ui::RichEdit& GeneralInfoRichEdit() override { return *generalInfo_; }
  ui::RichEdit& TroublesRichEdit() override { return *troubles_; }
  ui::Button& ApplyButton() override { return *apply_; }
  void FocusCancelButton() override { SetFocus(this->form_.Button("CancelButton")); }

 protected:
  using Base = FormViewBase<Interface>;
  static constexpr int kMargin = 6;

  GenericPageBase(HWND owner, const GenericPageLayout& layout)
      : Base(owner, layout.clientWidth, layout.clientHeight,
             {{"CancelButton", L"Cancel", 0, true, kResultCancel},
              {"ApplyButton", L"Apply", 0, true, kResultNone},
              {"OkButton", L"OK", 1, true, kResultOk}}),
        pages_(&this->AddPageControl(
            "PageControl", this->form_.MainPanel(),
            {kMargin, kMargin, layout.clientWidth - 2 * kMargin, layout.clientHeight - 2 * kMargin})) {
    apply_ = this->RowButtonControl("ApplyButton");
    general_ = &this->AddTab(*pages_, "GeneralTabSheet", "General");
    HWND page = general_->Page();
    generalInfo_ =
        std::make_unique<WinRichEdit>(this->Controls().RichEdit("GeneralInfoRichEdit", page, layout.generalInfo));
    troubles_ = std::make_unique<WinRichEdit>(this->Controls().RichEdit("TroublesRichEdit", page, layout.troubles));
    // The rich edits are for reading only by mouse: focus goes back to the window that had it, or
    // to the main panel if that window cannot take it.
    ReturnFocusFrom(generalInfo_->Hwnd(), this->form_.MainPanel());
    ReturnFocusFrom(troubles_->Hwnd(), this->form_.MainPanel());
    generalInfo_->SetVisible(layout.richEditsVisible);
    troubles_->SetVisible(layout.richEditsVisible);
  }

  void LookApplied(const ui::Look& look) override {
    generalInfo_->SetFont(look.fontNormal);
    troubles_->SetFont(look.fontNormal);
  }

  // The page control fills the main panel.
  void Resized(int width, int height) override {
    // The margin is taken off both sides, so a 600 by 400 area gives a control of 588 by 388.
    MoveWindow(pages_->Control(), kMargin, kMargin, width - 2 * kMargin, height - 2 * kMargin, TRUE);
    pages_->SyncToSelection();
  }

  TabPages& Pages() { return *pages_; }

 private:
  // Points to what AddPageControl returned and is not deleted here; it is set in the initializer
  // list because the constructor body already adds a tab to it.
  TabPages* pages_;
  WinTabSheet* general_ = nullptr;
  std::unique_ptr<WinRichEdit> generalInfo_, troubles_;
  std::unique_ptr<WinButton> apply_;
};

}  // namespace qel::ui::win32
