#pragma once
// Control creation for the Win32 views. Every control carries its layout name
// and a stable control ID (control_ids.h): the window property "QelName"
// holds the name (a static text of the ID table), GetDlgCtrlID the ID, so
// that tests and scripts find a control either way.
#include <windows.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/look_types.h"

namespace qel::ui::win32 {

inline constexpr const wchar_t* kNameProperty = L"QelName";

HFONT CreateFontFrom(const ui::FontSpec& font);

std::wstring Widen(std::string_view cp1251);
std::string Narrow(const std::wstring& text);
std::wstring WindowText(HWND hwnd);

// Registers the common controls and the rich edit once per process.
void InitControlsOnce();

// The controls of one form by name. Owns the fonts it made; the windows are
// children of the form and go with it.
class ControlSet {
 public:
  ControlSet() = default;
  ~ControlSet();
  ControlSet(const ControlSet&) = delete;
  ControlSet& operator=(const ControlSet&) = delete;

  // The font of every control made from now on; Refont gives it to those
  // made before.
  void SetFont(HFONT font) { font_ = font; }
  void Refont(HFONT font);
  HFONT Font() const { return font_; }

  struct Box {
    int x, y, w, h;
  };

  // A child window with the name's ID; the name must be in the ID table.
  HWND Create(std::string_view name, const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
              HWND parent, Box box);

  HWND Label(std::string_view name, HWND parent, Box box, const std::wstring& text);
  HWND Edit(std::string_view name, HWND parent, Box box, int maxLength, bool readOnly = false);
  // Shows bullets; the text is never the window's to give away (ES_PASSWORD
  // refuses WM_GETTEXT across processes).
  HWND PasswordEdit(std::string_view name, HWND parent, Box box, int maxLength);
  // An edit with an up-down control as buddy; the edit carries the name.
  HWND SpinEdit(std::string_view name, HWND parent, Box box, int minimum, int maximum);
  HWND CheckBox(std::string_view name, HWND parent, Box box, const std::wstring& text);
  HWND Button(std::string_view name, HWND parent, Box box, const std::wstring& text);
  HWND ComboList(std::string_view name, HWND parent, Box box);
  HWND ListBox(std::string_view name, HWND parent, Box box);
  HWND TreeView(std::string_view name, HWND parent, Box box);
  // A date picker, or a time picker with the given format ("HH:mm").
  HWND DatePicker(std::string_view name, HWND parent, Box box);
  HWND TimePicker(std::string_view name, HWND parent, Box box, const wchar_t* format);
  HWND RichEdit(std::string_view name, HWND parent, Box box, bool multiLine = true);
  // A page of a tab control: a plain child panel that hands its controls'
  // messages to the form.
  HWND TabControl(std::string_view name, HWND parent, Box box);
  HWND Page(std::string_view name, HWND tabControl);

  HWND Find(std::string_view name) const;
  // The up-down control of a spin edit.
  HWND SpinOf(HWND edit) const;
  const std::map<std::string, HWND, std::less<>>& All() const { return byName_; }

 private:
  HFONT font_ = nullptr;
  std::map<std::string, HWND, std::less<>> byName_;
  std::map<HWND, HWND> spins_;
};

// The tabs of a tab control and their pages; taken-off pages keep their
// windows (hidden) so that they can be put back.
class TabPages {
 public:
  TabPages() = default;
  explicit TabPages(HWND tabControl) : tab_(tabControl) {}
  void Add(HWND page, const std::wstring& caption);
  void SetCaption(HWND page, const std::wstring& caption);
  void SetOnControl(HWND page, bool on);
  bool IsOnControl(HWND page) const;
  void Select(HWND page);
  HWND Selected() const;
  // After TCN_SELCHANGE: shows the page of the chosen tab.
  void SyncToSelection();
  HWND Control() const { return tab_; }
  std::vector<HWND> Visible() const;

 private:
  struct Entry {
    HWND page;
    std::wstring caption;
    bool on = true;
  };
  void Rebuild(HWND keepSelected);
  void Place(HWND page) const;
  HWND tab_ = nullptr;
  std::vector<Entry> pages_;
};

}  // namespace qel::ui::win32
