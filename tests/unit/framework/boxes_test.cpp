// Boxes, texts, the operation log and the host calls that show their failures.
#include <cstring>

#include "fixture.h"
#include "qel/platform/time.h"

namespace qel::test {
namespace {

// "Не удалось открыть ФР." in Windows-1251, as the message file holds it.
const char* const kRussian = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xD4\xD0.";

// Runs a component against a fake host that records what it receives and gives the answers set by
// the test. A test sets an answer, calls one of the component's box, text, log or host functions,
// then checks both the returned value and the recorded structure. Failures arrive in the error
// block, which starts out zeroed for each test. Set-up sends a first request as object 12, and its
// traces are cleared before the test begins.
class BoxesTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    component.reset(new TestComponent());
    InitRequest request = Init(12, 1);
    HostContext context = Context();
    ASSERT_TRUE(component->HandleRequest(&request, &context, sizeof context));
    // Drops what the first request sent to the host, so tests can count and index from 0.
    host.requests.clear();
    host.recordSizes.clear();
  }
  // The closing request goes out while the host and libraries still exist; the component is
  // destroyed before the base class takes them down.
  void TearDown() override {
    InitRequest request = Init(12, 2);
    component->HandleRequest(&request, nullptr, 0);
    component.reset();
    FrameworkTest::TearDown();
  }
  std::unique_ptr<TestComponent> component;
  __QEL_ERROR_INFO block{};
};

TEST_F(BoxesTest, MessageBoxSendsItsRecord) {
  block.ErrorCode = 0xB0003;
  host.boxAnswer = 6;
  // The host's answer, 6, comes back unchanged. The number 5 and language 9 are checked in the
  // record below.
  EXPECT_EQ(component->MessageBox(&block, 5, kSourceOperation, 0, kBoxStyle, "/L/BError: x", 9), 6);
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  const QEL_MESSAGE_BOX& box = host.messageBoxes[0];
  EXPECT_EQ(host.requests, std::vector<int32_t>{kServiceMessageBox});
  EXPECT_EQ(host.recordSizes[0], sizeof(QEL_MESSAGE_BOX));
  EXPECT_EQ(box.Style, 1);
  EXPECT_EQ(box.Number, 5);
  EXPECT_EQ(box.Source, kSourceOperation);
  EXPECT_EQ(box.ErrorInfo, &block);
  EXPECT_EQ(box.Language, 9);
  EXPECT_STREQ(box.Text, "/L/BError: x");
  EXPECT_EQ(box.Text2.Text[0], 0);
}

TEST_F(BoxesTest, LongTextIsCutAt1024) {
  component->MessageBox(&block, 0, 1, 0, 1, std::string(2000, 'x'), 0);
  // Caption and text have separate limits: 300 letters are cut to 128 and 1500 to 1024.
  component->DialogBox(&block, std::string(300, 'c'), 0, std::string(1500, 'y'), 0, 0, kButtonsOk, 0, 0);
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(std::strlen(host.messageBoxes[0].Text), 1024u);
  EXPECT_EQ(std::strlen(host.dialogs[0].Text), 1024u);
  EXPECT_EQ(std::strlen(host.dialogs[0].Caption), 128u);
}

TEST_F(BoxesTest, ErrorCode32SuppressesTheErrorBox) {
  // This one code means that no box is to be shown: the answer is 2 and nothing reaches the host.
  // Another code shows the box and answers 1.
  block.ErrorCode = err::kHostQuiet;
  EXPECT_EQ(component->ErrorBox(&block, 3, 1, 0, 1, "", 0), 2);
  EXPECT_TRUE(host.messageBoxes.empty());
  block.ErrorCode = 0x1A;
  EXPECT_EQ(component->ErrorBox(&block, 3, 1, 0, 1, "", 0), 1);
  EXPECT_EQ(host.messageBoxes.size(), 1u);
}

TEST_F(BoxesTest, TextsComeFromTheMessageFileInTheWorkstationLanguage) {
  libs.messages[19] = kRussian;
  host.language = 0x419;
  // The argument 3 is passed on as the purpose of the language question, as the check on the first
  // purpose shows.
  component->MessageBoxById(&block, 0, kSourceOperation, 19, "Failed to open fiscal printer.", 3, kBoxStyle);
  // Text 40 is not in the message file, so the default given in the call is shown.
  component->MessageBoxById(&block, 0, kSourceOperation, 40, "Fiscal printer is out of paper.", 0, kBoxStyle);
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_STREQ(host.messageBoxes[0].Text, kRussian);
  EXPECT_EQ(host.messageBoxes[0].Language, 0x419);
  EXPECT_STREQ(host.messageBoxes[1].Text, "Fiscal printer is out of paper.");  // missing: the default
  EXPECT_EQ(libs.messageLookups[0], std::make_pair(19, static_cast<uint16_t>(0x419)));
  EXPECT_EQ(host.languagePurposes.front(), 3);

  // Without an answer to the language question the module language is used.
  host.answers[kServiceLanguage] = Answer{false, 1, 0, ""};
  libs.messageLookups.clear();
  EXPECT_EQ(component->LoadMessage(2, "Information"), "Information");
  EXPECT_EQ(libs.messageLookups[0].second, ModuleLanguageID());
}

TEST_F(BoxesTest, DialogAnswerComesBackAsTheHostGaveIt) {
  host.dialogAnswer = 3;
  EXPECT_EQ(component->DialogBoxById(&block, 1, "Confirmation", 40, "Out of paper. Retry?", 0, kButtonsYesNo, 0, 0),
            kAnswerYes);
  // An answer other than yes is passed on too, and the caller has to interpret it.
  host.dialogAnswer = 4;
  EXPECT_EQ(component->DialogBox(&block, "Error", 0, "text", 0, 0, kButtonsYesNo, 0, 0), 4);
  ASSERT_EQ(host.dialogs.size(), 2u);
  const QEL_DIALOG_BOX& d = host.dialogs[0];
  EXPECT_EQ(host.recordSizes.back(), sizeof(QEL_DIALOG_BOX));
  EXPECT_EQ(d.Buttons, kButtonsYesNo);
  EXPECT_STREQ(d.Caption, "Confirmation");
  EXPECT_STREQ(d.Text, "Out of paper. Retry?");
  EXPECT_EQ(d.TextLanguage, 0);
  EXPECT_EQ(d.CaptionLanguage, 0);
  EXPECT_EQ(d.Hundred, 100);
}

TEST_F(BoxesTest, BoxFailuresEndInTheBlockWithAnswer0) {
  // The host refuses the call itself. The dialog answers 0, and the block gets -2, code 1 and the
  // boundary class.
  host.answers[kServiceDialogBox] = Answer{false, 1, 0, "host text"};
  EXPECT_EQ(component->DialogBox(&block, "c", 0, "t", 0, 0, kButtonsYesNo, 0, 0), 0);
  EXPECT_EQ(block.Result, -2);
  EXPECT_EQ(block.ErrorCode, 1u);
  EXPECT_EQ(block.ErrorClass, kClassBoundary);

  block = __QEL_ERROR_INFO{};
  // Here the call succeeds but the answer is 0, which is no valid choice. It counts as a failure
  // found by the module, with a class and code of its own.
  host.answers[kServiceDialogBox] = Answer{true, 0, 0, ""};
  EXPECT_EQ(component->DialogBox(&block, "c", 0, "t", 0, 0, kButtonsYesNo, 0, 0), 0);
  EXPECT_EQ(block.ErrorCode, err::kHostNoCode);
  EXPECT_EQ(block.ErrorClass, kClassModule);

  block = __QEL_ERROR_INFO{};
  // Unlike a dialog, a failed message box leaves no trace in the block, so an error being reported
  // is not overwritten by the failure to show it.
  host.answers[kServiceMessageBox] = Answer{true, -1, 0x51, ""};
  EXPECT_EQ(component->MessageBox(&block, 0, 1, 0, 1, "x", 0), 0);
  EXPECT_EQ(block.ErrorCode, 0u);  // a message box keeps the caller's block as it was
}

TEST_F(BoxesTest, RunDialogRaisesTheCodeOnTheCancelAnswer) {
  QEL_DIALOG_BOX dialog{};
  uint32_t code = 0xB0021;
  host.dialogAnswer = 2;
  // The third argument names the answer that counts as cancel. With 4 given, an answer of 2 is
  // simply returned, while 4 is thrown as an ErrorCode carrying the caller's code.
  EXPECT_EQ(component->RunDialog(&block, dialog, 4, code), 2);
  host.dialogAnswer = 4;
  try {
    component->RunDialog(&block, dialog, 4, code);
    FAIL() << "cancel answer not raised";
  } catch (const ErrorCode& e) {
    EXPECT_EQ(e.code, 0xB0021u);
  }
}

TEST_F(BoxesTest, DialogWithParametersFillsThePlaceholders) {
  // The parameter's language is passed as 0 and is filled in from the module language, hence 25
  // below.
  SetModuleLanguageID(25);
  EXPECT_EQ(component->DialogBoxWithParameters(&block, "Error", 0, "Printer: %s.", 0, "01.02.2025", 0, 0, 0, 0,
                                               kButtonsOk),
            3);
  ASSERT_EQ(host.parameterDialogs.size(), 1u);
  EXPECT_EQ(host.recordSizes.back(), sizeof(QEL_DIALOG_BOX_PARAMS));
  // The text is sent with the placeholder already filled in, and the parameter is sent beside it
  // as well.
  EXPECT_STREQ(host.parameterDialogs[0].Dialog.Text, "Printer: 01.02.2025.");
  EXPECT_STREQ(host.parameterDialogs[0].ParamText, "01.02.2025");
  EXPECT_EQ(host.parameterDialogs[0].ParamLanguage, 25);
  EXPECT_EQ(host.parameterDialogs[0].Dialog.Buttons, kButtonsOk);
}

TEST_F(BoxesTest, LogLineCarriesObjectIdAndLocalTimeAndIsCut) {
  // A fixed time makes the log line exact. The clock is a local object, so it is taken out again
  // before the test ends.
  platform::TestClock clock(platform::EncodeOleDateTime({2025, 3, 7, 9, 5, 2, 0}));
  platform::SetSystemClockForTesting(&clock);
  component->WriteLog("Activate begin");
  component->WriteLog(std::string(300, 'z'));
  platform::SetSystemClockForTesting(nullptr);
  ASSERT_EQ(host.logLines.size(), 2u);
  EXPECT_EQ(host.logLines[0], "FPO OBJID: 12 2025-03-07 09:05:02 Activate begin");
  // The limit covers the whole line: 34 characters of prefix and time leave room for 165 of the
  // 300 letters.
  EXPECT_EQ(host.logLines[1].size(), 199u);
  EXPECT_EQ(host.recordSizes[0], sizeof(QEL_LOG_RECORD));
  EXPECT_EQ(host.logRecords[0].ComponentGUID, kComponentGuid);
  EXPECT_EQ(host.logRecords[0].Zero1, 0);
}

// A refused call: -2, code 1, class 4, and the host's text kept with its tag.
void ExpectRefusal(const __QEL_ERROR_INFO& block, const char* text, uint16_t tag) {
  EXPECT_EQ(block.Result, -2);
  EXPECT_EQ(block.ErrorCode, 1u);
  EXPECT_EQ(block.ErrorClass, kClassBoundary);
  EXPECT_STREQ(block.Text, text);
  EXPECT_EQ(block.TextTag, tag);
}

TEST_F(BoxesTest, HostCallFailuresAreShownNotRaised) {
  host.answers[kServiceLog] = Answer{false, 1, 0, "log full", 0x4C46};
  InitRequest log{};
  log.Mode = kServiceLog;
  // The refusal is returned as false and written to the request's own error block, and one box is
  // shown whose number is the refused service.
  EXPECT_FALSE(component->CallHostService(&log, nullptr, 0));
  ExpectRefusal(log.Error, "log full", 0x4C46);
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].Number, kServiceLog);
  EXPECT_EQ(host.messageBoxes[0].Source, kSourceServiceRequest);

  PerformRequest perform{};
  perform.OperationID = 321;
  // The request is sent with an operation number alone; the call fills in the size and the object
  // id 12 as source.
  EXPECT_TRUE(component->CallHostPerform(&perform, nullptr, 0));
  EXPECT_EQ(host.performed, std::vector<int32_t>{321});
  EXPECT_EQ(perform.Size, sizeof(PerformRequest));
  EXPECT_EQ(perform.SourceID, 12);

  // The same request is used again, so the refusal must be written over a block that has just been
  // through a successful call.
  host.performAnswer = Answer{false, 1, 0, "queue full", 0x5146};
  EXPECT_FALSE(component->CallHostPerform(&perform, nullptr, 0));
  ExpectRefusal(perform.Error, "queue full", 0x5146);
}

}  // namespace
}  // namespace qel::test
