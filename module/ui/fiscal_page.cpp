#include "ui/fiscal_page.h"

#include <cmath>
#include <cstring>

#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "operations/activation.h"
#include "qel/guid.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "ui/form_base.h"

namespace qel::ui {

namespace {

constexpr int kMeanRows = 8;
constexpr int kShownMeanRows = 4;
constexpr int32_t kCaptionOfMean = 65;  // plus the mean's index
constexpr char kTabMark = '\x95';
constexpr const char* kCash = "\xCD\xC0\xCB\xC8\xD7\xCD\xDB\xCC\xC8";  // НАЛИЧНЫМИ
constexpr const char* kTax = "\xCD\xE0\xEB\xEE\xE3";                   // Налог
constexpr const char* kBaudRates[] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};

struct Caption {
  int32_t number;
  const char* text;
  const char* control;
};

// The page's captions from the component's message file, in this order: the
// driver tab's second caption is the one that stays.
constexpr Caption kCaptions[] = {
    {257, "Version", "lblVersion"},
    {307, "INN", "lblINN"},
    {308, "Registration number", "lblRegNumber"},
    {309, "Serial number", "lblSerialNumber"},
    {258, "Synch mode", "cbSynchMode"},
    {259, "Payment means", "PaymentMeansTabSheet"},
    {260, "Orvex payment means", "OrvexTabSheet"},
    {261, "Correspondence", "CorrespondenceTabSheet"},
    {262, "Num", "lblNum"},
    {263, "Name", "lblName"},
    {264, "Card", "lblCard"},
    {265, "Open drawer", "lblOpenDrawer"},
    {266, "Check total", "lblCheckTotal"},
    {267, "Enable change", "lblEnableChange"},
    {268, "Enable rename", "lblEnableRename"},
    {269, "Header lines", "HeaderLinesTabSheet"},
    {270, "Orvex payment means", "lblOrvexPaymentMeans"},
    {271, "Tender Types", "lblTenderTypes"},
    {272, "Header Line 1", "lblHeaderLine1"},
    {273, "Header Line 2", "lblHeaderLine2"},
    {274, "Header Line 3", "lblHeaderLine3"},
    {275, "Header Line 4", "lblHeaderLine4"},
    {276, "Header Line 5", "lblHeaderLine5"},
    {277, "Header Line 6", "lblHeaderLine6"},
    {280, "Bold font", "lblBoldFont"},
    {281, "ATOL FP driver", "OPOSDriverTabSheet"},
    {313, "FP Felix driver", "OPOSDriverTabSheet"},
    {283, "Password", "lblPassword"},
    {284, "Port number", "lblPortNumber"},
    {285, "Enable log", "cbEnableLog"},
    {286, "High level log file", "lblHLLogFile"},
    {287, "Low level log file", "lblLLLogFile"},
    {288, "Taxes", "TaxesTabSheet"},
    {289, "Orvex taxes", "lblOrvexTaxes"},
    {290, "Taxes", "lblQELTaxes"},
    {291, "Check time match", "cbCheckTimeMatch"},
    {292, "Time match delta (min.)", "lblTimeMatchDelta"},
    {293, "Date/Time in orvex", "lblDateTimeOrvex"},
    {294, "Date/Time in system", "lblDateTimeSystem"},
    {295, "Set", "btnSetOrvexTime"},
    {295, "Set", "btnSetOrvexDate"},
    {295, "Set", "btnSetSystemTime"},
    {296, "Date/Time", "DateTimeTabSheet"},
    {297, "Templates", "TemplatesTabSheet"},
    {298,
     "Since getting information about templates may take significant time, by default only information about "
     "templates currently loaded is shown in this dialog. Press << Refresh >> button to get most up-to-date "
     "information.",
     "lblTemplate_RefreshDescription"},
    {299, "Templates", "lblTemplatesList"},
    {300, "Description", "lblTemplateDescription"},
    {301,
     "Select template in templates list and use << Update >> button to load template in different language.",
     "lblTemplate_UpdateDescription"},
    {302, "Refresh", "btnTemplatesRefresh"},
    {303, "Load", "btnTemplatesLoadFromFile"},
    {304, "Update", "btnTemplatesUpdate"},
    {305, "Save", "btnTemplatesSave"},
    {306, "Delete", "btnTemplatesDelete"},
    {310, "SA Password", "lblSAPassword"},
    {311, "Timeout", "lblTimeout"},
    {312, "Baud rate", "lblBaudRate"},
    {314, "Department", "lblDepartment"},
    {272, "Header Line 1", "lblFooterLine1"},
    {273, "Header Line 2", "lblFooterLine2"},
    {274, "Header Line 3", "lblFooterLine3"},
    {315, "Receipt header", "lblHeader"},
    {316, "Receipt footer", "lblFooter"},
    {317, "Enable footer", "cbEnableFooter"},
    {319, "Cut paper after end of receipt", "cbCutCheck"},
    {318, "Operations", "OperationsTabSheet"},
    {320, "ATOL FP driver properties...", "btnAtolDriverProperties"},
};

// The opening's error boxes: they tell and the opening goes on.
void OpeningErrorBox(OperationContext& ctx, __QEL_ERROR_INFO& block, const char* title, const std::string& detail) {
  const std::string text = std::string("/B/L") + title + "/b /n/n/G/S" + detail;
  ctx.Services().DialogBoxById(&block, msg::kError.number, msg::kError.text, kNoMessage, text.c_str(), 0, 1, 0, 0);
}

std::string FailureDetail(const __QEL_ERROR_INFO& block) {
  return std::string(block.Text, strnlen(block.Text, sizeof block.Text));
}

// A caption read from the printer as the page keeps it.
std::string PageCaption(std::string caption) {
  for (char& c : caption)
    if (c == '\t') c = kTabMark;
  return caption.empty() ? std::string(" ") : caption;
}

std::string ReadCaption(CDriverCommands& driver, __QEL_ERROR_INFO& block, int32_t purpose) {
  driver.IntParam1 = purpose;
  driver.CheckedCallWithRetry(block, ocGetCaption, "ocGetCaption", fiscal_err::kGetCaption);
  return PageCaption(driver.TextParam);
}

double DatePart(double value) { return std::floor(value); }
double TimePart(double value) { return value - std::floor(value); }

// Clears the settings' reference to the page's tender list and gives the
// application window back on every way out of the page.
struct PageScope {
  CQELFPCfg& settings;
  uintptr_t previousWindow = platform::ApplicationMainWindow();
  ~PageScope() {
    settings.Tenders = nullptr;
    platform::SetApplicationMainWindow(previousWindow);
  }
};

}  // namespace

PickerPair AddOneMinute(PickerPair value) {
  platform::DateTimeParts time = platform::DecodeOleDateTime(value.time);
  const double day = DatePart(value.time);
  time.second = 0;
  time.millisecond = 0;
  if (++time.minute > 59) {
    time.minute = 0;
    if (++time.hour > 23) {
      time.hour = 0;
      value.date = DatePart(value.date) + 1 + TimePart(value.date);
    }
  }
  platform::DateTimeParts clock;
  clock.hour = time.hour;
  clock.minute = time.minute;
  value.time = day + platform::EncodeOleDateTime(clock);
  return value;
}

FiscalPagePresenter::FiscalPagePresenter(PropertyPageView& view, FiscalPageHost& host, InitRequest& request,
                                         bool shiftOpen, std::vector<HostTender> tenders)
    : view_(view),
      host_(host),
      request_(request),
      settings_(host.EditableSettings()),
      shiftOpen_(shiftOpen),
      tenders_(std::move(tenders)) {
  Bind();
}

void FiscalPagePresenter::Bind() {
  PropertyPageView& v = view_;
  const Handler ok = [this] { EnableOk(); };
  for (Edit* e : {&v.eVersion(), &v.eINN(), &v.eSerialNumber(), &v.eRegNumber(), &v.ePassword(), &v.eSAPassword(),
                  &v.eHLLogFile(), &v.eLLLogFile()})
    e->OnChange(ok);
  for (int row = 1; row <= kMeanRows; ++row) {
    v.eName(row).OnChange(ok);
    for (CheckBox* c : {&v.cbCard(row), &v.cbOpenDrawer(row), &v.cbCheckTotal(row), &v.cbEnableChange(row),
                        &v.cbEnableRename(row)})
      c->OnClick(ok);
  }
  for (int line = 1; line <= kHeaderLineCount; ++line) {
    v.eHeaderLine(line).OnChange(ok);
    v.cbHeaderLineBold(line).OnClick(ok);
  }
  for (int line = 1; line <= kFooterLineCount; ++line) {
    v.eFooterLine(line).OnChange(ok);
    v.cbFooterLineBold(line).OnClick(ok);
  }
  for (int group = 1; group <= 4; ++group) v.eTax(group).OnChange(ok);
  for (CheckBox* c : {&v.cbSynchMode(), &v.cbEnableLog(), &v.cbEnableFooter(), &v.cbCheckTimeMatch(), &v.cbCutCheck()})
    c->OnClick(ok);
  for (SpinEdit* s : {&v.seDepartment(), &v.seAtolDeviceNumber(), &v.seTimeout(), &v.seTimeMatchDelta()})
    s->OnChange(ok);
  v.cbPortNumber().OnChange(ok);
  v.cbBaudRate().OnChange(ok);
  for (DateTimePicker* d : {&v.dtOrvexDate(), &v.dtOrvexTime(), &v.dtSystemDate(), &v.dtSystemTime()})
    d->OnChange(ok);

  v.btnToOrvex().OnClick([this] { MoveTenderToMean(); });
  v.btnFromOrvex().OnClick([this] { MoveTenderBack(); });
  v.btnSetOrvexTime().OnClick([this] { SetPrinterClock(TimePart(view_.dtOrvexTime().DateTime())); });
  v.btnSetOrvexDate().OnClick([this] { SetPrinterClock(DatePart(view_.dtOrvexDate().DateTime())); });
  v.btnSetSystemTime().OnClick([this] { SetSystemClock(); });
  v.OneMinuteTimer().OnTimer([this] { OnMinute(); });
  v.btnAtolDriverProperties().OnClick([this] { DriverProperties(); });
  v.btnBrowseHLLogFile().OnClick([this] {
    if (auto path = view_.ChooseLogFile()) view_.eHLLogFile().SetText(*path);
  });
  v.btnBrowseLLLogFile().OnClick([this] {
    if (auto path = view_.ChooseLogFile()) view_.eLLLogFile().SetText(*path);
  });
  v.btnTemplatesRefresh().OnClick([this] { RefreshTemplates(); });
  v.lbTemplates().OnClick([this] { TemplateDescription(); });
  v.btnTemplatesLoadFromFile().OnClick([this] { LoadTemplate(); });
  v.btnTemplatesUpdate().OnClick([this] { UpdateTemplate(); });
  v.btnTemplatesSave().OnClick([this] { SaveTemplate(); });
  v.btnTemplatesDelete().OnClick([this] { DeleteTemplate(); });
  v.ApplyButton().OnClick([this] { Apply(); });
  v.OnShow([this] { OnShow(); });
  v.OnHide([this] { view_.OneMinuteTimer().Stop(); });
}

void FiscalPagePresenter::LoadCaptions(const std::vector<std::string>& portNames) {
  for (const std::string& name : portNames) view_.cbPortNumber().AddItem(name);
  ComponentServices& services = host_.Context().Services();
  for (const Caption& caption : kCaptions)
    view_.SetCaption(caption.control, services.LoadMessage(caption.number, caption.text));
}

void FiscalPagePresenter::ShowTabs() {
  PropertyPageView& v = view_;
  if (host_.IsActive()) {
    v.TaxesTabSheet().SetOnPageControl(false);
  } else {
    for (TabSheet* tab : {&v.GeneralTabSheet(), &v.PaymentMeansTabSheet(), &v.TaxesTabSheet(),
                          &v.HeaderLinesTabSheet(), &v.TemplatesTabSheet(), &v.DateTimeTabSheet()})
      tab->SetOnPageControl(false);
  }
  v.OperationsTabSheet().SetOnPageControl(false);

  const bool available = !shiftOpen_;
  v.btnSetOrvexTime().SetEnabled(available);
  v.btnSetOrvexDate().SetEnabled(available);
  for (int row = 1; row <= kMeanRows; ++row) {
    v.cbOpenDrawer(row).SetEnabled(available);
    v.cbCheckTotal(row).SetEnabled(available);
    v.cbEnableChange(row).SetEnabled(available);
  }
  for (int line = 1; line <= kHeaderLineCount; ++line) v.cbHeaderLineBold(line).SetEnabled(available);
  for (int line = 1; line <= kFooterLineCount; ++line) v.cbFooterLineBold(line).SetEnabled(available);
  if (available) {
    for (int line = 1; line <= kHeaderLineCount; ++line) v.eHeaderLine(line).SetReadOnly(false);
    for (int line = 1; line <= kFooterLineCount; ++line) v.eFooterLine(line).SetReadOnly(false);
  }
}

void FiscalPagePresenter::OnShow() {
  view_.OneMinuteTimer().Start();
  if (!view_.TemplatesTabSheet().OnPageControl()) {
    view_.OPOSDriverTabSheet().Activate();
  } else {
    view_.memoTemplateDescription2().SetText("");
    view_.GeneralTabSheet().Activate();
  }
  view_.OkButton().SetEnabled(false);
  view_.ApplyButton().SetEnabled(false);
}

std::string FiscalPagePresenter::TenderName(int32_t id) const {
  for (const HostTender& t : tenders_)
    if (t.id == id) return t.name;
  return {};
}

void FiscalPagePresenter::LoadControls() {
  PropertyPageView& v = view_;
  CQELFPCfg& s = settings_;
  s.DeviceChanged = false;
  v.ePassword().SetText(s.Password);
  v.eSAPassword().SetText(s.SAPassword);
  v.cbBaudRate().Clear();
  for (const char* rate : kBaudRates) v.cbBaudRate().AddItem(rate);
  v.cbBaudRate().SetItemIndex(s.BaudRate < std::size(kBaudRates) ? s.BaudRate : -1);
  v.seTimeout().SetRange(0, 255);
  v.seTimeout().SetValue(s.Timeout);
  v.seDepartment().SetRange(1, 16);
  v.seDepartment().SetValue(s.Department);
  v.seAtolDeviceNumber().SetRange(1, 16);
  v.seAtolDeviceNumber().SetValue(s.AtolDeviceNumber);
  if (!MeansTabShown()) return;

  const DeviceState& device = host_.Context().Device();
  v.eVersion().SetText(device.DeviceDescription);
  v.eINN().SetText(device.TaxpayerID);
  v.eRegNumber().SetText(device.MachineNumber);
  v.eSerialNumber().SetText(device.SerialNumber);
  v.cbSynchMode().SetChecked(s.SynchMode);
  v.cbCheckTimeMatch().SetChecked(s.CheckTimeMatch);
  v.seTimeMatchDelta().SetRange(0, 10000);
  v.seTimeMatchDelta().SetValue(s.TimeMatchDelta);

  for (int row = 1; row <= kMeanRows; ++row) v.eName(row).SetVisible(row <= kShownMeanRows);
  for (const TPaymentMeanInfo& mean : s.PaymentMeans) {
    const int row = mean.Index + 1;
    if (row < 1 || row > kMeanRows) continue;
    v.eName(row).SetText(mean.Name);
    v.cbCard(row).SetChecked(mean.Type == 1);
  }

  TreeView& tree = v.tvQELToOrvex();
  tree.Clear();
  std::vector<bool> assigned(tenders_.size(), false);
  for (const TPaymentMeanInfo& mean : s.PaymentMeans) {
    const TreeView::Node root = tree.AddRoot(mean.Name, mean.Index);
    for (int32_t id : mean.TenderIDs) {
      for (size_t t = 0; t < tenders_.size(); ++t) {
        if (tenders_[t].id != id) continue;
        tree.AddChild(root, tenders_[t].name, id);
        assigned[t] = true;
        break;
      }
    }
  }
  v.lbQELTenders().Clear();
  for (size_t t = 0; t < tenders_.size(); ++t)
    if (!assigned[t]) v.lbQELTenders().AddItem(tenders_[t].name, tenders_[t].id);

  auto lines = [](const std::vector<CTextLine>& list, int count, bool blankIsEmpty, auto edit, auto bold) {
    for (int i = 0; i < count; ++i) {
      const bool present = static_cast<size_t>(i) < list.size();
      std::string text = present ? list[static_cast<size_t>(i)].Text : std::string();
      if (blankIsEmpty && text == " ") text.clear();
      edit(i + 1).SetText(text);
      bold(i + 1).SetChecked(present && list[static_cast<size_t>(i)].Bold);
    }
  };
  lines(
      s.HeaderLines, kHeaderLineCount, true, [&](int i) -> Edit& { return v.eHeaderLine(i); },
      [&](int i) -> CheckBox& { return v.cbHeaderLineBold(i); });
  v.cbEnableFooter().SetChecked(s.EnableFooter);
  lines(
      s.FooterLines, kFooterLineCount, false, [&](int i) -> Edit& { return v.eFooterLine(i); },
      [&](int i) -> CheckBox& { return v.cbFooterLineBold(i); });

  const double now = host_.WorkstationNow();
  v.dtSystemDate().SetDateTime(now);
  v.dtSystemTime().SetDateTime(now);
  v.dtOrvexDate().SetDateTime(s.PrinterDateTime);
  v.dtOrvexTime().SetDateTime(s.PrinterDateTime);
  FillTemplates();
}

void FiscalPagePresenter::SaveControls() {
  PropertyPageView& v = view_;
  CQELFPCfg& s = settings_;
  if (MeansTabShown()) {
    s.SynchMode = v.cbSynchMode().Checked();
    s.CheckTimeMatch = v.cbCheckTimeMatch().Checked();
    s.TimeMatchDelta = v.seTimeMatchDelta().Value();
    for (TPaymentMeanInfo& mean : s.PaymentMeans) {
      const int row = mean.Index + 1;
      if (row < 1 || row > kMeanRows) continue;
      mean.Name = v.eName(row).Text();
      mean.Type = v.cbCard(row).Checked() ? 1 : 0;
    }
    TreeView& tree = v.tvQELToOrvex();
    for (TreeView::Node root : tree.Roots()) {
      TPaymentMeanInfo* mean = s.PaymentMeanByIndex(tree.NodeData(root));
      if (!mean) continue;
      mean->TenderIDs.clear();
      for (TreeView::Node child : tree.Children(root)) mean->TenderIDs.push_back(tree.NodeData(child));
    }
    s.EnableFooter = v.cbEnableFooter().Checked();
    s.HeaderLines.clear();
    for (int line = 1; line <= kHeaderLineCount; ++line) {
      Edit& edit = v.eHeaderLine(line);
      if (edit.Text().empty()) edit.SetText(" ");
      s.HeaderLines.push_back({edit.Text(), v.cbHeaderLineBold(line).Checked()});
    }
    s.FooterLines.clear();
    for (int line = 1; line <= kFooterLineCount; ++line)
      s.FooterLines.push_back({v.eFooterLine(line).Text(), v.cbFooterLineBold(line).Checked()});
    s.PrinterDateTime = DatePart(v.dtOrvexDate().DateTime()) + TimePart(v.dtOrvexTime().DateTime());
  }
  v.OneMinuteTimer().Stop();
  const int32_t device = v.seAtolDeviceNumber().Value();
  const std::string password = v.ePassword().Text();
  const std::string saPassword = v.eSAPassword().Text();
  const int baud = v.cbBaudRate().ItemIndex();
  const uint16_t baudRate = baud < 0 ? s.BaudRate : static_cast<uint16_t>(baud);
  const uint16_t timeout = static_cast<uint16_t>(v.seTimeout().Value());
  if (device != s.AtolDeviceNumber || password != s.Password || saPassword != s.SAPassword ||
      baudRate != s.BaudRate || timeout != s.Timeout)
    s.DeviceChanged = true;
  s.AtolDeviceNumber = device;
  s.Password = password;
  s.SAPassword = saPassword;
  s.BaudRate = baudRate;
  s.Timeout = timeout;
  s.Department = static_cast<uint16_t>(v.seDepartment().Value());
}

bool FiscalPagePresenter::Run() { return view_.ShowModal() == kResultOk; }

void FiscalPagePresenter::MoveTenderToMean() {
  ListBox& list = view_.lbQELTenders();
  TreeView& tree = view_.tvQELToOrvex();
  const int item = list.ItemIndex();
  const TreeView::Node mean = tree.Selected();
  if (item < 0 || mean == TreeView::kNoNode || tree.Parent(mean) != TreeView::kNoNode) return;
  tree.AddChild(mean, list.ItemText(item), list.ItemData(item));
  tree.Expand(mean);
  list.DeleteItem(item);
  EnableOk();
}

void FiscalPagePresenter::MoveTenderBack() {
  TreeView& tree = view_.tvQELToOrvex();
  const TreeView::Node node = tree.Selected();
  if (node == TreeView::kNoNode || tree.Parent(node) == TreeView::kNoNode) return;
  view_.lbQELTenders().AddItem(tree.NodeText(node), tree.NodeData(node));
  tree.DeleteNode(node);
  EnableOk();
}

void FiscalPagePresenter::ReportFailure(const std::string& text) {
  __QEL_ERROR_INFO& block = request_.Error;
  host_.Context().Services().DialogBoxById(&block, msg::kError.number, msg::kError.text, kNoMessage,
                                           ("/B/L" + text).c_str(), 0, 1, 0, 0);
}

// A clock that was not set is told; the page stays open.
void FiscalPagePresenter::SetPrinterClock(double dateTime) {
  try {
    qel::SetPrinterClock(host_.Context(), request_.Error, dateTime);
  } catch (const ErrorCode&) {
    ReportFailure(FailureDetail(request_.Error));
  } catch (const Exception& e) {
    ReportFailure(e.what());
  }
}

void FiscalPagePresenter::SetSystemClock() {
  const double value = DatePart(view_.dtSystemDate().DateTime()) + TimePart(view_.dtSystemTime().DateTime());
  try {
    host_.SetWorkstationClock(value);
  } catch (const Exception& e) {
    ComponentServices& services = host_.Context().Services();
    const std::string text = FillPlaceholders(
        services.LoadMessage(fiscal_err::kSystemClock.message, fiscal_err::kSystemClock.text), {e.what()});
    ReportFailure(text);
  }
}

void FiscalPagePresenter::DriverProperties() {
  CDriverCommands& driver = host_.Context().Driver();
  driver.RunDirect(DirectCall::kShowProperties);
  if (driver.ResultCode == kResultNoDriver) ReportFailure(kNoDriverText);
}

void FiscalPagePresenter::FillTemplates() {
  templates_ = host_.Templates().List();
  ListBox& list = view_.lbTemplates();
  list.Clear();
  for (size_t i = 0; i < templates_.size(); ++i) list.AddItem(templates_[i].description, static_cast<int32_t>(i));
}

void FiscalPagePresenter::RefreshTemplates() {
  view_.SetBusyCursor(true);
  try {
    host_.Templates().Refresh();
  } catch (...) {
    // No message here: the list shows what the refresh left.
  }
  view_.SetBusyCursor(false);
  FillTemplates();
}

void FiscalPagePresenter::TemplateDescription() {
  const int item = view_.lbTemplates().ItemIndex();
  if (item < 0 || static_cast<size_t>(item) >= templates_.size()) return;
  view_.memoTemplateDescription2().SetText(templates_[static_cast<size_t>(view_.lbTemplates().ItemData(item))].description2);
}

void FiscalPagePresenter::LoadTemplate() {
  const auto path = view_.ChooseTemplateToOpen();
  if (!path) return;
  host_.Templates().LoadFromFile(*path);
  RefreshTemplates();
}

void FiscalPagePresenter::UpdateTemplate() {
  const int item = view_.lbTemplates().ItemIndex();
  if (item < 0) return;
  const TemplateEntry selected = templates_.at(static_cast<size_t>(view_.lbTemplates().ItemData(item)));
  const auto path = view_.ChooseTemplateToOpen();
  if (!path) return;
  const TemplateEntry loaded = host_.Templates().ReadFile(*path);
  if (loaded.typeSet != selected.typeSet) return;
  host_.Templates().UpdateFromFile(selected.templateId, *path);
  RefreshTemplates();
}

void FiscalPagePresenter::SaveTemplate() {
  const int item = view_.lbTemplates().ItemIndex();
  if (item < 0) return;
  const TemplateEntry selected = templates_.at(static_cast<size_t>(view_.lbTemplates().ItemData(item)));
  if (const auto path = view_.ChooseTemplateToSave()) host_.Templates().SaveToFile(selected.templateId, *path);
}

void FiscalPagePresenter::DeleteTemplate() {
  const int item = view_.lbTemplates().ItemIndex();
  if (item < 0) return;
  const TemplateEntry selected = templates_.at(static_cast<size_t>(view_.lbTemplates().ItemData(item)));
  ComponentServices& services = host_.Context().Services();
  const std::string caption = services.LoadMessage(msg::kConfirmation.number, msg::kConfirmation.text);
  const std::string question = FillPlaceholders(
      services.LoadMessage(msg::kDeleteTemplate.number, msg::kDeleteTemplate.text), {selected.description});
  const uint16_t language = services.WorkstationLanguage(0);
  if (services.DialogBox(&request_.Error, caption, language, question, language, 0, 3, 0, 0) != 1) return;
  host_.Templates().Remove(selected.templateId);
  RefreshTemplates();
}

void FiscalPagePresenter::Apply() {
  try {
    SaveControls();
    host_.StoreSettings();
  } catch (...) {
    // Apply tells nothing; OK stores again.
  }
}

void FiscalPagePresenter::OnMinute() {
  // The clocks moving on is no edit of the person's.
  const bool edited = view_.OkButton().Enabled();
  auto advance = [](DateTimePicker& date, DateTimePicker& time) {
    const PickerPair next = AddOneMinute({date.DateTime(), time.DateTime()});
    date.SetDateTime(next.date);
    time.SetDateTime(next.time);
  };
  advance(view_.dtOrvexDate(), view_.dtOrvexTime());
  advance(view_.dtSystemDate(), view_.dtSystemTime());
  view_.OkButton().SetEnabled(edited);
}

void ShowFiscalPropertyPage(FiscalPageHost& host, InitRequest& request, const std::string& configuration) {
  OperationContext& ctx = host.Context();
  ComponentServices& services = ctx.Services();
  CDriverCommands& driver = ctx.Driver();
  DeviceState& device = ctx.Device();
  __QEL_ERROR_INFO& block = request.Error;

  services.WriteLog("Show property page");
  if (!configuration.empty()) host.LoadConfiguration(configuration);
  CQELFPCfg& settings = host.EditableSettings();
  PageScope scope{settings};
  if (!device.DriverCreated) {
    driver.RunDirect(DirectCall::kCreateDriver);
    device.DriverCreated = true;
  }
  const uint16_t language = services.WorkstationLanguage(0);
  host.RefreshReferenceLists(block, language);

  if (device.DeviceOpen) {
    try {
      for (size_t group = 0; group < 4; ++group) {
        settings.TaxRates[group] = 0;
        settings.TaxNames[group] = std::string(kTax) + std::to_string(group + 1);
      }
    } catch (const std::exception& e) {
      OpeningErrorBox(ctx, block, "Error retrieving tax rates", e.what());
    }
    SetMode(driver, block, kModeProgramming, settings.SAPassword, fiscal_err::kRegistrationMode);
    if (TPaymentMeanInfo* cash = settings.PaymentMeanByIndex(0)) cash->Name = kCash;
    try {
      for (int32_t index = 1; index <= 3; ++index) {
        driver.IntParam1 = kCaptionOfMean + index;
        driver.CheckedCall(block, ocGetCaption, "ocGetCaption");
        if (TPaymentMeanInfo* mean = settings.PaymentMeanByIndex(index)) {
          mean->Name = driver.TextParam;
          mean->State = 2;
        }
      }
    } catch (const ErrorCode&) {
      OpeningErrorBox(ctx, block, "Error retrieving payment mean names", FailureDetail(block));
    }
    SetMode(driver, block, kModeProgramming, settings.SAPassword, fiscal_err::kRegistrationMode);
    settings.HeaderLines.clear();
    for (int32_t purpose = kHeaderCaptionBase; purpose < kHeaderCaptionBase + kHeaderLineCount; ++purpose)
      settings.HeaderLines.push_back({ReadCaption(driver, block, purpose), false});
    settings.FooterLines.clear();
    for (int32_t purpose = kFooterCaptionBase; purpose < kFooterCaptionBase + kFooterLineCount; ++purpose)
      settings.FooterLines.push_back({ReadCaption(driver, block, purpose), false});
  }

  platform::SetApplicationMainWindow(services.MainWindow());
  QEL_GUID_LOOKUP key{};
  key.Guid = kComponentGuid;
  key.Id = -1;
  InitRequest keyRequest{};
  try {
    services.SendServiceRequest(kServiceComponentKey, &key, sizeof key, keyRequest);
  } catch (const ErrorCode&) {
    block = keyRequest.Error;
    throw;
  }
  std::unique_ptr<PropertyPageView> view = host.CreateView();
  if (!view) {
    const FiscalError& failure = fiscal_err::kNoDialog;
    ResetBlock(block, services.Id(), -2);
    SetFailure(block, failure.code, kClassModule, services.LoadMessage(failure.message, failure.text));
    throw ErrorCode{failure.code};
  }

  bool shiftOpen = false;
  if (device.DeviceOpen) {
    ReadStatus(driver, block);
    shiftOpen = driver.IntParam4 != 0;
  }
  std::vector<std::string> ports = FreePortNames(services);
  std::vector<HostTender> tenders;
  if (settings.Tenders) {
    for (size_t i = 0; i < settings.Tenders->Count(); ++i) {
      const __QEL_TENDER_INFO* t = settings.Tenders->At(i);
      tenders.push_back({t->TenderID, std::string(t->Info.Name, strnlen(t->Info.Name, sizeof t->Info.Name))});
    }
  }
  FormLook form(*view, services);
  form.Prepare();
  FiscalPagePresenter page(*view, host, request, shiftOpen, std::move(tenders));
  page.LoadCaptions(ports);
  if (device.DeviceOpen) {
    try {
      settings.PrinterDateTime = ReadPrinterClock(ctx, block);
    } catch (const ErrorCode&) {
      OpeningErrorBox(ctx, block, "Error", FailureDetail(block));
    } catch (const Exception& e) {
      OpeningErrorBox(ctx, block, "Error", e.what());
    }
  }
  page.ShowTabs();
  page.LoadControls();
  if (page.Run()) {
    services.WriteLog("OK pressed in FP Felix property page");
    page.SaveControls();
    host.StoreSettings();
    if (settings.DeviceChanged && device.DeviceOpen) {
      driver.RunDirect(DirectCall::kDisableDevice);
      host.MarkPrinterClosed();
    }
  }
  view.reset();
  SetSuccess(block, services.Id());
}

}  // namespace qel::ui
