// The Win32 property page through the real module on the emulator: the page
// opens modally on this thread (request mode 9) while a script on a second
// thread finds its controls by name and ID, edits them with window messages
// and closes it. What the presenter decides is its own tests' business; these
// check what the Win32 view adds: the window, its owner, the controls' names
// and IDs, the messages reaching the page's logic, the keys and the frame.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "qel/platform/ini_text.h"
#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"
#include "test_host.h"

namespace qel::abitest {
namespace {

using qel::ui::win32::ControlId;
using Clock = std::chrono::steady_clock;

// Opens the property page on the test's own thread and works it from a second one, because the
// opening request returns only after the page has closed. A test creates the component with
// CreateComponent, then hands OpenPage a script that reaches controls through Page and notes what
// it sees in the test's locals. Those locals are checked after OpenPage has joined the script's
// thread. What the page saves arrives through host service 13 and collects in stored_, which
// Stored parses.
constexpr int32_t kObject = 1;
constexpr const wchar_t* kHostClass = L"QelTestHostWindow";

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct NameSearch {
  const char* name;
  HWND found;
};
// Windows without the property are passed over. The property holds a pointer to the name, readable
// here because the page lives in this process. Returning FALSE ends the enumeration, so the first
// match counts.
BOOL CALLBACK MatchName(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<NameSearch*>(data);
  auto* held = static_cast<const char*>(GetPropW(hwnd, L"QelName"));
  if (!held || std::strcmp(held, search->name) != 0) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// The control of that layout name below the form, through its "QelName".
HWND FindByName(HWND form, const char* name) {
  NameSearch search{name, nullptr};
  EnumChildWindows(form, &MatchName, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct IdSearch {
  int id;
  HWND found;
};
BOOL CALLBACK MatchId(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<IdSearch*>(data);
  if (GetDlgCtrlID(hwnd) != search->id) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// Searches all descendants, not just direct children, so controls inside tab sheets are found too;
// null when none has the ID.
HWND FindById(HWND form, int id) {
  IdSearch search{id, nullptr};
  EnumChildWindows(form, &MatchId, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A form that exists but is not yet visible is passed over, so a script does not start before the
// page shows.
BOOL CALLBACK MatchShownForm(HWND hwnd, LPARAM data) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, 32);
  if (std::wcscmp(name, L"QelForm") != 0 || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(data) = hwnd;
  return FALSE;
}

// Runs on the script's thread: SendMessageW waits until the page's thread has filled the local
// buffer, which both threads can reach as they share one process.
std::vector<std::wstring> TabCaptions(HWND tab) {
  std::vector<std::wstring> out;
  const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t buffer[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 128;
    SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    out.push_back(buffer);
  }
  return out;
}

// The page's own window: the form's text is its title.
struct Page {
  HWND form;
  HWND Control(const char* name) const {
    // A missing control is recorded as a failure under its name, but the script goes on with a
    // null handle, so that it still reaches the step that closes the page.
    HWND found = FindByName(form, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

class Win32View : public AbiTest {
 protected:
  void SetUp() override {
    AbiTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be looked
    // for here.
    if (HasFatalFailure()) return;
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = &HostWindowProc;
    host.hInstance = GetModuleHandleW(nullptr);
    host.lpszClassName = kHostClass;
    // The class stays registered for the whole process. From the second test on this call fails
    // because the class exists, and the window below is created from the earlier registration;
    // hence the check is on the window.
    RegisterClassExW(&host);
    host_ = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr) << "no window: does the X server run?";
    // Keeps a copy of every configuration handed over, in order, so tests can count the stores as
    // well as read the last.
    OnService(13, [this](View, View data) -> std::optional<bool> {
      stored_.emplace_back(reinterpret_cast<const char*>(data.bytes()), data.size());
      return std::nullopt;
    });
    ASSERT_TRUE(QelDbSeedDemoShop()) << QelDbLastError();
  }
  void TearDown() override {
    QelXSetDisplay(0, 0, false);
    if (host_) DestroyWindow(host_);
    AbiTest::TearDown();
  }

  // A component on the emulator whose host window is ours.
  void CreateComponent(bool activate) {
    Record context = MakeContext();
    // The context field has 32 bits. Window handles carry no more than that even in 64-bit
    // processes, so the narrowing loses nothing.
    context.U32(context::Window, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_)));
    ASSERT_EQ(Init(kObject, 1, context.bytes(), static_cast<uint32_t>(context.size())).result, 1);
    if (activate) {
      ASSERT_EQ(Init(kObject, 5).result, 1);
    }
  }

  // Opens the page with request mode 9 on this thread; `script` runs on a
  // second thread once the page shows and must close it. A script that ends
  // with the page still open closes it with Cancel.
  Outcome OpenPage(const std::function<void(const Page&)>& script) {
    // Taken before the second thread starts: the page's window belongs to this thread, and the
    // search goes by thread.
    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND form = WaitForForm(uiThread, returned);
      if (!form) return;
      form_ = form;
      script(Page{form});
      // Without this a script that leaves the page open would block the request below for good.
      // The close is posted, so it queues behind a key the script has posted, and an Enter or Esc
      // is handled first.
      if (IsWindow(form) && IsWindowVisible(form)) PostMessageW(form, WM_CLOSE, 0, 0);
    });
    const Outcome out = Init(kObject, 9);
    // Set before the join: if the request returned without showing a page, the waiting thread
    // gives up at its next look instead of after 30 seconds.
    returned = true;
    driver.join();
    return out;
  }

  // Looks every 20 ms for up to 30 seconds. On null the script is not run, and the failure is
  // already recorded.
  static HWND WaitForForm(DWORD thread, const std::atomic<bool>& returned) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && !returned) {
      HWND found = nullptr;
      EnumThreadWindows(thread, &MatchShownForm, reinterpret_cast<LPARAM>(&found));
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the property page did not show";
    return nullptr;
  }

  platform::IniText Stored() const { return platform::IniText(stored_.empty() ? std::string() : stored_.back()); }

  HWND host_ = nullptr;
  HWND form_ = nullptr;
  std::vector<std::string> stored_;
};

TEST_F(Win32View, OkOnAnActiveComponentStoresWhatTheControlsWereGiven) {
  CreateComponent(true);
  QelXSetDisplay(0, 0, true);  // touch-screen mode: the button row shows
  ClearCalls();
  // Empties the list after creation and activation, so that the count of one below covers the page
  // alone.
  stored_.clear();
  HWND owner = nullptr;
  std::vector<std::wstring> tabs;
  std::wstring movedTender;
  std::vector<std::wstring> meanChildren;
  bool idsMatch = true;
  bool okEnabled = false;
  const Outcome out = OpenPage([&](const Page& page) {
    owner = GetWindow(page.form, GW_OWNER);
    tabs = TabCaptions(page.Control("PageControl"));
    // Looks each control up twice, by the ID computed from its name and by the name itself; both
    // must lead to the same window.
    for (const char* name : {"ePassword", "seAtolDeviceNumber", "tvQELToOrvex", "eHeaderLine1", "OkButton"})
      idsMatch = idsMatch && FindById(page.form, ControlId(name)) == FindByName(page.form, name);

    SendMessageW(page.Control("eHeaderLine1"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"WINE HEADER"));
    SendMessageW(page.Control("eName2"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"CARD"));
    SendMessageW(page.Control("seDepartment"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"3"));

    // The first host tender to the first payment mean.
    HWND list = page.Control("lbQELTenders");
    HWND tree = page.Control("tvQELToOrvex");
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // Read before the click, since the move may take the entry out of the list.
    movedTender = [&] {
      wchar_t buffer[128] = {};
      SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
      return std::wstring(buffer);
    }();
    auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
    // A sent click returns once the button's handler has run, so the tree can be read straight
    // away.
    SendMessageW(page.Control("btnToOrvex"), BM_CLICK, 0, 0);
    for (auto child = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
         child; child = reinterpret_cast<HTREEITEM>(
                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
      wchar_t buffer[128] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = child;
      item.pszText = buffer;
      item.cchTextMax = 128;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      meanChildren.push_back(buffer);
    }
    // Has to be read before the next line, which closes the page.
    okEnabled = IsWindowEnabled(page.Control("OkButton")) != FALSE;
    SendMessageW(page.Control("OkButton"), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(owner, host_);
  EXPECT_TRUE(idsMatch);
  EXPECT_EQ(tabs, (std::vector<std::wstring>{L"General", L"FP Felix driver", L"Payment means", L"Header lines",
                                             L"Templates", L"Date/Time"}));
  // An empty caption could match by accident, so it is ruled out before the search.
  ASSERT_FALSE(movedTender.empty());
  EXPECT_NE(std::find(meanChildren.begin(), meanChildren.end(), movedTender), meanChildren.end());

  ASSERT_EQ(stored_.size(), 1u);
  const platform::IniText stored = Stored();
  // Control names count from 1 and stored keys from 0: eHeaderLine1 ends up in LINE0, eName2 in
  // PAYMENTMEAN1.
  EXPECT_EQ(stored.ReadString("HEADERLINES", "LINE0", ""), "WINE HEADER");
  EXPECT_EQ(stored.ReadString("PAYMENTMEAN1", "NAME", ""), "CARD");
  EXPECT_EQ(stored.ReadInteger("GENERAL", "DEPARTMENT", 0), 3);
  EXPECT_GE(stored.ReadInteger("PAYMENTMEAN0", "QELTENDERSCOUNT", 0), 1);
}

// Every way of closing the page without OK stores nothing, edits or not.
TEST_F(Win32View, ClosingWithoutOkStoresNothing) {
  struct Case {
    const char* name;
    std::function<void(const Page&)> close;
  };
  // The buttons get a sent click, but Esc is posted: only a posted key passes through the page's
  // message loop, where dialog keys are picked up before the edit sees them.
  const Case cases[] = {
      {"Cancel button", [](const Page& p) { SendMessageW(p.Control("CancelButton"), BM_CLICK, 0, 0); }},
      {"close button of the title",
       [](const Page& p) { SendMessageW(p.Control("CancelSpeedButton"), BM_CLICK, 0, 0); }},
      {"Esc in an edit", [](const Page& p) { PostMessageW(p.Control("ePassword"), WM_KEYDOWN, VK_ESCAPE, 0); }},
  };
  CreateComponent(true);
  QelXSetDisplay(0, 0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored_.clear();
    bool closed = false;
    const Outcome out = OpenPage([&](const Page& page) {
      SendMessageW(page.Control("eHeaderLine2"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"NOT STORED"));
      c.close(page);
      // Esc takes effect some time after it was posted, so the script waits up to 2 seconds (200
      // times 10 ms). Noting the result here, before OpenPage's own closing, keeps that from
      // hiding a page that stayed open.
      for (int i = 0; i < 200 && IsWindowVisible(page.form); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      closed = !IsWindowVisible(page.form);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(stored_.empty());
  }
}

TEST_F(Win32View, AnInactiveComponentShowsTheDriverTabOnly) {
  CreateComponent(false);
  std::vector<std::wstring> tabs;
  // Both start as the opposite of what is expected, so a script that never ran fails the test.
  bool generalShown = true, passwordShown = false;
  const Outcome out = OpenPage([&](const Page& page) {
    tabs = TabCaptions(page.Control("PageControl"));
    generalShown = IsWindowVisible(page.Control("GeneralTabSheet"));
    passwordShown = IsWindowVisible(page.Control("ePassword"));
    SendMessageW(page.Control("seAtolDeviceNumber"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
    // The button row is hidden outside touch-screen mode; Enter is OK.
    PostMessageW(page.Control("seAtolDeviceNumber"), WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(tabs, std::vector<std::wstring>{L"FP Felix driver"});
  EXPECT_FALSE(generalShown);
  EXPECT_TRUE(passwordShown);
  // Enter saves even on an inactive component, and the edited device number is in what was stored.
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(Stored().ReadInteger("GENERAL", "ATOLDEVICENUMBER", 0), 7);
}

// The frame: a gradient title at 16 bits per pixel and more, one flat colour
// below; F2 shows and hides the button row, the window growing by its height;
// the page control follows the window's size.
TEST_F(Win32View, TitleAndButtonRowFollowTheDisplay) {
  struct Case {
    int32_t bitsPerPixel;
    bool gradient;
  };
  CreateComponent(false);
  // 16 and 15 sit on either side of the limit for the gradient.
  for (const Case c : {Case{32, true}, Case{16, true}, Case{15, false}}) {
    SCOPED_TRACE(c.bitsPerPixel);
    // Touch-screen mode is off, so the button row starts hidden and F2 has something to show.
    QelXSetDisplay(0, c.bitsPerPixel, false);
    COLORREF left = 0, right = 0;
    int heightHidden = 0, heightShown = 0;
    bool okHidden = false, okShownAfterF2 = false;
    int pageControlGrowth = 0;
    OpenPage([&](const Page& page) {
      RECT rect;
      GetWindowRect(page.form, &rect);
      heightHidden = rect.bottom - rect.top;
      const int width = rect.right - rect.left;
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, width, heightHidden);
      HGDIOBJ old = SelectObject(dc, bitmap);
      // Has the window draw itself into the bitmap, so other windows covering it on the screen do
      // not matter.
      PrintWindow(page.form, dc, 0);
      // Two pixels of the same title row, near the left end and 60 in from the right: they differ
      // under a gradient and are equal under a flat colour.
      left = GetPixel(dc, 4, 4);
      right = GetPixel(dc, width - 60, 4);
      // The bitmap must leave the device context first, as GDI does not delete one that is still
      // selected.
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);

      okHidden = !IsWindowVisible(page.Control("OkButton"));
      PostMessageW(page.Control("ePassword"), WM_KEYDOWN, VK_F2, 0);
      // The posted F2 is handled later on the page's thread; waits up to 2 seconds for the row
      // before measuring the new height.
      for (int i = 0; i < 200 && !IsWindowVisible(page.Control("OkButton")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      okShownAfterF2 = IsWindowVisible(page.Control("OkButton"));
      GetWindowRect(page.form, &rect);
      heightShown = rect.bottom - rect.top;

      // Sized by the grip, the page control takes the new room.
      RECT tabs;
      GetWindowRect(page.Control("PageControl"), &tabs);
      // Widens the form by 40 pixels and keeps its height; SWP_NOMOVE makes the zero position
      // ignored. The call returns after the page's thread has taken the new size, so the page
      // control can be measured at once.
      SetWindowPos(page.form, nullptr, 0, 0, rect.right - rect.left + 40, heightShown, SWP_NOMOVE | SWP_NOZORDER);
      RECT wider;
      GetWindowRect(page.Control("PageControl"), &wider);
      pageControlGrowth = (wider.right - wider.left) - (tabs.right - tabs.left);
    });
    EXPECT_EQ(pageControlGrowth, 40);
    EXPECT_EQ(left != right, c.gradient) << std::hex << left << " " << right;
    EXPECT_TRUE(okHidden);
    EXPECT_TRUE(okShownAfterF2);
    // The row's height is the whole difference, so the window grows for it and the page above
    // keeps its room.
    EXPECT_EQ(heightShown - heightHidden, 45);
  }
}

}  // namespace
}  // namespace qel::abitest
