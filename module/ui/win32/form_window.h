#pragma once
// The host-styled dialog frame in plain Win32: a borderless top-level window
// owned by the host's window, its own title bar, the button row with its
// painted key/detail buttons and the tool-bar toggle, the keys of the frame
// (Esc, F2, F10, Enter), a one-minute timer and the modal loop. What goes on
// the pages is the view's; the frame only forwards the controls' events.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "ui/look_types.h"

namespace qel::ui::win32 {

// The look as the frame draws it: the look model's data and the shades of
// the button row's face.
struct FrameLook {
  ui::Look look;
  ui::Shades shades;
  bool striped = false;  // every second title row in the panel colour
};

// A button of the row, right to left from the right edge.
struct RowButton {
  const char* name;
  std::wstring text;  // painted: key text, blank, detail text
  int tag = 0;        // 0: never takes the Enter key
  bool painted = true;
  int modalResult = 0;  // after its click (onCommand) the loop ends with this result
};

class FormWindow {
 public:
  static constexpr int kTitleHeight = 23;
  static constexpr int kButtonRowHeight = 45;
  static constexpr int kResultOk = 1;
  static constexpr int kResultCancel = 2;

  struct Events {
    // WM_COMMAND of any control below the form (pages included).
    std::function<void(HWND control, int id, int code)> command;
    // WM_NOTIFY of any control below the form.
    std::function<void(NMHDR* header)> notify;
    std::function<void(UINT_PTR id)> timer;
    std::function<void()> shown;                         // the window is up, before the loop runs
    std::function<void()> hidden;                        // the loop has ended
    std::function<void(int width, int height)> resized;  // the main panel's new size
  };

  // owner: the host's window (may be null). clientWidth and clientHeight are
  // the main panel's, between the title and the button row.
  FormWindow(HWND owner, FrameLook look, int clientWidth, int clientHeight, Events events);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  HWND MainPanel() const { return main_; }
  ControlSet& Controls() { return controls_; }
  const FrameLook& Look() const { return look_; }

  void SetTitle(const std::wstring& title);
  // New fonts and colours; every control takes the page font.
  void SetLook(FrameLook look);

  // The row's buttons, right to left; replaces the row.
  void SetButtons(const std::vector<RowButton>& buttons);
  HWND Button(const char* name) const;
  // A row button's own visibility, whether or not the row shows: a hidden
  // button takes no room and no Enter key.
  void SetButtonShown(HWND button, bool shown);
  bool ButtonShown(HWND button) const;
  // After a button's text changed: sizes and places the row again.
  void RelayoutButtons() { Layout(); }

  // Shows or hides the button row; the window grows or shrinks by its height
  // and stays on the screen.
  void SetButtonRowVisible(bool visible);
  bool ButtonRowVisible() const { return rowVisible_; }

  // Timers of the form by ID (1 and above); WM_TIMER goes to events.timer.
  void StartTimer(UINT_PTR id, unsigned milliseconds);
  void StopTimer(UINT_PTR id);

  // Shows the window with its owner disabled and runs messages until
  // EndModal; returns the result. A WM_QUIT ends it with Cancel and is posted
  // again for the caller's loop.
  int RunModal();
  void EndModal(int result);
  bool InModal() const { return inModal_; }

  // The Enter handling over the row: the first shown, enabled button with a
  // tag other than 0 is clicked, also while the row is hidden. False when
  // none takes it.
  bool PressReturnKey();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool FilterKey(const MSG& msg);
  void Layout();
  void MakeFonts();
  void FreeFonts();
  void PaintFrame(HDC dc);
  void PrintTree(HWND window, HDC target, const RECT& clip);
  void DrawButton(const DRAWITEMSTRUCT& item);
  void DrawToggle(const DRAWITEMSTRUCT& item);
  SIZE ButtonSize(HDC dc, const RowButton& button) const;
  void ClickButton(size_t index);
  void SendKeyPress(WORD virtualKey);

  HWND owner_;
  FrameLook look_;
  Events events_;
  HWND hwnd_ = nullptr;
  HWND main_ = nullptr;    // the main panel: the pages' parent
  HWND close_ = nullptr;   // the close button of the title
  HWND toggle_ = nullptr;  // shows and hides the button row
  std::vector<RowButton> buttons_;
  std::vector<HWND> buttonWindows_;
  std::vector<bool> buttonShown_;
  std::vector<HWND> toolButtons_;  // system menu, local menu, screen keyboard
  ControlSet controls_;
  std::vector<UINT_PTR> timers_;
  HFONT titleFont_ = nullptr;
  HFONT keyFont_ = nullptr;
  HFONT detailFont_ = nullptr;
  HBRUSH faceBrush_ = nullptr;
  int clientWidth_;
  int clientHeight_;
  bool rowVisible_ = true;
  bool active_ = true;
  bool inModal_ = false;
  int result_ = 0;
  HWND hotButton_ = nullptr;
};

}  // namespace qel::ui::win32
