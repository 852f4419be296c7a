// The fiscal printer's property page against a view in memory: what opening
// reads from the printer, which tabs show, what OK and Cancel keep, and the
// handlers a person uses.
#include "ui/fiscal_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fake_view.h"
#include "operations/operation_fixture.h"
#include "qel/platform/time.h"

namespace qel::test {
namespace {

// Written as byte escapes so that the value does not depend on the encoding of this source file.
constexpr const char* kCash = "\xCD\xC0\xCB\xC8\xD7\xCD\xDB\xCC\xC8";  // НАЛИЧНЫМИ

// Gives an OLE date: whole days since 30 December 1899, with the time of day as the fraction. Day
// zero at 8:15 is therefore 0.34375, which is how the tests below write a time without a date.
double Date(int year, int month, int day, int hour = 0, int minute = 0) {
  platform::DateTimeParts p;
  p.year = year, p.month = month, p.day = day, p.hour = hour, p.minute = minute;
  return platform::EncodeOleDateTime(p);
}

// Records the calls that do something, in order and with their arguments, so a test can compare
// the whole sequence. List is not recorded, and removing or updating leaves the list as it is: it
// changes at Refresh alone.
class FakeTemplates final : public ui::TemplateActions {
 public:
  std::vector<ui::TemplateEntry> list;
  std::vector<ui::TemplateEntry> afterRefresh;  // what a refresh leaves
  bool refreshFails = false;
  ui::TemplateEntry inFile;
  std::vector<std::string> calls;

  std::vector<ui::TemplateEntry> List() override { return list; }
  void Refresh() override {
    calls.push_back("Refresh");
    // The list is replaced before the exception, so a failed refresh still leaves a changed list
    // behind for the page to show.
    list = afterRefresh;
    if (refreshFails) throw Exception("host failed");
  }
  ui::TemplateEntry ReadFile(const std::string& path) override {
    calls.push_back("ReadFile " + path);
    return inFile;
  }
  void LoadFromFile(const std::string& path) override { calls.push_back("LoadFromFile " + path); }
  void UpdateFromFile(int32_t id, const std::string& path) override {
    calls.push_back("UpdateFromFile " + std::to_string(id) + " " + path);
  }
  void SaveToFile(int32_t id, const std::string& path) override {
    calls.push_back("SaveToFile " + std::to_string(id) + " " + path);
  }
  void Remove(int32_t id) override { calls.push_back("Remove " + std::to_string(id)); }
};

// Plays the component around the page. Tests set its public fields before Show and read back what
// the page asked for: stored settings, clock settings, closing and template calls.
class PageHost final : public ui::FiscalPageHost {
 public:
  explicit PageHost(TestContext& context) : context_(context) {}

  OperationContext& Context() override { return context_; }
  // Hands out the live settings of the context, not a copy, so what the page writes here is seen
  // by the test even when nothing is stored.
  CQELFPCfg& EditableSettings() override { return *context_.settings; }
  bool IsActive() const override { return active; }
  void LoadConfiguration(const std::string& block) override { loaded.push_back(block); }
  void RefreshReferenceLists(__QEL_ERROR_INFO& block, uint16_t language) override {
    // The new list is filled before it replaces the old one, so if Fill throws, the old list and
    // the pointer to it both stay valid.
    auto list = std::make_unique<CTenders>();
    list->Fill(block, language);
    tenders = std::move(list);
    // The settings merely borrow the list that this host owns, so the pointer must be renewed
    // whenever the list is replaced.
    context_.settings->Tenders = tenders.get();
  }
  int StoreSettings() override {
    // Keeps a copy of the settings at this moment, so later changes do not alter what a test finds
    // in stored.
    stored.push_back(*context_.settings);
    return 0;
  }
  void MarkPrinterClosed() override {
    // The separate flag tells a printer closed by the page from one that was never open, since
    // active and DeviceOpen are false in both cases.
    closed = true;
    active = false;
    context_.device.DeviceOpen = false;
  }
  ui::TemplateActions& Templates() override { return templates; }
  std::unique_ptr<ui::PropertyPageView> CreateView() override {
    if (!hasView) return nullptr;
    auto view = std::make_unique<FakeView>();
    // Replaces the view's own default script, even with an empty function, which would throw when
    // called. A test whose page gets a view must therefore set page.script.
    view->script = script;
    // The view uses up copies of the answers, so a second Show starts with the full lists again.
    view->openFiles = openFiles;
    view->saveFiles = saveFiles;
    return view;
  }
  double WorkstationNow() override { return now; }
  void SetWorkstationClock(double value) override {
    // Refuses before recording, so clockSet holds just the times that were accepted.
    if (clockRefused) throw Exception("not permitted");
    clockSet.push_back(value);
  }

  bool active = false;
  bool hasView = true;
  bool closed = false;
  bool clockRefused = false;
  // A fixed time keeps the results independent of the machine's clock.
  double now = Date(2026, 12, 18, 10, 30);
  std::vector<double> clockSet;
  std::function<int(FakeView&)> script;
  std::vector<std::string> openFiles, saveFiles;
  std::vector<std::string> loaded;
  std::vector<CQELFPCfg> stored;
  FakeTemplates templates;
  std::unique_ptr<CTenders> tenders;

 private:
  TestContext& context_;
};

class PageTest : public OperationTest {
 protected:
  PageTest() {
    data.tenders = {{1, "Cash"}, {2, "Visa"}, {3, "Voucher"}};
    // The unknown id shows what becomes of a tender the host no longer has: it survives while the
    // payment tab is off and is dropped when OK rebuilds the ids from the tree.
    settings.PaymentMeans[1].TenderIDs = {2, 99};  // 99: not a host tender
    settings.HeaderLines = {{"Welcome", true}, {" ", false}};
    // Imitates the driver's two steps for a caption, first choosing a purpose and then reading the
    // text. The answer has to be in place as soon as the purpose is put. The map is read at call
    // time, so a test may fill it after construction.
    driver.OnCall = [this](const std::string& call) {
      const std::string prefix = "put_CaptionPurpose(";
      if (call.rfind(prefix, 0) != 0) return;
      // The rest of the call is "66)" for purpose 66; stoi stops at the bracket and gives 66.
      const int purpose = std::stoi(call.substr(prefix.size()));
      auto found = printerCaptions.find(purpose);
      // A purpose the test has not listed reads as an empty caption, not as an error.
      driver.SetText("get_Caption", found == printerCaptions.end() ? "" : found->second);
    };
  }
  // An active component on an open printer.
  void OpenPrinter() {
    page.active = true;
    device.DeviceOpen = true;
    device.DriverCreated = true;
    // The ComPtr gives up a reference when it lets go, but driver is an object of the fixture and
    // must not be ended by that, so one is added by hand first.
    driver.AddRef();
    commands.DriverObject = platform::ComPtr<IFprnM45>(&driver);
  }
  Outcome Show(const std::string& configuration = {}) {
    // Run catches what the page throws and puts the code in Outcome::thrown, where 0 means that
    // nothing was thrown.
    return Run([&] { ui::ShowFiscalPropertyPage(page, request, configuration); });
  }
  std::vector<std::string> DialogTexts() {
    std::vector<std::string> texts;
    for (const SeenDialog& d : host.Dialogs()) texts.push_back(d.text);
    return texts;
  }

  InitRequest request = NewInitRequest();
  // Needs context, which the base class has already built by the time this member is made.
  PageHost page{context};
  std::map<int, std::string> printerCaptions;
};

// With page.active left false there is no printer to ask, so the page falls back to the settings
// it can edit without one.
TEST_F(PageTest, InactivePageShowsTheDriverTabOnlyAndOkStoresTheDriverSettings) {
  settings.Password = "30";
  settings.SAPassword = "99";
  page.script = [](FakeView& v) {
    EXPECT_EQ(v.ShownTabs(), std::vector<std::string>{"Driver"});
    EXPECT_TRUE(v.driverTab.Active());
    EXPECT_TRUE(v.timer.Running());
    // Filling the edits has already run their change handlers, so this also shows that the page
    // does not take its own filling for an edit.
    EXPECT_FALSE(v.ok.Enabled());
    EXPECT_EQ(v.password.Text(), "30");
    v.password.Type("31");
    v.saPassword.Type("98");
    v.deviceNumber.SetValue(2);
    v.department.SetValue(5);
    v.baud.SetItemIndex(3);
    v.timeout.SetValue(40);
    EXPECT_TRUE(v.ok.Enabled());
    return ui::kResultOk;
  };

  EXPECT_EQ(Show().thrown, 0u);

  // Cancel gives 1 as well, in the tests below: the result says that the page was shown, not that
  // OK was pressed.
  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_TRUE(Commands().empty());  // nothing is read from a closed printer
  EXPECT_TRUE(device.DriverCreated);
  ASSERT_EQ(page.stored.size(), 1u);
  const CQELFPCfg& s = page.stored[0];
  EXPECT_EQ(s.Password, "31");
  EXPECT_EQ(s.SAPassword, "98");
  EXPECT_EQ(s.AtolDeviceNumber, 2);
  EXPECT_EQ(s.Department, 5);
  EXPECT_EQ(s.BaudRate, 3);
  EXPECT_EQ(s.Timeout, 40);
  EXPECT_TRUE(s.DeviceChanged);
  // The tabs that are off keep their settings.
  EXPECT_EQ(s.HeaderLines[0].Text, "Welcome");
  // The id 99 is still here because means are not rebuilt from a tab that was not shown.
  EXPECT_EQ(s.PaymentMeans[1].TenderIDs, (std::vector<int32_t>{2, 99}));
  EXPECT_FALSE(page.closed);  // the printer was not open
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Show property page", "OK pressed in FP Felix property page"}));
  // Looks through the full log lines for the newly typed passwords, which must not be written
  // there.
  for (const std::string& line : Logs()) {
    EXPECT_EQ(line.find("31"), std::string::npos) << line;
    EXPECT_EQ(line.find("98"), std::string::npos) << line;
  }
  // The list belongs to the page host, so the page has to take the borrowed pointer out of the
  // settings before it returns.
  EXPECT_EQ(settings.Tenders, nullptr);
}

// DeviceChanged marks edits to how the printer is reached. The department is stored like the
// others but does not count as one of them.
TEST_F(PageTest, DeviceChangedFollowsThePrinterSettingsNotTheDepartment) {
  struct Case {
    const char* field;
    std::function<void(FakeView&)> edit;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](FakeView&) {}, false},
      {"department", [](FakeView& v) { v.department.SetValue(7); }, false},
      {"password", [](FakeView& v) { v.password.Type("1"); }, true},
      {"SA password", [](FakeView& v) { v.saPassword.Type("12"); }, true},
      {"device number", [](FakeView& v) { v.deviceNumber.SetValue(3); }, true},
      {"baud rate", [](FakeView& v) { v.baud.SetItemIndex(2); }, true},
      {"time-out", [](FakeView& v) { v.timeout.SetValue(9); }, true},
  };
  // All cases share one settings object, and OK writes into it, so an edit is still there in the
  // next case. Each case therefore changes a field of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Without this, stored[0] would be the result of the first case every time.
    page.stored.clear();
    page.script = [&](FakeView& v) {
      c.edit(v);
      return ui::kResultOk;
    };
    ASSERT_EQ(Show().thrown, 0u);
    ASSERT_EQ(page.stored.size(), 1u);
    EXPECT_EQ(page.stored[0].DeviceChanged, c.changed);
  }
}

TEST_F(PageTest, PrinterCaptionsReplaceTheSettingsEvenOnCancelAndAreNotStored) {
  OpenPrinter();
  SetStatus(1, 0, false);
  // Purposes 66 to 68 name the second to fourth payment means, 72 and 73 the first two header
  // lines and 69 the first footer line. Lines not listed read as empty.
  printerCaptions = {{66, "CARD A"}, {67, "CARD B"}, {68, "CARD C"}, {72, "Shop\tOne"}, {73, ""}, {69, "Bye"}};
  page.script = [](FakeView& v) {
    EXPECT_EQ(v.ShownTabs(), (std::vector<std::string>{"General", "Driver", "PaymentMeans", "Header", "Templates",
                                                       "DateTime"}));
    EXPECT_TRUE(v.general.Active());
    // The hex escape ends at the O of One, which is no hex digit, so this is one byte followed by
    // the word.
    EXPECT_EQ(v.header[0].Text(), "Shop\x95One");  // the printer's tab shows as 0x95
    EXPECT_EQ(v.header[1].Text(), "");             // an empty caption is kept as one blank
    EXPECT_EQ(v.names[0].Text(), kCash);
    EXPECT_EQ(v.names[1].Text(), "CARD A");
    EXPECT_TRUE(v.setOrvexTime.Enabled());
    EXPECT_FALSE(v.header[0].ReadOnly());
    // Typed and then cancelled; the blank expected in the third header line afterwards shows that
    // the edit was dropped.
    v.header[2].Type("edited");
    return ui::kResultCancel;
  };

  EXPECT_EQ(Show().thrown, 0u);

  EXPECT_TRUE(page.stored.empty());
  // The settings began with two header lines; reading the printer brings them to six, and this
  // happens before the person answers, so Cancel does not undo it.
  ASSERT_EQ(settings.HeaderLines.size(), 6u);
  EXPECT_EQ(settings.HeaderLines[0].Text, "Shop\x95One");
  EXPECT_EQ(settings.HeaderLines[1].Text, " ");
  EXPECT_EQ(settings.HeaderLines[2].Text, " ");
  ASSERT_EQ(settings.FooterLines.size(), 3u);
  EXPECT_EQ(settings.FooterLines[0].Text, "Bye");
  EXPECT_EQ(settings.PaymentMeans[0].Name, kCash);
  EXPECT_EQ(settings.PaymentMeans[3].Name, "CARD C");
  EXPECT_EQ(settings.PaymentMeans[3].State, 2);
  EXPECT_TRUE(DriverCalled("put_Mode(4)"));
  EXPECT_TRUE(device.DeviceOpen);
  EXPECT_EQ(request.Error.Result, 1);
}

// The third argument of SetStatus is what differs from the test before: with a shift open, the
// fields kept in the printer are locked too. The button for the workstation clock stays available,
// because it does not touch the printer.
TEST_F(PageTest, AnOpenShiftMakesThePrinterClockButtonsUnavailable) {
  OpenPrinter();
  SetStatus(1, 0, true);
  page.script = [](FakeView& v) {
    EXPECT_FALSE(v.setOrvexTime.Enabled());
    EXPECT_FALSE(v.setOrvexDate.Enabled());
    EXPECT_TRUE(v.setSystemTime.Enabled());
    EXPECT_FALSE(v.drawers[0].Enabled());
    EXPECT_FALSE(v.headerBold[0].Enabled());
    EXPECT_TRUE(v.header[0].ReadOnly());
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
}

TEST_F(PageTest, FailedNameReadsAreToldAndTheOpeningGoesOn) {
  OpenPrinter();
  // Makes reading captions fail, so the names cannot be fetched while the page is being opened.
  FailCommand(ocGetCaption, {0x7E});
  bool shown = false;
  page.script = [&](FakeView&) {
    shown = true;
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
  // The flag is set inside the script, so it proves that the page was opened after the failure and
  // not merely that nothing was thrown.
  EXPECT_TRUE(shown);
  ASSERT_FALSE(host.Dialogs().empty());
  // Finding the text at position 0 compares the beginning alone, which leaves out the details of
  // the failure that follow.
  EXPECT_EQ(host.Dialogs()[0].text.rfind("/B/LError retrieving payment mean names/b /n/n/G/S", 0), 0u);
  EXPECT_EQ(request.Error.Result, 1);
}

// An open printer still works with the old connection settings, so after such a change it is
// disabled and marked closed. In the inactive test above the same edit leaves page.closed false.
TEST_F(PageTest, SaPasswordChangeStoresItAndLetsAnOpenPrinterGo) {
  OpenPrinter();
  settings.SAPassword = "99";
  page.script = [](FakeView& v) {
    v.saPassword.Type("77");
    return ui::kResultOk;
  };
  EXPECT_EQ(Show().thrown, 0u);
  ASSERT_EQ(page.stored.size(), 1u);
  EXPECT_EQ(page.stored[0].SAPassword, "77");
  EXPECT_TRUE(page.stored[0].DeviceChanged);
  EXPECT_TRUE(page.closed);
  EXPECT_FALSE(page.active);
  EXPECT_FALSE(device.DeviceOpen);
  EXPECT_TRUE(DriverCalled("put_DeviceEnabled(0)"));
}

TEST_F(PageTest, ATenderMovedToAMeanAndBackIsInNoMeanAfterOk) {
  page.active = true;
  page.script = [](FakeView& v) {
    // Tender 99 is no host tender and is not shown.
    const auto card1 = v.tree.Find("\xCA\xC0\xD0\xD2\xC0 2");  // КАРТА 2
    EXPECT_EQ(v.tree.ChildTexts(card1), std::vector<std::string>{"Visa"});
    EXPECT_EQ(v.tenders.Texts(), (std::vector<std::string>{"Cash", "Voucher"}));
    // A tender needs a mean selected, not another tender.
    v.tenders.Select("Cash");
    // Visa is a tender node below a mean, so the click must leave both lists as they were.
    v.tree.SetSelected(v.tree.Find("Visa"));
    v.toOrvex.Click();
    EXPECT_EQ(v.tenders.Texts(), (std::vector<std::string>{"Cash", "Voucher"}));

    v.tenders.Select("Cash");
    v.tree.SetSelected(card1);
    v.toOrvex.Click();
    // Cash comes last because it is a new node with a higher id, not because of its tender number.
    EXPECT_EQ(v.tree.ChildTexts(card1), (std::vector<std::string>{"Visa", "Cash"}));
    EXPECT_TRUE(v.tree.Expanded(card1));
    EXPECT_EQ(v.tenders.Texts(), std::vector<std::string>{"Voucher"});
    v.tree.SetSelected(v.tree.Find("Cash"));
    v.fromOrvex.Click();
    // A tender that comes back is added at the end, so the order differs from the one at opening.
    EXPECT_EQ(v.tenders.Texts(), (std::vector<std::string>{"Voucher", "Cash"}));
    // Voucher to the first mean, which keeps it.
    v.tenders.Select("Voucher");
    v.tree.SetSelected(v.tree.Roots()[0]);
    v.toOrvex.Click();
    return ui::kResultOk;
  };
  EXPECT_EQ(Show().thrown, 0u);
  ASSERT_EQ(page.stored.size(), 1u);
  const CQELFPCfg& s = page.stored[0];
  EXPECT_EQ(s.PaymentMeans[0].TenderIDs, std::vector<int32_t>{3});
  // The mean held 2 and 99 at the start. The ids are collected from the tree, where 99 had no
  // node, so it is gone now.
  EXPECT_EQ(s.PaymentMeans[1].TenderIDs, std::vector<int32_t>{2});
  EXPECT_TRUE(s.PaymentMeans[2].TenderIDs.empty());
  // Tender 1 was moved and taken back, so no mean may claim it.
  EXPECT_EQ(s.PaymentMeanByTenderID(1), nullptr);
  // Empty header lines are stored as one blank, the bold flag kept.
  ASSERT_EQ(s.HeaderLines.size(), 6u);
  EXPECT_EQ(s.HeaderLines[0], (CTextLine{"Welcome", true}));
  EXPECT_EQ(s.HeaderLines[5], (CTextLine{" ", false}));
  EXPECT_EQ(s.FooterLines.size(), 3u);
}

// Each case opens the page anew, selects the one template and presses one button, then compares
// the complete list of calls.
TEST_F(PageTest, TemplateButtons) {
  page.active = true;
  page.templates.list = {{5, 1, "Receipt", "The sale receipt"}};
  // Refresh replaces the list, so without this it would be empty after the first refreshing case
  // and the next Select would fail.
  page.templates.afterRefresh = page.templates.list;
  struct Case {
    const char* name;
    // Compared by the page with type set 1 of the selected template: a file with 2 is read but not
    // used.
    int32_t typeSetInFile;
    // 0 means that no question is expected; 1 confirms the deletion and 2 declines it.
    int32_t dialogAnswer;
    std::function<void(FakeView&)> press;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"update from a file of another type set does nothing", 2, 0, [](FakeView& v) { v.update.Click(); },
       {"ReadFile a.tpl"}},
      {"update from a file of the same type set", 1, 0, [](FakeView& v) { v.update.Click(); },
       {"ReadFile a.tpl", "UpdateFromFile 5 a.tpl", "Refresh"}},
      {"load", 1, 0, [](FakeView& v) { v.load.Click(); }, {"LoadFromFile a.tpl", "Refresh"}},
      {"save", 1, 0, [](FakeView& v) { v.save.Click(); }, {"SaveToFile 5 out.tpl"}},
      {"delete confirmed", 1, 1, [](FakeView& v) { v.remove.Click(); }, {"Remove 5", "Refresh"}},
      {"delete declined", 1, 2, [](FakeView& v) { v.remove.Click(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the page opens, so the comparison also shows that opening it and selecting a
    // template make no recorded call.
    page.templates.calls.clear();
    page.templates.inFile = {-1, c.typeSetInFile, "New", ""};
    page.openFiles = {"a.tpl"};
    page.saveFiles = {"out.tpl"};
    // The host keeps dialogs from all cases, so the growth is checked, not the total.
    const size_t dialogsBefore = host.Dialogs().size();
    if (c.dialogAnswer != 0) host.QueueAnswers({c.dialogAnswer});
    page.script = [&](FakeView& v) {
      EXPECT_TRUE(v.templates.Select("Receipt"));
      EXPECT_EQ(v.description2.Text(), "The sale receipt");
      c.press(v);
      return ui::kResultCancel;
    };
    ASSERT_EQ(Show().thrown, 0u);
    EXPECT_EQ(page.templates.calls, c.calls);
    const std::vector<SeenDialog> dialogs = host.Dialogs();
    if (c.dialogAnswer != 0) {
      ASSERT_EQ(dialogs.size(), dialogsBefore + 1);
      EXPECT_EQ(dialogs.back().text, "Are you sure you want to delete template \"Receipt\"?");
      EXPECT_EQ(dialogs.back().caption, "Confirmation");
    } else {
      EXPECT_EQ(dialogs.size(), dialogsBefore);
    }
  }
}

// The list goes from two entries to one although Refresh throws, because the fake replaces it
// first. The page has to read the list again after the failure too.
TEST_F(PageTest, AFailedRefreshIsSwallowedAndTheListShowsWhatIsLeft) {
  page.active = true;
  page.templates.list = {{5, 1, "Receipt", ""}, {6, 1, "Return", ""}};
  page.templates.afterRefresh = {{5, 1, "Receipt", ""}};
  page.templates.refreshFails = true;
  page.script = [](FakeView& v) {
    EXPECT_EQ(v.templates.Texts(), (std::vector<std::string>{"Receipt", "Return"}));
    v.refresh.Click();
    EXPECT_EQ(v.templates.Texts(), std::vector<std::string>{"Receipt"});
    // One refresh switches the busy cursor on once.
    EXPECT_EQ(v.busyCursors, 1);
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
  EXPECT_TRUE(host.Dialogs().empty());
}

// The pages hold date and time in separate pickers, so a minute that passes midnight has to carry
// over from the time picker to the date picker, here through day, month and year.
TEST_F(PageTest, TheTimerTurns2359Of31DecemberIntoTheNewYearOnBothClocks) {
  page.active = true;
  page.now = Date(2026, 12, 31, 23, 59);
  settings.PrinterDateTime = Date(2026, 12, 31, 23, 59);
  page.script = [](FakeView& v) {
    v.timer.Tick();
    // Moving a picker runs its change handler, just as typing would, so the page has to keep its
    // own updates apart from edits.
    EXPECT_FALSE(v.ok.Enabled()) << "the clocks moving on is no edit";
    for (ui::DateTimePicker* date : {&v.dtOrvexDate(), &v.dtSystemDate()})
      EXPECT_DOUBLE_EQ(std::floor(date->DateTime()), Date(2027, 1, 1));
    for (ui::DateTimePicker* time : {&v.dtOrvexTime(), &v.dtSystemTime()}) {
      const platform::DateTimeParts t = platform::DecodeOleDateTime(time->DateTime());
      EXPECT_EQ(t.hour * 60 + t.minute, 0);
    }
    // The second tick goes from 0:00 to 0:01 and must leave the date alone, which shows that the
    // carry happens once.
    v.timer.Tick();
    const platform::DateTimeParts t = platform::DecodeOleDateTime(v.dtOrvexTime().DateTime());
    EXPECT_EQ(t.hour * 60 + t.minute, 1);
    EXPECT_DOUBLE_EQ(std::floor(v.dtOrvexDate().DateTime()), Date(2027, 1, 1));
    return ui::kResultOk;
  };
  EXPECT_EQ(Show().thrown, 0u);
  ASSERT_EQ(page.stored.size(), 1u);
  // The stored value joins the day of the date picker and the time of the other one: day one of
  // the new year at 0:01.
  EXPECT_DOUBLE_EQ(page.stored[0].PrinterDateTime, Date(2027, 1, 1, 0, 1));
}

TEST_F(PageTest, AWorkstationClockThatCannotBeSetIsToldAndThePageStaysOpen) {
  page.active = true;
  page.clockRefused = true;
  bool stillOpen = false;
  page.script = [&](FakeView& v) {
    v.systemDate.SetDateTime(Date(2026, 5, 4));
    // Day zero leaves just the fraction 0.34375. The page has to add it to the whole days of the
    // date picker, which gives the joined value expected at the end.
    v.systemTime.SetDateTime(Date(1899, 12, 30, 8, 15));
    v.setSystemTime.Click();
    // Reached only if the exception did not leave the click handler.
    stillOpen = true;
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(DialogTexts().size(), 1u);
  EXPECT_EQ(DialogTexts()[0], "/B/LThe workstation clock could not be set: not permitted");

  page.clockRefused = false;
  EXPECT_EQ(Show().thrown, 0u);
  // The same script runs a second time with the clock allowed. One entry is right, because the
  // refused attempt was not recorded.
  ASSERT_EQ(page.clockSet.size(), 1u);
  EXPECT_DOUBLE_EQ(page.clockSet[0], Date(2026, 5, 4, 8, 15));
}

TEST_F(PageTest, PrinterClockButtonsSendTheTimeOrTheDateAlone) {
  OpenPrinter();
  SetStatus(1, 0, false);
  SetPrinterClock(Date(2026, 3, 2, 9, 45));
  std::vector<double> sent;
  onCommand = [&](int32_t command) {
    // The value is copied at each command, because the second click overwrites PrinterDate.
    if (command == ocSetDateTime) sent.push_back(commands.PrinterDate);
  };
  page.script = [](FakeView& v) {
    // The date picker holds the time of day as well, so the page must cut the value before it
    // sends the date alone.
    EXPECT_DOUBLE_EQ(v.orvexDate.DateTime(), Date(2026, 3, 2, 9, 45));
    v.setOrvexTime.Click();
    v.setOrvexDate.Click();
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
  ASSERT_EQ(sent.size(), 2u);
  // Taking the whole days off a number of about 46,000 can leave a rounding error. The tolerance
  // of 1e-9 day is less than a tenth of a millisecond.
  EXPECT_NEAR(sent[0], Date(1899, 12, 30, 9, 45), 1e-9);  // the time of day alone
  EXPECT_DOUBLE_EQ(sent[1], Date(2026, 3, 2));             // the date alone
}

// The failure is reported twice, as an exception and in the request's error block, and both must
// carry the same code.
TEST_F(PageTest, WithoutAViewTheRequestFailsAndShowsNothing) {
  page.hasView = false;
  EXPECT_EQ(Show().thrown, fiscal_err::kNoDialog.code);
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, fiscal_err::kNoDialog.code);
  EXPECT_STREQ(request.Error.Text, fiscal_err::kNoDialog.text);
  EXPECT_TRUE(page.stored.empty());
}

TEST_F(PageTest, DriverPropertiesButtonOpensTheDriversOwnDialog) {
  OpenPrinter();
  page.script = [](FakeView& v) {
    v.driverProperties.Click();
    return ui::kResultCancel;
  };
  EXPECT_EQ(Show().thrown, 0u);
  EXPECT_TRUE(DriverCalled("ShowProperties"));
}

// Tests the calculation behind the timer without a page. The time may be given on day zero or on a
// full date, as in the last case; the day to carry into comes from the date value.
TEST(PickerMinute, RollsOverHourDayAndYear) {
  struct Case {
    double date, time, wantDate;
    int wantMinutes;
  } cases[] = {
      {Date(2026, 6, 1), Date(1899, 12, 30, 10, 15), Date(2026, 6, 1), 10 * 60 + 16},
      {Date(2026, 6, 1), Date(1899, 12, 30, 10, 59), Date(2026, 6, 1), 11 * 60},
      {Date(2026, 2, 28), Date(1899, 12, 30, 23, 59), Date(2026, 3, 1), 0},
      {Date(2026, 12, 31), Date(2026, 12, 31, 23, 59), Date(2027, 1, 1), 0},
  };
  for (const Case& c : cases) {
    const ui::PickerPair next = ui::AddOneMinute({c.date, c.time});
    EXPECT_DOUBLE_EQ(next.date, c.wantDate);
    const platform::DateTimeParts t = platform::DecodeOleDateTime(next.time);
    // Compares whole minutes, so a small rounding error in the fraction of a day does not matter.
    EXPECT_EQ(t.hour * 60 + t.minute, c.wantMinutes);
  }
}

}  // namespace
}  // namespace qel::test
