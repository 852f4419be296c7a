/*
 * Stands in for the windowed property page with plain objects that page code and a test share. The
 * page gets the controls as ui interfaces and registers handlers; the script changes the same
 * objects through their concrete types, and the handler runs on the same call stack, so its
 * effects can be checked on the next line. Edits, spin edits, combo boxes and pickers run the
 * handler from the setter, so writes by the page count as changes too, while check boxes, list
 * boxes and buttons need Click or Select. The script and the file answers must be set before
 * ShowModal.
 */
#pragma once
// A view of the property page in memory: each control keeps its value and
// its handler, and a test plays the person with Type/Click/Fire. ShowModal
// runs the show handlers, then the test's script, then the hide handlers.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/property_view.h"

namespace qel::test {

// Base is the ui interface being faked, so one template gives every kind of control the same
// enabled and visible state. Both are only stored: a disabled or hidden control still accepts
// values, and FakeButton::Click is the one place that looks at Enabled.
template <typename Base>
class FakeControl : public Base {
 public:
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool Visible() const override { return visible_; }

 protected:
  // Does nothing when no handler is registered, so a control can be filled before the page has
  // wired it or in a test that never does.
  void Fire() {
    if (handler_) handler_();
  }
  // One slot per control: registering again replaces the former handler. It is filled by OnChange
  // or OnClick of the derived classes; labels, memos, rich edits and trees leave it empty.
  ui::Handler handler_;

 private:
  bool enabled_ = true;
  bool visible_ = true;
};

class FakeLabel final : public FakeControl<ui::Label> {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

class FakeEdit final : public FakeControl<ui::Edit> {
 public:
  // The text is stored before the handler runs, so a handler that calls Text sees the new value.
  // The handler runs even when the text is unchanged. Type comes through here as well and looks at
  // neither ReadOnly nor Enabled, so a test that cares about those has to assert them itself.
  void SetText(const std::string& text) override {
    text_ = text;
    Fire();
  }
  std::string Text() const override { return text_; }
  void SetReadOnly(bool readOnly) override { readOnly_ = readOnly; }
  bool ReadOnly() const override { return readOnly_; }
  void OnChange(ui::Handler handler) override { handler_ = std::move(handler); }
  // The person types.
  void Type(const std::string& text) { SetText(text); }

 private:
  std::string text_;
  // Starts read-only, so a test that expects an editable field shows that the page has unlocked
  // it.
  bool readOnly_ = true;
};

class FakeMemo final : public FakeControl<ui::Memo> {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }

 private:
  // Starts with text in it, so that a memo the page has cleared differs from one it has not
  // touched.
  std::string text_ = "(layout text)";
};

class FakeRichEdit final : public FakeControl<ui::RichEdit> {
 public:
  void SetMarkup(const std::string& markup) override { markup_ = markup; }
  std::string Markup() const override { return markup_; }

 private:
  std::string markup_;
};

class FakeCheckBox final : public FakeControl<ui::CheckBox> {
 public:
  // The caption is dropped, because the interface of this fake offers nothing that reads it back.
  void SetText(const std::string&) override {}
  // Sets the state without running the handler, unlike the setters of the edits and pickers; a
  // test that wants the page to react must use Click.
  void SetChecked(bool checked) override { checked_ = checked; }
  bool Checked() const override { return checked_; }
  void OnClick(ui::Handler handler) override { handler_ = std::move(handler); }
  void Click() {
    // The state flips before the handler runs, so Checked already gives the new state inside it:
    // from false, the handler sees true.
    checked_ = !checked_;
    Fire();
  }

 private:
  bool checked_ = false;
};

class FakeSpinEdit final : public FakeControl<ui::SpinEdit> {
 public:
  // Takes effect at the next SetValue; a value already held is not moved into the new range, and
  // no handler runs.
  void SetRange(int32_t minimum, int32_t maximum) override {
    min_ = minimum;
    max_ = maximum;
  }
  void SetValue(int32_t value) override {
    // Clamps to the range, so with 1 to 10 a value of 15 is kept as 10 and 0 as 1. The handler
    // then runs whether or not the number has changed.
    value_ = value < min_ ? min_ : value > max_ ? max_ : value;
    Fire();
  }
  int32_t Value() const override { return value_; }
  void OnChange(ui::Handler handler) override { handler_ = std::move(handler); }

 private:
  int32_t value_ = 0, min_ = INT32_MIN, max_ = INT32_MAX;
};

class FakeComboBox final : public FakeControl<ui::ComboBox> {
 public:
  // Drops the selection along with the items, without a change event, so refilling the list does
  // not look like an edit.
  void Clear() override { items_.clear(), index_ = -1; }
  void AddItem(const std::string& text) override { items_.push_back(text); }
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const override { return items_.at(static_cast<size_t>(index)); }
  void SetItemIndex(int index) override {
    // An index outside the list means no selection: with three items, 3 and -1 both give -1. The
    // items must therefore be added before one is selected, and the handler runs in either case.
    index_ = index >= 0 && index < Count() ? index : -1;
    Fire();
  }
  int ItemIndex() const override { return index_; }
  void OnChange(ui::Handler handler) override { handler_ = std::move(handler); }

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

class FakePicker final : public FakeControl<ui::DateTimePicker> {
 public:
  void SetDateTime(double value) override {
    // Stored before the handler runs. The whole value is kept, date and time of day together,
    // whichever of the two the picker is meant to show.
    value_ = value;
    Fire();
  }
  double DateTime() const override { return value_; }
  void OnChange(ui::Handler handler) override { handler_ = std::move(handler); }

 private:
  double value_ = 0;
};

class FakeButton final : public FakeControl<ui::Button> {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }
  void OnClick(ui::Handler handler) override { handler_ = std::move(handler); }
  void Click() {
    // A disabled button ignores the click, as a real one would, so a test can press it and see
    // that nothing happened.
    if (Enabled()) Fire();
  }

 private:
  std::string text_;
};

class FakeListBox final : public FakeControl<ui::ListBox> {
 public:
  void Clear() override { items_.clear(), index_ = -1; }
  // The text is what a test selects by, and the number travels with it so that the page can get
  // back to its own record from a row.
  void AddItem(const std::string& text, int32_t data) override { items_.push_back({text, data}); }
  void DeleteItem(int index) override {
    // The index must name an existing item, because erase does no check of its own. Later items
    // move up by one, so the selection is dropped instead of being left on a different row.
    items_.erase(items_.begin() + index);
    index_ = -1;
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  // With -1, the value for no selection, the cast gives a huge index and at throws, so reading
  // without a selection ends in an exception instead of a wrong row.
  std::string ItemText(int index) const override { return items_.at(static_cast<size_t>(index)).first; }
  int32_t ItemData(int index) const override { return items_.at(static_cast<size_t>(index)).second; }
  // Moves the selection silently and without a range check; Select is the one that runs the
  // handler.
  void SetItemIndex(int index) override { index_ = index; }
  int ItemIndex() const override { return index_; }
  void OnClick(ui::Handler handler) override { handler_ = std::move(handler); }
  // The person clicks the item with this text; false when there is none.
  bool Select(const std::string& text) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].first == text) {
        // The index is set first because the handler is likely to ask ItemIndex which row was
        // clicked. With equal texts the first one is taken, and the loop ends at once, so a
        // handler that changes the list does no harm to it.
        index_ = static_cast<int>(i);
        Fire();
        return true;
      }
    return false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& item : items_) texts.push_back(item.first);
    return texts;
  }

 private:
  std::vector<std::pair<std::string, int32_t>> items_;
  int index_ = -1;
};

// Nodes live in one flat map and know just their parent; children and roots are found by searching
// it. No handler is involved, so selecting a node runs no page code.
class FakeTree final : public FakeControl<ui::TreeView> {
 public:
  // The id counter is left alone, so an id from before a Clear never names a node added later.
  void Clear() override { nodes_.clear(), selected_ = kNoNode; }
  Node AddRoot(const std::string& text, int32_t data) override { return Add(kNoNode, text, data); }
  Node AddChild(Node parent, const std::string& text, int32_t data) override { return Add(parent, text, data); }
  void DeleteNode(Node node) override {
    // Removes this one entry; nodes below it are not visited. Clearing the selection when it
    // pointed here keeps Selected from returning an id that is gone.
    nodes_.erase(node);
    if (selected_ == node) selected_ = kNoNode;
  }
  std::vector<Node> Roots() const override { return Children(kNoNode); }
  std::vector<Node> Children(Node node) const override {
    std::vector<Node> found;
    // Roots carry kNoNode as their parent, so the same search serves Roots. The map is ordered by
    // id, so siblings come out in the order they were added.
    for (const auto& [id, n] : nodes_)
      if (n.parent == node) found.push_back(id);
    return found;
  }
  // Parent, like the other reads of a single node, throws for an unknown id, kNoNode included, so
  // a caller has to check Selected first.
  Node Parent(Node node) const override { return nodes_.at(node).parent; }
  std::string NodeText(Node node) const override { return nodes_.at(node).text; }
  int32_t NodeData(Node node) const override { return nodes_.at(node).data; }
  void SetSelected(Node node) override { selected_ = node; }
  Node Selected() const override { return selected_; }
  void Expand(Node node) override { nodes_.at(node).expanded = true; }
  bool Expanded(Node node) const override { return nodes_.at(node).expanded; }
  // The node with this text; kNoNode when none.
  Node Find(const std::string& text) const {
    // Searches the whole tree at every depth, and the oldest node wins when texts are equal.
    for (const auto& [id, n] : nodes_)
      if (n.text == text) return id;
    return kNoNode;
  }
  std::vector<std::string> ChildTexts(Node root) const {
    std::vector<std::string> texts;
    for (Node child : Children(root)) texts.push_back(NodeText(child));
    return texts;
  }

 private:
  struct Entry {
    Node parent;
    std::string text;
    int32_t data;
    bool expanded = false;
  };
  // Both AddRoot and AddChild end here. The new id is returned and the counter goes up, so ids
  // start at 0 and are not used twice within a tree.
  Node Add(Node parent, const std::string& text, int32_t data) {
    nodes_[next_] = {parent, text, data};
    return next_++;
  }
  std::map<Node, Entry> nodes_;  // in creation order, which is tree order here
  Node next_ = 0;
  Node selected_ = kNoNode;
};

// Tabs that share a list form one page control, in which activating one deactivates the others.
class FakeTab final : public ui::TabSheet {
 public:
  // Puts its own address into the list and keeps a reference to it, so the list must be built
  // before the tab and outlive it, and the tab must stay where it is.
  FakeTab(std::vector<FakeTab*>& all) : all_(all) { all_.push_back(this); }
  void SetCaption(const std::string& text) override { caption_ = text; }
  std::string Caption() const override { return caption_; }
  void SetOnPageControl(bool on) override { on_ = on; }
  bool OnPageControl() const override { return on_; }
  void Activate() override {
    // Clears the whole group first, this tab included, which leaves exactly one active tab.
    for (FakeTab* tab : all_) tab->active_ = false;
    active_ = true;
  }
  bool Active() const override { return active_; }

 private:
  std::vector<FakeTab*>& all_;
  std::string caption_;
  // A tab starts on the page control, so the page has to take off the ones that do not apply.
  bool on_ = true, active_ = false;
};

class FakeTimer final : public ui::Timer {
 public:
  void Start() override { running_ = true; }
  void Stop() override { running_ = false; }
  bool Running() const override { return running_; }
  void OnTimer(ui::Handler handler) override { handler_ = std::move(handler); }
  // Stands for one elapsed interval and runs the handler at once, even when the timer is stopped;
  // whether the page started it is checked through Running.
  void Tick() {
    if (handler_) handler_();
  }

 private:
  bool running_ = false;
  ui::Handler handler_;
};

class FakeView final : public ui::PropertyPageView {
 public:
  // The person at the open page; returns the modal result.
  std::function<int(FakeView&)> script = [](FakeView&) { return ui::kResultCancel; };
  // ChooseTemplateToOpen and ChooseLogFile both draw from openFiles, so a script that uses both
  // must queue the answers in the order of the calls.
  std::vector<std::string> openFiles, saveFiles;  // answers of the file dialogs, in order
  std::map<std::string, std::string> captions;
  // Counts how often the busy cursor was switched on; switching it off adds nothing, so one
  // finished operation leaves 1.
  int busyCursors = 0;
  bool cancelFocused = false;

  void ApplyLook(const ui::Look&) override {}
  ui::Label& TitleLabel() override { return title; }
  ui::Button& OkButton() override { return ok; }
  ui::Button& CancelButton() override { return cancel; }
  void SetCaption(const std::string& control, const std::string& text) override { captions[control] = text; }
  std::string Caption(const std::string& control) const override {
    auto found = captions.find(control);
    // A control whose caption was never set gives an empty string, and the lookup does not add an
    // entry to captions.
    return found == captions.end() ? std::string() : found->second;
  }
  int ShowModal() override {
    // Handlers run in the order they were registered. None may register another of the same kind
    // from inside, because growing the vector would invalidate this loop.
    for (auto& h : shown_) h();
    const int result = script(*this);
    for (auto& h : hidden_) h();
    return result;
  }
  // Does nothing: the modal result is what the script returns, and the script goes on after a
  // click that closes the page.
  void Close(int) override {}
  // Show and hide handlers add up, unlike those of the controls, where the last one registered
  // replaces the former.
  void OnShow(ui::Handler handler) override { shown_.push_back(std::move(handler)); }
  void OnHide(ui::Handler handler) override { hidden_.push_back(std::move(handler)); }
  void SetBusyCursor(bool busy) override { busyCursors += busy ? 1 : 0; }
  void* Handle() override { return this; }

  ui::TabSheet& GeneralTabSheet() override { return general; }
  ui::RichEdit& GeneralInfoRichEdit() override { return generalInfo; }
  ui::RichEdit& TroublesRichEdit() override { return troubles; }
  ui::Button& ApplyButton() override { return apply; }
  void FocusCancelButton() override { cancelFocused = true; }

  ui::Edit& eVersion() override { return version; }
  ui::Edit& eINN() override { return inn; }
  ui::Edit& eSerialNumber() override { return serial; }
  ui::Edit& eRegNumber() override { return reg; }
  ui::CheckBox& cbSynchMode() override { return synch; }
  ui::TabSheet& OPOSDriverTabSheet() override { return driverTab; }
  ui::Edit& ePassword() override { return password; }
  ui::Edit& eSAPassword() override { return saPassword; }
  ui::SpinEdit& seDepartment() override { return department; }
  ui::SpinEdit& seAtolDeviceNumber() override { return deviceNumber; }
  ui::Button& btnAtolDriverProperties() override { return driverProperties; }
  ui::ComboBox& cbPortNumber() override { return port; }
  ui::CheckBox& cbEnableLog() override { return enableLog; }
  ui::Edit& eHLLogFile() override { return hlLog; }
  ui::Edit& eLLLogFile() override { return llLog; }
  ui::Button& btnBrowseHLLogFile() override { return browseHl; }
  ui::Button& btnBrowseLLLogFile() override { return browseLl; }
  ui::ComboBox& cbBaudRate() override { return baud; }
  ui::SpinEdit& seTimeout() override { return timeout; }
  ui::TabSheet& PaymentMeansTabSheet() override { return meansTab; }
  ui::TabSheet& OrvexTabSheet() override { return orvexTab; }
  ui::TabSheet& CorrespondenceTabSheet() override { return correspondenceTab; }
  // Rows count from 1 in the interface and from 0 in the arrays, so row 1 is names[0]. Row 0 or 9
  // makes at throw. The tax, header and footer accessors follow the same rule with their own
  // sizes.
  ui::Edit& eName(int row) override { return names.at(static_cast<size_t>(row - 1)); }
  ui::CheckBox& cbCard(int row) override { return cards.at(static_cast<size_t>(row - 1)); }
  ui::CheckBox& cbOpenDrawer(int row) override { return drawers.at(static_cast<size_t>(row - 1)); }
  ui::CheckBox& cbCheckTotal(int row) override { return totals.at(static_cast<size_t>(row - 1)); }
  ui::CheckBox& cbEnableChange(int row) override { return changes.at(static_cast<size_t>(row - 1)); }
  ui::CheckBox& cbEnableRename(int row) override { return renames.at(static_cast<size_t>(row - 1)); }
  ui::TreeView& tvQELToOrvex() override { return tree; }
  ui::ListBox& lbQELTenders() override { return tenders; }
  ui::Button& btnToOrvex() override { return toOrvex; }
  ui::Button& btnFromOrvex() override { return fromOrvex; }
  ui::TabSheet& TaxesTabSheet() override { return taxesTab; }
  ui::TreeView& tvQELTaxesToOrvex() override { return taxTree; }
  ui::ListBox& lbQELTaxes() override { return taxes; }
  ui::Button& btnTaxToOrvex() override { return taxTo; }
  ui::Button& btnTaxFromOrvex() override { return taxFrom; }
  ui::Edit& eTax(int group) override { return taxNames.at(static_cast<size_t>(group - 1)); }
  ui::TabSheet& HeaderLinesTabSheet() override { return headerTab; }
  ui::Edit& eHeaderLine(int line) override { return header.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbHeaderLineBold(int line) override { return headerBold.at(static_cast<size_t>(line - 1)); }
  ui::Edit& eFooterLine(int line) override { return footer.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbFooterLineBold(int line) override { return footerBold.at(static_cast<size_t>(line - 1)); }
  ui::CheckBox& cbEnableFooter() override { return enableFooter; }
  ui::TabSheet& TemplatesTabSheet() override { return templatesTab; }
  ui::ListBox& lbTemplates() override { return templates; }
  ui::Memo& memoTemplateDescription2() override { return description2; }
  ui::Button& btnTemplatesRefresh() override { return refresh; }
  ui::Button& btnTemplatesLoadFromFile() override { return load; }
  ui::Button& btnTemplatesUpdate() override { return update; }
  ui::Button& btnTemplatesSave() override { return save; }
  ui::Button& btnTemplatesDelete() override { return remove; }
  ui::TabSheet& DateTimeTabSheet() override { return dateTab; }
  ui::CheckBox& cbCheckTimeMatch() override { return timeMatch; }
  ui::SpinEdit& seTimeMatchDelta() override { return timeDelta; }
  ui::DateTimePicker& dtOrvexDate() override { return orvexDate; }
  ui::DateTimePicker& dtOrvexTime() override { return orvexTime; }
  ui::Button& btnSetOrvexTime() override { return setOrvexTime; }
  ui::Button& btnSetOrvexDate() override { return setOrvexDate; }
  ui::DateTimePicker& dtSystemDate() override { return systemDate; }
  ui::DateTimePicker& dtSystemTime() override { return systemTime; }
  ui::Button& btnSetSystemTime() override { return setSystemTime; }
  ui::TabSheet& OperationsTabSheet() override { return operationsTab; }
  ui::CheckBox& cbCutCheck() override { return cutCheck; }
  ui::Timer& OneMinuteTimer() override { return timer; }
  std::optional<std::string> ChooseTemplateToOpen() override { return Next(openFiles); }
  std::optional<std::string> ChooseTemplateToSave() override { return Next(saveFiles); }
  std::optional<std::string> ChooseLogFile() override { return Next(openFiles); }

  // Tabs on the page control, by caption-less name.
  std::vector<std::string> ShownTabs() const {
    std::vector<std::string> names;
    // Lists the outer tabs in a fixed order that the expected lists in tests must follow. The two
    // inner tabs are left out because they belong to another group.
    const std::pair<const FakeTab*, const char*> all[] = {
        {&general, "General"},   {&driverTab, "Driver"}, {&meansTab, "PaymentMeans"}, {&taxesTab, "Taxes"},
        {&headerTab, "Header"},  {&templatesTab, "Templates"}, {&dateTab, "DateTime"},
        {&operationsTab, "Operations"}};
    for (const auto& [tab, name] : all)
      if (tab->OnPageControl()) names.push_back(name);
    return names;
  }

  // Must stand before the tabs: members are built in order of declaration, and each tab adds
  // itself to this list in its constructor.
  std::vector<FakeTab*> tabs;
  FakeTab general{tabs}, driverTab{tabs}, meansTab{tabs}, taxesTab{tabs}, headerTab{tabs}, templatesTab{tabs},
      dateTab{tabs}, operationsTab{tabs};
  // A group of its own, so that activating an inner tab leaves the active outer tab as it is.
  std::vector<FakeTab*> innerTabs;
  FakeTab orvexTab{innerTabs}, correspondenceTab{innerTabs};
  FakeLabel title;
  FakeButton ok, cancel, apply, driverProperties, browseHl, browseLl, toOrvex, fromOrvex, taxTo, taxFrom, refresh,
      load, update, save, remove, setOrvexTime, setOrvexDate, setSystemTime;
  FakeRichEdit generalInfo, troubles;
  FakeEdit version, inn, serial, reg, password, saPassword, hlLog, llLog;
  FakeCheckBox synch, enableLog, enableFooter, timeMatch, cutCheck;
  FakeSpinEdit department, deviceNumber, timeout, timeDelta;
  FakeComboBox port, baud;
  std::array<FakeEdit, 8> names;
  std::array<FakeCheckBox, 8> cards, drawers, totals, changes, renames;
  FakeTree tree, taxTree;
  FakeListBox tenders, taxes, templates;
  std::array<FakeEdit, 4> taxNames;
  std::array<FakeEdit, 6> header;
  std::array<FakeCheckBox, 6> headerBold;
  std::array<FakeEdit, 3> footer;
  std::array<FakeCheckBox, 3> footerBold;
  FakeMemo description2;
  FakePicker orvexDate, orvexTime, systemDate, systemTime;
  FakeTimer timer;

 private:
  static std::optional<std::string> Next(std::vector<std::string>& answers) {
    // Running out of answers counts as no file chosen, so a test that queues nothing covers that
    // path.
    if (answers.empty()) return std::nullopt;
    std::string next = answers.front();
    // Each answer is used once; the next call gets the one after it.
    answers.erase(answers.begin());
    return next;
  }
  std::vector<ui::Handler> shown_, hidden_;
};

}  // namespace qel::test
