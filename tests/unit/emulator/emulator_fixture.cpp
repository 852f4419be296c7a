/*
 * Drives the emulator the way a client does. The library is loaded once from the directory of the
 * test binary, its exports are found by name, and a class factory makes the driver object. Driver
 * then wraps that object: its helpers write input properties first, run one method through Call,
 * and return the result code, which Call checks against the ResultCode property. EmulatorTest
 * brackets each test with a state directory of its own, a reset and the clearing of faults,
 * because the emulator's model is shared by all driver objects in the process.
 */
#include "emulator_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "qel/platform/system.h"
#include "qel/platform/text.h"

namespace qel::emulator::test {

std::string W(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

namespace {

// The function's own address identifies the module it was linked into, so the emulator is looked
// for beside the test binary whatever the working directory. The static makes this one attempt per
// process, and a failed load stays null for all later callers.
void* Library() {
  static void* library = [] {
    const void* self = reinterpret_cast<const void*>(&Library);
    return platform::LoadLibraryFile(platform::ModuleDirectoryOf(self) + FPRNEMU_FILE);
  }();
  return library;
}

// T is the function pointer type of the export. A library that did not load gives null, just as a
// missing symbol does, so callers have one case to check.
template <typename T>
T Entry(const char* name) {
  void* library = Library();
  return library ? reinterpret_cast<T>(platform::LibrarySymbol(library, name)) : nullptr;
}

}  // namespace

HRESULT EmuGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  // Looked up on the first call and kept, a null result included. Without the export the function
  // records a test failure and returns E_FAIL, leaving *object untouched.
  static const auto entry = Entry<QEL_DLL_GET_CLASS_OBJECT>("DllGetClassObject");
  if (!entry) {
    ADD_FAILURE() << "no DllGetClassObject export";
    return E_FAIL;
  }
  return entry(clsid, iid, object);
}

HRESULT EmuCanUnloadNow() {
  static const auto entry = Entry<QEL_DLL_CAN_UNLOAD_NOW>("DllCanUnloadNow");
  if (!entry) {
    ADD_FAILURE() << "no DllCanUnloadNow export";
    return E_FAIL;
  }
  return entry();
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. Without a factory the failure is recorded and an empty pointer comes back.
platform::ComPtr<IFprnM45> NewDriver() {
  platform::ComPtr<IClassFactory> factory;
  EXPECT_EQ(EmuGetClassObject(CLSID_FprnM45, IID_IClassFactory, factory.PutVoid()), S_OK);
  platform::ComPtr<IFprnM45> driver;
  if (factory) {
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFprnM45, driver.PutVoid()), S_OK);
  }
  return driver;
}

LONG Driver::Result() const {
  // A value no test expects as a result code, so a getter that returns S_OK without writing shows
  // up in the caller's comparison.
  LONG rc = 12345;
  EXPECT_EQ(d_->get_ResultCode(&rc), S_OK);
  return rc;
}

std::string Driver::Description() const { return Text(&IFprnM45::get_ResultDescription); }

// Takes any string getter of the interface, so ResultDescription and Caption share one path. The
// text comes back in Windows-1251 and must be compared with W(...) when it holds Cyrillic letters.
std::string Driver::Text(HRESULT (QEL_CALL IFprnM45::*getter)(BSTR*)) const {
  platform::Bstr text;
  EXPECT_EQ((d_.Get()->*getter)(text.Put()), S_OK);
  return text.ToCp1251();
}

// The number goes in before the enabling, which acts on it. A property write has no LONG output of
// its own, so the outcome is read from ResultCode.
LONG Driver::Enable(int device) {
  d_->put_DeviceNumber(device);
  d_->put_DeviceEnabled(1);
  return Result();
}

// Every result code is obtained twice, from the output parameter and from ResultCode, and the two
// must agree. If a method left out unwritten it would stay 12345 and differ from the code. The
// HRESULT must be S_OK even when the printer refuses, since refusals travel in the result code.
LONG Driver::Call(HRESULT (QEL_CALL IFprnM45::*method)(LONG*)) {
  LONG out = 12345;
  EXPECT_EQ((d_.Get()->*method)(&out), S_OK);
  const LONG rc = Result();
  EXPECT_EQ(out, rc) << "a method gives its result code back";
  return rc;
}

LONG Driver::SetMode(int mode, const char* password) {
  platform::Bstr p{std::string(password)};
  d_->put_Password(p.Get());
  d_->put_Mode(mode);
  return Call(&IFprnM45::SetMode);
}

// All inputs are written anew for each sale, so nothing left on the driver object by an earlier
// call changes the registration.
LONG Driver::Sale(double price, const std::string& name, double quantity) {
  platform::Bstr n{name};
  d_->put_Price(price);
  d_->put_Quantity(quantity);
  d_->put_Department(1);
  d_->put_Slot374(1);
  d_->put_Slot377(0);
  d_->put_Name(n.Get());
  return Call(&IFprnM45::Registration);
}

LONG Driver::Pay(double sum, int type) {
  d_->put_Summ(sum);
  d_->put_Slot65(type);
  return Call(&IFprnM45::Payment);
}

LONG Driver::Discount(double sum, int destination, bool charge) {
  d_->put_Summ(sum);
  d_->put_Slot155(destination);
  d_->put_Slot178(0);
  return Call(charge ? &IFprnM45::SummCharge : &IFprnM45::SummDiscount);
}

LONG Driver::Cash(bool income, double sum) {
  d_->put_Slot178(0);
  d_->put_Summ(sum);
  return Call(income ? &IFprnM45::CashIncome : &IFprnM45::CashOutcome);
}

LONG Driver::SetCaption(int purpose, const std::string& text) {
  platform::Bstr t{text};
  d_->put_CaptionPurpose(purpose);
  d_->put_Caption(t.Get());
  return Call(&IFprnM45::SetCaption);
}

// The text is read after the call, whatever its code, so a caller interested in a refusal passes
// result and looks at that first.
std::string Driver::GetCaption(int purpose, LONG* result) {
  d_->put_CaptionPurpose(purpose);
  const LONG rc = Call(&IFprnM45::GetCaption);
  if (result) *result = rc;
  return Text(&IFprnM45::get_Caption);
}

LONG Driver::Register(int number, int slot289, int slot65) {
  d_->put_RegisterNumber(number);
  d_->put_Slot289(slot289);
  d_->put_Slot65(slot65);
  d_->put_Slot407(0);
  return Call(&IFprnM45::GetRegister);
}

LONG Driver::Status() { return Call(&IFprnM45::GetStatus); }

LONG Driver::Mode() const {
  // Outside the expected values, so a getter that writes nothing cannot pass for mode 0; the two
  // getters below do the same.
  LONG v = -99;
  EXPECT_EQ(d_->get_Mode(&v), S_OK);
  return v;
}

LONG Driver::CheckState() const {
  LONG v = -99;
  EXPECT_EQ(d_->get_CheckState(&v), S_OK);
  return v;
}

LONG Driver::Ecr() const {
  LONG v = -99;
  EXPECT_EQ(d_->get_ECRError(&v), S_OK);
  return v;
}

bool Driver::SessionOpened() const {
  // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten output fails the check below.
  VARIANT_BOOL v = 7;
  EXPECT_EQ(d_->get_SessionOpened(&v), S_OK);
  EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE);
  return v == VARIANT_TRUE;
}

void EmulatorTest::SetUp() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The test name makes the directory recognisable, the clock reading separates runs, and the
  // counter separates fixtures of one process that read the same clock value.
  std::filesystem::path dir = std::filesystem::path(platform::TempDirectory()) /
                              ("fprnemu-" + std::string(info->name()) + "-" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  stateDir_ = dir.string();
  ASSERT_EQ(FprnEmuSetStateDirectory(stateDir_.c_str()), 0);
  // Comes after the directory is set, so the reset applies to this test's own state.
  FprnEmuReset();
  FprnEmuSetTapeSink(nullptr, nullptr);
}

void EmulatorTest::TearDown() {
  FprnEmuSetTapeSink(nullptr, nullptr);
  FprnEmuClearFaults();
  // The emulator is turned away from the directory before the files go. The error_code overload
  // does not throw, so a file that cannot be removed leaves the test's verdict alone.
  FprnEmuSetStateDirectory(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(stateDir_, ec);
}

}  // namespace qel::emulator::test
