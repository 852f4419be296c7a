// The module's way in on Linux: com/{CLSID}.so beside the binaries, a link to
// the emulator; the object it makes works on the same printers as the control API.
#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

const void* Caller() { return reinterpret_cast<const void*>(&Caller); }

class CreateInstanceTest : public EmulatorTest {};

TEST_F(CreateInstanceTest, FindsTheEmulatorByClsidAndSharesItsPrinters) {
  platform::ComPtr<IUnknown> unknown;
  ASSERT_EQ(platform::CreateInstance(CLSID_FprnM45, nullptr, 23, IID_IUnknown, unknown.PutVoid(), Caller()), S_OK);
  platform::ComPtr<IFprnM45> raw;
  ASSERT_EQ(unknown->QueryInterface(IID_IFprnM45, raw.PutVoid()), S_OK);
  Driver driver(raw);
  ASSERT_EQ(driver.Enable(3), kOk);
  ASSERT_EQ(driver.SetMode(4, kAdminPassword), kOk);
  EXPECT_EQ(FprnEmuGetMode(3), 4);
}

}  // namespace
}  // namespace qel::emulator::test
