/*
 * Runs the print and annulment operations against fakes and turns what happened into short texts
 * to compare. Doc builds the input. PrintTest installs the clock and host functions, creates the
 * driver through the normal command, and then lets a test script failures or actions by method
 * name before it calls Print or Annul. Afterwards the recorded driver calls, dialogs and log lines
 * are read back. The host callbacks reach the running test through one static pointer, so two of
 * these fixtures can't be alive at once.
 */
#pragma once
// The printing routines with a test context: a scripted driver and a host in
// memory, and a small builder for host documents.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/test_context.h"
#include "document_fixture.h"
#include "documents/print_dispatch.h"
#include "driver/fake_host.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "settings/settings.h"

namespace qel::test {

constexpr double kNow = 46000.25;  // the test clock's local time
constexpr int32_t kCash = 11, kCard = 12, kVoucher = 13, kBonus = 14, kUnmapped = 7;

// Tests are written in UTF-8 while the record texts are CP1251, so text is converted on the way in
// and back again for comparison.
inline std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }
inline std::string Utf(const std::string& cp1251) { return platform::Cp1251ToUtf8(cp1251); }

// Builds host documents item by item.
class Doc {
 public:
  // Setting the type this early is fine: later Data calls refresh just the item list and leave the
  // header alone.
  explicit Doc(int32_t type = 1) { host_.Data().Document.DocType = type; }

  DocumentItem& Sale(int32_t id, const std::string& nameUtf8, double subtotal, double total,
                     std::initializer_list<int32_t> links = {}) {
    DocumentItem& item = host_.Add(kItemSale, id, links);
    SetFixedText(item.Sale.Name, Cp(nameUtf8));
    // The price can equal the subtotal because the fixture gives a new sale quantity 1. A total
    // that differs from the subtotal stands for a discounted or surcharged sale.
    item.Sale.Price = subtotal;
    item.Sale.Subtotal = subtotal;
    item.Sale.Total = total;
    return item;
  }
  DocumentItem& Sale(int32_t id, const std::string& nameUtf8, double subtotal) {
    return Sale(id, nameUtf8, subtotal, subtotal);
  }
  DocumentItem& Tender(int32_t id, int32_t tenderId, double amount) {
    DocumentItem& item = host_.Add(kItemTender, id);
    item.Tender.TenderID = tenderId;
    item.Tender.Amount = amount;
    return item;
  }
  DocumentItem& Client(int32_t id, int32_t clientId) {
    DocumentItem& item = host_.Add(kItemClient, id);
    item.Client.ClientID = clientId;
    return item;
  }
  DocumentItem& Discount(int32_t id, double amount, std::initializer_list<int32_t> links = {}, int32_t policy = 0) {
    DocumentItem& item = host_.Add(kItemDiscount, id, links);
    item.Discount.DiscountAmount = amount;
    item.PolicyID = policy;
    return item;
  }
  DocumentItem& Item(int32_t type, int32_t id) { return host_.Add(type, id); }

  __QEL_DOCUMENT_PRINT_DATA& Data() { return host_.Data(); }
  __QEL_DOCUMENT& Header() { return host_.Data().Document; }
  // This is the live list, so reordering it changes the order the host record shows at the next
  // Data call.
  std::vector<DocumentItem*>& Items() { return host_.Pointers(); }
  // Tender amounts in host order.
  std::vector<double> TenderAmounts() {
    std::vector<double> amounts;
    for (DocumentItem* item : host_.Pointers())
      if (item->ItemType == kItemTender) amounts.push_back(double{item->Tender.Amount});  // a copy: the field is packed
    return amounts;
  }

 private:
  HostDocument host_;
};

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() {
    // The callbacks installed below are static and find their data through this pointer, so it is
    // set before any of them can be called.
    current_ = this;
    platform::SetSystemClockForTesting(&clock);
    // Start from the table without host libraries and fill in three functions; the other entries
    // stay as NoHostLibraries made them.
    libs = NoHostLibraries();
    libs.GetClientInfoEx = &ClientInfo;
    libs.GetPolicyScriptInfo = &PolicyInfo;
    libs.QELRoundMoney = &RoundMoney;
    SetHostLibraries(&libs);

    settings.Password = "30";
    settings.Department = 2;
    settings.SynchMode = false;
    // Listed out of Index order: the payment type is the mean's Index, not its place.
    settings.PaymentMeans.assign(4, TPaymentMeanInfo{});
    const int32_t indexes[] = {2, 0, 3, 1};
    const std::vector<int32_t> tenders[] = {{kVoucher}, {kCash}, {kBonus}, {kCard}};
    // The pairs read Index 2 voucher, 0 cash, 3 bonus, 1 card. A cash tender (11) therefore has
    // payment type 0 although its mean is second in the list. kUnmapped is in none of them.
    for (int i = 0; i < 4; ++i) {
      settings.PaymentMeans[i].Index = indexes[i];
      settings.PaymentMeans[i].TenderIDs = tenders[i];
    }

    commands.CreateDriverObject = [this](IUnknown** unknown) {
      // By COM rules the caller receives a reference of its own, so the count goes up before the
      // pointer is handed out.
      driver.AddRef();
      *unknown = static_cast<IFprnM45*>(&driver);
      return S_OK;
    };
    commands.RunCommand(ocCreateDriver);
    // Creating the driver leaves calls and a host dispatch behind. The calls are cleared, and the
    // dispatches are counted so that Dispatched can skip them. The script hook comes after that,
    // so scripted failures apply to the test's own calls.
    driver.ClearCalls();
    setupDispatches_ = host.Performed().size();
    driver.OnCall = [this](const std::string& call) { OnDriverCall(call); };
    // The driver reports document number 41 until a test moves it, for example from an OnMethod
    // action.
    driver.SetLong("get_DocNumber", 41);
  }
  ~PrintTest() override {
    // Drain first, while the hook, host functions and clock are still installed, so work left in
    // the host can finish. The hooks then go before the members they point to are destroyed, and
    // current_ goes last because the callbacks dereference it.
    host.Drain();
    driver.OnCall = nullptr;
    SetHostLibraries(nullptr);
    platform::SetSystemClockForTesting(nullptr);
    current_ = nullptr;
  }

  // ---- script ----
  // The next calls of the driver method end with these result codes.
  void FailMethod(const std::string& method, std::initializer_list<LONG> codes) {
    // Codes are used up one per call and repeated FailMethod calls add to the end. With {5, 6} the
    // first call gets 5, the second 6, and the third has no scripted code.
    auto& queue = failures_[method];
    queue.insert(queue.end(), codes.begin(), codes.end());
  }
  // Runs when the driver method is called (e.g. to move the document number).
  void OnMethod(const std::string& method, std::function<void()> action) { actions_[method] = std::move(action); }
  void PointPosition(LONG position) { driver.SetLong("get_PointPosition", position); }

  // ---- running ----
  PerformRequest Print(Doc& doc) {
    PerformRequest request = FreshRequest();
    // Data is called here, so items added to the document up to this point are included.
    PrintDocumentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
    return request;
  }
  PerformRequest Annul(Doc& doc) {
    PerformRequest request = FreshRequest();
    AnnulmentOperation(context, &request, &doc.Data(), sizeof(__QEL_DOCUMENT_PRINT_DATA));
    return request;
  }
  static PerformRequest FreshRequest() {
    PerformRequest request{};
    // The rest of the request is zero, so a result or error code seen later was put there by the
    // operation.
    request.Size = sizeof request;
    request.ObjectID = kObjectId;
    return request;
  }

  // ---- what happened ----
  // Driver methods with the inputs they were given, e.g. "Registration 1250 Milk".
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    std::map<std::string, std::string> put;
    // Property writes are collected until the next method call, which takes them as its inputs.
    // Reads are skipped and don't disturb the collected values; a property written twice keeps the
    // last value.
    for (const std::string& call : driver.Calls()) {
      if (call.rfind("get_", 0) == 0) continue;
      if (call.rfind("put_", 0) == 0) {
        const size_t open = call.find('(');
        // For "put_Price(1250)" the bracket is at 9: the name is the 5 characters from 4, and the
        // value is 15 - 9 - 2 = 4 characters from 10.
        put[call.substr(4, open - 4)] = call.substr(open + 1, call.size() - open - 2);
        continue;
      }
      commands.push_back(Describe(call, put));
      // Clearing makes a value left over from an earlier method visible: Describe prints "?" for
      // an input that wasn't written again.
      put.clear();
    }
    return commands;
  }
  // Only the methods that print or change the receipt.
  std::vector<std::string> Printed() const {
    std::vector<std::string> printed;
    // Prefixes are compared because Describe adds arguments to some of these, as in "SetMode"
    // followed by mode and password.
    for (const std::string& command : Commands())
      if (command.rfind("GetStatus", 0) != 0 && command.rfind("GetRegister", 0) != 0 &&
          command.rfind("SetMode", 0) != 0)
        printed.push_back(command);
    return printed;
  }
  // Driver commands the host was asked to run after the setup.
  std::vector<int32_t> Dispatched() {
    const std::vector<int32_t> all = host.Performed();
    // The host's list isn't cleared after the setup, so the entries counted then are skipped here.
    return std::vector<int32_t>(all.begin() + static_cast<std::ptrdiff_t>(setupDispatches_), all.end());
  }
  bool Called(const std::string& method) const {
    // The space after the name stops a short name from matching a longer one: "Print" doesn't
    // match "PrintString Milk".
    for (const std::string& command : Commands())
      if (command == method || command.rfind(method + " ", 0) == 0) return true;
    return false;
  }
  // Dialog texts as the host got them (UTF-8).
  std::vector<std::string> DialogTexts() {
    std::vector<std::string> texts;
    for (const SeenDialog& dialog : host.Dialogs()) texts.push_back(Utf(dialog.text));
    return texts;
  }
  bool CancelMessageShown() {
    // These texts are plain ASCII, so they can be compared without converting them from CP1251.
    for (const SeenDialog& dialog : host.Dialogs())
      if (dialog.text == "Document printing will be canceled." && dialog.caption == "Information" &&
          dialog.buttons == 1)
        return true;
    return false;
  }
  // The log lines' messages, without the "FPO OBJID: ... time" prefix.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    for (const std::string& line : host.LogLines()) {
      // "FPO OBJID: 7 2025-01-01 12:00:00 message"
      size_t at = 0;
      // In the example the five spaces are at 3, 10, 12, 23 and 32, so the message starts at 33. A
      // line with fewer spaces is returned whole and unconverted.
      for (int spaces = 0; spaces < 5 && at != std::string::npos; ++spaces) at = line.find(' ', at + 1);
      messages.push_back(at == std::string::npos ? line : Utf(line.substr(at + 1)));
    }
    return messages;
  }
  bool Logged(const std::string& part) {
    for (const std::string& message : LogMessages())
      if (message.find(part) != std::string::npos) return true;
    return false;
  }

  static void ExpectFailure(const PerformRequest& request, uint32_t code, int32_t errorClass) {
    EXPECT_EQ(request.Error.Result, -2);
    // Codes are shown in hexadecimal when the check fails.
    EXPECT_EQ(request.Error.ErrorCode, code) << std::hex << request.Error.ErrorCode;
    EXPECT_EQ(request.Error.ErrorClass, errorClass);
  }
  static void ExpectSuccess(const PerformRequest& request) {
    EXPECT_EQ(request.Error.Result, 1) << request.Error.Text;
    EXPECT_EQ(request.Error.ErrorCode, 0u) << std::hex << request.Error.ErrorCode;
    EXPECT_EQ(request.Error.ObjectID, kObjectId);
    EXPECT_STREQ(request.Error.Text, "");
  }

  // Fake host records.
  std::map<int32_t, __QEL_CLIENT_INFO> clients;
  std::map<int32_t, std::string> policies;  // name (UTF-8) by policy ID
  std::function<void()> onClientInfo;       // runs inside GetClientInfoEx

  platform::TestClock clock{kNow};
  FakeHost host;
  QuestionScript questions;
  // Members are destroyed in reverse order, so the context goes before the driver and host
  // declared above it. Keep that order, as the context's commands hold the driver.
  ScriptedDriver driver;
  HostLibraries libs{};
  TestContext context;
  // These references bind to parts of the context, so they must stay below it: members are
  // initialized in declaration order.
  CQELFPCfg& settings = *context.settings;
  DeviceState& device = context.device;
  CDriverCommands& commands = context.commands;

 private:
  static std::string Describe(const std::string& method, std::map<std::string, std::string>& put) {
    // Looks a property up without adding it; "?" means the method was called without that property
    // being written since the previous method.
    auto value = [&](const char* name) { return put.count(name) ? put[name] : std::string("?"); };
    if (method == "Registration" || method == "Return" || method == "Annulate")
      return method + " " + value("Price") + " " + value("Name");
    if (method == "PrintString") return method + " " + value("Caption");
    if (method == "SummDiscount" || method == "SummCharge") return method + " " + value("Summ") + " " + value("Slot155");
    if (method == "Payment") return method + " " + value("Summ") + " " + value("Slot65");
    if (method == "CashOutcome" || method == "CashIncome") return method + " " + value("Summ");
    if (method == "SetMode") return method + " " + value("Mode") + " " + value("Password");
    if (method == "GetRegister") return method + " " + value("RegisterNumber");
    return method;
  }

  void OnDriverCall(const std::string& call) {
    // The key is compared with the whole recorded call, so a method is found by its bare name. The
    // action runs before the failure lookup, which lets it script a failure for the same call.
    auto action = actions_.find(call);
    if (action != actions_.end() && action->second) action->second();
    auto failure = failures_.find(call);
    if (failure != failures_.end() && !failure->second.empty()) {
      // One code is queued at the moment its method is called, so calls of other methods in
      // between can't use it up.
      driver.QueueResults({failure->second.front()});
      failure->second.pop_front();
    }
  }

  static bool QEL_CALL ClientInfo(__QEL_ERROR_INFO* status, int32_t, int32_t clientId, __QEL_CLIENT_INFO* record,
                                  uint16_t) {
    // The hook runs before the lookup, so it can still add or remove the client being asked for.
    if (current_->onClientInfo) current_->onClientInfo();
    const auto found = current_->clients.find(clientId);
    if (found == current_->clients.end()) {
      // An unknown id leaves the record untouched and reports failure both in the status and in
      // the return value.
      status->Result = -2;
      return false;
    }
    *record = found->second;
    return true;
  }
  static bool QEL_CALL PolicyInfo(__QEL_ERROR_INFO* status, int32_t, int32_t policyId,
                                  __QEL_POLICY_SCRIPT_INFO* record, uint16_t) {
    const auto found = current_->policies.find(policyId);
    if (found == current_->policies.end()) {
      status->Result = -2;
      return false;
    }
    // Just the name is written; a test can't rely on this function to reset other fields of the
    // record.
    SetFixedText(record->Info.Name, Cp(found->second));
    return true;
  }
  // Rounds to two decimals with halves away from zero, so 10.006 becomes 10.01. The second
  // argument is ignored.
  static double QEL_CALL RoundMoney(double amount, int32_t) { return std::round(amount * 100.0) / 100.0; }

  // The host functions are plain function pointers with no argument for a fixture, hence the
  // static.
  static inline PrintTest* current_ = nullptr;
  size_t setupDispatches_ = 0;
  std::map<std::string, std::deque<LONG>> failures_;
  std::map<std::string, std::function<void()>> actions_;
};

inline __QEL_CLIENT_INFO ClientRecord(const std::string& lastUtf8, const std::string& firstUtf8 = "") {
  __QEL_CLIENT_INFO client{};
  SetFixedText(client.LastName, Cp(lastUtf8));
  SetFixedText(client.FirstName, Cp(firstUtf8));
  return client;
}

}  // namespace qel::test
