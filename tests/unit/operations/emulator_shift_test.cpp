// The component against the printer emulator: what activation, the shift
// operations and tax programming leave in the printer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "fprnemu/control.h"
#include "operation_fixture.h"
#include "operations/shift.h"
#include "operations/tax_programming.h"
#include "qel/operation_records.h"
#include "qel/platform/system.h"

namespace qel::test {
namespace {

// Runs the operation handlers against the printer emulator and then asks the emulator itself what
// it holds. The fixture swaps the base class's scripted driver for an object created from the
// emulator library, and gives every test its own state directory and a reset emulator. The tests
// activate first, run operations through Run, drain the host and then compare the emulator's
// captions, tables, shift number and mode with what the handler reported in the request and the
// session record.
constexpr int kDevice = 1;

// The emulator's class object, looked up by name as COM does.
HRESULT EmulatorDriver(IUnknown** unknown) {
  // The function-local static loads the library once per process, and a failed load is kept as
  // well, so later calls end in E_FAIL without another try. The path starts from the module
  // holding this function, so the working directory does not matter.
  static void* library = [] {
    const void* self = reinterpret_cast<const void*>(&EmulatorDriver);
    return platform::LoadLibraryFile(platform::ModuleDirectoryOf(self) + FPRNEMU_FILE);
  }();
  if (!library) return E_FAIL;
  const auto entry = reinterpret_cast<QEL_DLL_GET_CLASS_OBJECT>(platform::LibrarySymbol(library, "DllGetClassObject"));
  if (!entry) return E_FAIL;
  platform::ComPtr<IClassFactory> factory;
  const HRESULT status = entry(CLSID_FprnM45, IID_IClassFactory, factory.PutVoid());
  if (FAILED(status)) return status;
  return factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(unknown));
}

class EmulatorShiftTest : public OperationTest {
 protected:
  void SetUp() override {
    // The counter outlives the single test, so two tests that start within one clock tick still
    // get different directories.
    static std::atomic<int> counter{0};
    stateDir_ = (std::filesystem::path(platform::TempDirectory()) /
                 ("optests-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                  std::to_string(counter++)))
                    .string();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a state
    // directory that was refused.
    ASSERT_EQ(FprnEmuSetStateDirectory(stateDir_.c_str()), 0);
    FprnEmuReset();
    // The base constructor has already installed the factory of the scripted driver; SetUp runs
    // after it, so this assignment wins.
    commands.CreateDriverObject = &EmulatorDriver;
    // The passwords of the emulator's shipped settings.
    settings.Password = "1";
    settings.SAPassword = "30";
    settings.AtolDeviceNumber = kDevice;
  }
  void TearDown() override {
    // The host is drained before the driver object is released, so that work still queued there
    // does not meet a released object.
    host.Drain();
    FprnEmuClearFaults();
    commands.DriverObject.Reset();  // the emulator's printer object goes before its state directory
    FprnEmuSetStateDirectory(nullptr);
    // With an error code passed in, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(stateDir_, ec);
  }
  static std::string Caption(int purpose) {
    char text[256] = {};
    FprnEmuGetCaption(kDevice, purpose, text, sizeof text);
    return text;
  }
  static int TableNumber(int table, int row, int field) {
    // The number stays -1 if the emulator writes none, so a failed read cannot pass for the rate 0
    // that the tax test expects.
    int number = -1;
    char text[256] = {};
    FprnEmuGetTableField(kDevice, table, row, field, &number, text, sizeof text);
    return number;
  }
  static std::string TableText(int table, int row, int field) {
    int number = -1;
    char text[256] = {};
    FprnEmuGetTableField(kDevice, table, row, field, &number, text, sizeof text);
    return text;
  }
  void ActivateOrFail() {
    InitRequest request = NewInitRequest();
    const Outcome outcome = Activate(request);
    ASSERT_EQ(outcome.thrown, 0u) << request.Error.Text;
    host.Drain();
  }

  PerformRequest request = NewPerformRequest();
  std::string stateDir_;
};

TEST_F(EmulatorShiftTest, ActivationWritesHeaderAndFooterCaptions) {
  // The first header line is looked up at caption 72 and the second at 73; a line of one blank
  // must arrive there as an empty caption.
  settings.HeaderLines = {{"Shop", false}, {" ", false}};
  settings.FooterLines = {{"Thanks", false}};
  ActivateOrFail();
  EXPECT_EQ(Caption(72), "Shop");
  EXPECT_EQ(Caption(73), "");
  EXPECT_EQ(Caption(69), "Thanks");
  EXPECT_TRUE(device.DeviceOpen);
  EXPECT_FALSE(device.SerialNumber.empty());
}

TEST_F(EmulatorShiftTest, OpenedShiftIsReportedByItsNumberAndClosedByTheZReport) {
  ActivateOrFail();
  QEL_FISCAL_SESSION session;
  std::memset(&session, 0, sizeof session);
  data.posId = 23;

  ASSERT_EQ(Run([&] { OpenShift(context, &request, &session, sizeof session); }).thrown, 0u);
  // A call that returns without throwing may still have failed, because the handler puts its
  // outcome into request.Error; hence the separate check of Result.
  ASSERT_EQ(request.Error.Result, 1) << request.Error.Text;
  host.Drain();

  EXPECT_EQ(FprnEmuIsSessionOpen(kDevice), 1);
  // The number given to the host must be the printer's own shift number, not one counted by the
  // component.
  EXPECT_EQ(session.FiscalSessionID, FprnEmuGetSessionNumber(kDevice));
  EXPECT_EQ(TableNumber(1, 1, 1), 23);
  EXPECT_EQ(FprnEmuGetMode(kDevice), 1);

  PerformRequest close = NewPerformRequest();
  ASSERT_EQ(Run([&] { CloseShift(context, &close, &session, sizeof session); }).thrown, 0u);
  host.Drain();
  EXPECT_EQ(close.Error.Result, 1) << close.Error.Text;
  EXPECT_EQ(close.Error.ErrorCode, 0u);
  EXPECT_EQ(FprnEmuIsSessionOpen(kDevice), 0);

  // Nothing left to close.
  PerformRequest again = NewPerformRequest();
  ASSERT_EQ(Run([&] { CloseShift(context, &again, &session, sizeof session); }).thrown, 0u);
  EXPECT_EQ(again.Error.ErrorCode, fiscal_err::kNoShift.code);
}

// The shift opening's own answer decides, not the mode set after it: a refused
// opening fails and opens nothing, one whose answer was lost is asked about
// and reported with the number of the shift the printer opened.
TEST_F(EmulatorShiftTest, AnOpeningIsReportedAsThePrinterDidIt) {
  const struct {
    const char* name;
    bool answerLost;
  } cases[] = {{"refused", false}, {"answer lost", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset gives the second case a fresh printer, which then has to be activated again before
    // a shift can be opened.
    FprnEmuReset();
    ActivateOrFail();
    const int lastShift = FprnEmuGetSessionNumber(kDevice);
    const int lastDocument = FprnEmuGetDocNumber(kDevice);
    // The fault is set after activation and after the counters are read, so it meets the opening
    // under test and the numbers above are those of an undisturbed printer.
    if (c.answerLost)
      FprnEmuLoseAnswer("OpenSession", 1, -1);
    else
      FprnEmuFailNext("OpenSession", 1, -3801);
    QEL_FISCAL_SESSION session;
    std::memset(&session, 0, sizeof session);
    PerformRequest open = NewPerformRequest();
    ASSERT_EQ(Run([&] { OpenShift(context, &open, &session, sizeof session); }).thrown, 0u);
    host.Drain();
    if (c.answerLost) {
      EXPECT_EQ(open.Error.Result, 1) << open.Error.Text;
      EXPECT_EQ(FprnEmuIsSessionOpen(kDevice), 1);
      EXPECT_EQ(session.FiscalSessionID, FprnEmuGetSessionNumber(kDevice));
      EXPECT_EQ(session.IsOpen, 1);
      EXPECT_EQ(FprnEmuGetMode(kDevice), 1);
    } else {
      EXPECT_EQ(open.Error.Result, -2);
      EXPECT_EQ(open.Error.ErrorCode, fiscal_err::kCommandFailed.code);
      EXPECT_NE(std::string(open.Error.Text).find("ocOpenSession ResultCode: -3801"), std::string::npos)
          << open.Error.Text;
      EXPECT_EQ(FprnEmuIsSessionOpen(kDevice), 0) << "no opening receipt opened a shift behind it";
      EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), lastShift);
      EXPECT_EQ(FprnEmuGetDocNumber(kDevice), lastDocument);
      // The record was zeroed before the call, so zeros here show that the host was told of no
      // shift.
      EXPECT_EQ(session.FiscalSessionID, 0);
      EXPECT_EQ(session.IsOpen, 0);
    }
    FprnEmuClearFaults();
  }
}

TEST_F(EmulatorShiftTest, TaxProgrammingBringsTableSixInLine) {
  ActivateOrFail();
  // The rate 999.9 is cut, not rounded: row 2 must hold 999.
  data.taxes = {{10, "VAT", 1800}, {11, "Reduced", 999.9}};
  // The position in the list picks the row of table 6: tax 10 goes to row 1 and tax 11 to row 2,
  // while the zeros leave rows 3 and 4 with rate 0.
  settings.TaxIDs = {10, 11, 0, 0};
  uint8_t record[16] = {};

  ASSERT_EQ(Run([&] { ProgramTaxes(context, &request, record, sizeof record); }).thrown, 0u) << request.Error.Text;
  host.Drain();

  EXPECT_EQ(request.Error.Result, 1);
  EXPECT_EQ(TableNumber(6, 1, 1), 1800);
  EXPECT_EQ(TableText(6, 1, 2), "VAT");
  EXPECT_EQ(TableNumber(6, 2, 1), 999);
  EXPECT_EQ(TableText(6, 2, 2), "Reduced");
  EXPECT_EQ(TableNumber(6, 3, 1), 0);
  EXPECT_EQ(TableNumber(6, 4, 1), 0);
}

}  // namespace
}  // namespace qel::test
