/*
 * Gives a dialog view its common base: FormViewBase owns a FormWindow and connects its events to
 * an EventRouter and to the show and hide handlers. The constructor builds the window first, then
 * the button row, then the wrappers for OK and Cancel, which look their windows up by name.
 * Derived views add controls, page controls and tabs through the protected methods and react in
 * LookApplied and Resized. ShowModal and Close map to the form's modal loop.
 */
#pragma once
// What every Win32 dialog view shares: the host-styled frame (FormWindow),
// the routing of its controls' events, the title, the OK and Cancel buttons,
// captions by control name and the modal run.
#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "form_window.h"
#include "ui/look.h"
#include "ui/property_view.h"
#include "view_controls.h"

namespace qel::ui::win32 {

// The system's colours by GetSysColor index, for the look model.
const ui::SystemColours& WindowsSystemColours();

// The title bar's text as a label.
class FormTitle : public ui::Label {
 public:
  explicit FormTitle(FormWindow& form) : form_(form) {}
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }
  void SetVisible(bool) override {}
  bool Visible() const override { return true; }
  // The window text is the single store of the title; Text reads it back from there.
  void SetText(const std::string& text) override { form_.SetTitle(Widen(text)); }
  std::string Text() const override { return Narrow(WindowText(form_.Handle())); }

 private:
  FormWindow& form_;
};

// A button of the row: its visibility is the row's business.
class WinRowButton : public WinButton {
 public:
  WinRowButton(FormWindow& form, HWND hwnd, EventRouter& router)
      : WinButton(hwnd, router, [&form] { form.RelayoutButtons(); }), form_(form) {}
  // Goes through the form because its layout shows or hides row buttons from its own flags; a
  // button hidden directly would reappear at the next layout.
  void SetVisible(bool visible) override { form_.SetButtonShown(hwnd_, visible); }
  bool Visible() const override { return form_.ButtonShown(hwnd_); }

 private:
  FormWindow& form_;
};

template <class Interface>
class FormViewBase : public Interface {
 public:
  static constexpr UINT_PTR kFirstTimerId = 1;

  // The hook runs last, so a derived view finds look_ and the form's fonts already renewed.
  void ApplyLook(const ui::Look& look) override {
    look_ = look;
    form_.SetLook(FrameLook{look, ui::ShadesOf(look.buttonFace, WindowsSystemColours())});
    LookApplied(look);
  }
  ui::Label& TitleLabel() override { return title_; }
  ui::Button& OkButton() override { return *ok_; }
  ui::Button& CancelButton() override { return *cancel_; }

  void SetCaption(const std::string& controlName, const std::string& text) override {
    // Tabs are tried first because a page is also a named control: Find would return the page
    // panel, whose window text is not the tab's caption.
    auto tab = tabs_.find(controlName);
    if (tab != tabs_.end()) {
      tab->second->SetCaption(text);
      return;
    }
    HWND control = form_.Controls().Find(controlName);
    if (!control) return;
    SetWindowTextW(control, Widen(text).c_str());
    // Button returns null for controls outside the row, which need no new row layout.
    if (form_.Button(controlName.c_str())) form_.RelayoutButtons();
  }
  std::string Caption(const std::string& controlName) const override {
    auto tab = tabs_.find(controlName);
    if (tab != tabs_.end()) return tab->second->Caption();
    HWND control = const_cast<FormWindow&>(form_).Controls().Find(controlName);
    return control ? Narrow(WindowText(control)) : std::string();
  }

  int ShowModal() override { return form_.RunModal(); }
  void Close(int modalResult) override { form_.EndModal(modalResult); }
  void OnShow(ui::Handler handler) override { onShow_.push_back(std::move(handler)); }
  void OnHide(ui::Handler handler) override { onHide_.push_back(std::move(handler)); }
  void SetBusyCursor(bool busy) override { SetCursor(LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }
  void* Handle() override { return form_.Handle(); }

 protected:
  // rowButtons: right to left; "OkButton" and "CancelButton" among them.
  FormViewBase(HWND owner, int clientWidth, int clientHeight, const std::vector<RowButton>& rowButtons)
      : form_(owner, FrameLook{}, clientWidth, clientHeight, MakeEvents()), title_(form_) {
    // The row must exist before RowButtonControl can look up its buttons.
    form_.SetButtons(rowButtons);
    ok_ = RowButtonControl("OkButton");
    cancel_ = RowButtonControl("CancelButton");
  }

  virtual void LookApplied(const ui::Look&) {}
  // The form was sized by its grip.
  virtual void Resized(int, int) {}

  ControlSet& Controls() { return form_.Controls(); }
  std::unique_ptr<WinButton> RowButtonControl(const char* name) {
    return std::make_unique<WinRowButton>(form_, form_.Button(name), router_);
  }

  // A page control and its tabs, each found by its name.
  TabPages& AddPageControl(const char* name, HWND parent, ControlSet::Box box) {
    HWND tab = Controls().TabControl(name, parent, box);
    // A deque keeps references to its elements valid when it grows at the end, and both the
    // returned reference and the handler below depend on that.
    pageControls_.emplace_back(tab);
    TabPages& pages = pageControls_.back();
    router_.OnNotify(tab, [&pages](NMHDR* header) {
      if (header->code == TCN_SELCHANGE) pages.SyncToSelection();
    });
    return pages;
  }
  WinTabSheet& AddTab(TabPages& pages, const char* name, const std::string& caption) {
    HWND page = Controls().Page(name, pages.Control());
    auto sheet = std::make_unique<WinTabSheet>(pages, page);
    WinTabSheet& ref = *sheet;
    pages.Add(page, Widen(caption));
    ref.SetCaption(caption);
    tabs_[name] = std::move(sheet);
    return ref;
  }

  // The order of these members matters: the router is built before the form and destroyed after
  // it, so it is still there while the form's windows are destroyed.
  EventRouter router_;
  FormWindow form_;
  ui::Look look_;

 private:
  FormWindow::Events MakeEvents() {
    FormWindow::Events events;
    events.command = [this](HWND control, int, int code) { router_.Command(control, code); };
    events.notify = [this](NMHDR* header) { router_.Notify(header); };
    events.timer = [this](UINT_PTR id) { router_.Timer(id); };
    events.resized = [this](int width, int height) { Resized(width, height); };
    // Handlers run in the order in which they were added.
    events.shown = [this] {
      for (const ui::Handler& handler : onShow_) handler();
    };
    events.hidden = [this] {
      for (const ui::Handler& handler : onHide_) handler();
    };
    return events;
  }

  FormTitle title_;
  std::unique_ptr<WinButton> ok_, cancel_;
  std::deque<TabPages> pageControls_;
  std::map<std::string, std::unique_ptr<WinTabSheet>, std::less<>> tabs_;
  std::vector<ui::Handler> onShow_, onHide_;
};

}  // namespace qel::ui::win32
