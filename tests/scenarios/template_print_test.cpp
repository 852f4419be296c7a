// Slips by a stored template and text documents through the reference host
// on the printer emulator: what the tape shows, what the host's document
// holds afterwards, and how a printer that fails in the middle of a slip or
// refuses the X-report mode leaves things.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "scenario_support.h"

namespace qel::host {
namespace {

using namespace scenario;

constexpr int kDevice = 1;
constexpr int kModeXReport = 2;

class TemplatePrinting : public HostDataTest {
 protected:
  void SetUp() override {
    HostDataTest::SetUp();
    const RunResult r = Run([](Host& host) {
      return Shop(host) + TemplateAdd(host, host.ProgramDirectory() + "templates/shop_slip_en.tpl");
    });
    ASSERT_EQ(r.status, 0) << r.out;
  }

  static ReceiptArguments Slip() {
    ReceiptArguments args;
    args.goods = {"Milk", "2x45.90:-5", "Bread", "1x32.50"};
    args.payments = {"cash", "50", "visa", "70"};
    args.templateId = 1;
    args.card = "4276123456789012=2512";
    args.auth = "123456";
    return args;
  }
  RunResult PrintSlip(std::optional<bool> answer = std::nullopt) {
    return Run([](Host& host) { return Receipt(host, 1, Slip()); }, answer);
  }
  // The driver calls of a run of body, from the clearing of the call log
  // before it: call number N is element N - 1.
  static std::vector<std::string> Calls(const std::function<RunResult()>& body) {
    FprnEmuClearCallLog();
    body();
    std::vector<char> log(1 << 20);
    FprnEmuGetCallLog(log.data(), static_cast<int>(log.size()));
    std::istringstream lines(log.data());
    std::vector<std::string> calls;
    for (std::string name; std::getline(lines, name);) calls.push_back(name);
    return calls;
  }
  // The number of the n-th call of method (from 1) among calls; 0 when none.
  static int CallNumber(const std::vector<std::string>& calls, const std::string& method, int n) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == method && --n == 0) return static_cast<int>(i) + 1;
    ADD_FAILURE() << "too few calls of " << method;
    return 0;
  }
};

TEST_F(TemplatePrinting, ASaleByTemplatePrintsTheSlipAndNothingFiscal) {
  const int documentBefore = FprnEmuGetDocNumber(kDevice);
  const RunResult r = PrintSlip();
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectInOrder(r.out, {"tape |          QEL DEMO SHOP", "tape | Milk", "tape |   2         x    45.90 =   86.80",
                        "tape |   СКИДКА    5.45%           5.00", "tape | Bread", "tape | TOTAL     119.30",
                        "tape | НАЛИЧНЫЕ                   50.00", "tape | КАРТА                      70.00",
                        "tape |   card **** 9012", "tape | СДАЧА:                      0.70",
                        "tape |   Thank you for your purchase!", "ok   sale 1"});
  EXPECT_EQ(FprnEmuGetMode(kDevice), kModeXReport);
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  EXPECT_EQ(FprnEmuGetDocNumber(kDevice), documentBefore) << "a slip is no fiscal document";
  EXPECT_NEAR(FprnEmuGetCashInDrawer(kDevice), 0.0, 1e-9);
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_FALSE(docs[0].fiscalized);
  EXPECT_EQ(docs[0].state, PrintState::Printed);

  // A return by the same template; a template the host does not have prints nothing.
  const RunResult more = Run([](Host& host) {
    ReceiptArguments ret;
    ret.goods = {"Tea", "1x89.90"};
    ret.templateId = 1;
    ReceiptArguments unknown = ret;
    unknown.templateId = 9;
    return Receipt(host, 3, ret) * 10 + Receipt(host, 1, unknown);
  });
  EXPECT_EQ(more.status, 1) << more.out;
  ExpectInOrder(more.out, {"tape | Tea", "ok   return 2", "FAIL sale 3", "0x000B0046",
                           "The document names template 9, which the host database does not hold."});
  EXPECT_EQ(Count(more.out, "QEL DEMO SHOP"), 1);
}

TEST_F(TemplatePrinting, ATextDocumentPrintsItsLinesAndIsMarkedFiscalised) {
  const RunResult r = Run([](Host& host) { return TextDocument(host, {"Order 17", "", "Table 4: two coffees"}); });
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectInOrder(r.out, {"tape | Order 17\n", "tape |  \n", "tape | Table 4: two coffees\n", "ok   text 1"});
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_TRUE(docs[0].fiscalized);
  EXPECT_GT(docs[0].fiscalizedAt, 0.0);
  EXPECT_EQ(docs[0].state, PrintState::Fiscalised);
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
}

TEST_F(TemplatePrinting, ALineThatFailsEndsTheSlipWithTheLinesBeforeItPrinted) {
  ASSERT_EQ(PrintSlip().status, 0);  // the printer as every later run finds it
  const int fifthLine = CallNumber(Calls([&] { return PrintSlip(); }), "PrintString", 5);
  FprnEmuClearCallLog();
  FprnEmuFaultAtCall(fifthLine, FPRNEMU_FAULT_FAIL, 0x72);
  const RunResult r = PrintSlip(false);
  EXPECT_EQ(r.status, 1);
  ExpectInOrder(r.out, {"tape |          QEL DEMO SHOP", "tape | ================================", "FAIL sale 3",
                        "ErrorCode 0x000B0003", "ocPrintString"});
  const std::string printed = r.out.substr(0, r.out.find("FAIL sale 3"));
  EXPECT_EQ(printed.find("tape | Milk"), std::string::npos) << "nothing after the failed line";
  EXPECT_EQ(printed.find("Thank you"), std::string::npos);
  EXPECT_EQ(FprnEmuGetMode(kDevice), kModeXReport) << "the printer stays in the X-report mode";
  EXPECT_EQ(StoredDocuments().back().state, PrintState::Failed);
}

TEST_F(TemplatePrinting, TheXReportModeRefusedIsAskedAboutAndDeclined) {
  ASSERT_EQ(PrintSlip().status, 0);
  // The mode the slip sets, the last before its first line (the activation sets modes too).
  const std::vector<std::string> calls = Calls([&] { return PrintSlip(); });
  int setMode = 0;
  for (int call = 1; call < CallNumber(calls, "PrintString", 1); ++call)
    if (calls[static_cast<size_t>(call) - 1] == "SetMode") setMode = call;
  ASSERT_GT(setMode, 0);
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry);
    FprnEmuClearCallLog();
    FprnEmuFaultAtCall(setMode, FPRNEMU_FAULT_FAIL, 0x50 + 1);
    const RunResult r = PrintSlip(retry);
    if (retry) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("QEL DEMO SHOP"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      ExpectInOrder(r.out, {"Failed to set X-reports mode. Retry?", "ErrorCode 0x000B0036"});
      EXPECT_EQ(r.out.find("QEL DEMO SHOP"), std::string::npos) << "nothing printed";
    }
  }
}

}  // namespace
}  // namespace qel::host
