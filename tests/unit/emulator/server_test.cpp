// The in-process server: class factory, interfaces, unloading.
#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

using platform::ComPtr;

// Calls the server's entry points directly, with no printer set up. The tests go from the class
// factory to the object and its interfaces, then to the unload check, which counts live objects
// and factory locks. That count belongs to the whole process, so objects must be released before
// the unload test begins. This identifier stands for an interface the object does not have.
constexpr IID kSomeOtherIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Server, ClassFactoryRefusesOtherClassesAndAggregation) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(EmuGetClassObject(IID_IFprnM45, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);
  ASSERT_EQ(EmuGetClassObject(CLSID_FprnM45, IID_IClassFactory, factory.PutVoid()), S_OK);

  ComPtr<IUnknown> object;
  // The factory serves merely as a non-null outer object; the refusal comes before it matters what
  // it is.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory.Get());
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, object.PutVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(object);
  EXPECT_EQ(factory->CreateInstance(nullptr, kSomeOtherIid, object.PutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(object);
}

TEST(Server, ObjectAnswersItsInterfacesWithOneIdentity) {
  ComPtr<IFprnM45> driver = NewDriver();
  ASSERT_TRUE(driver);
  ComPtr<IUnknown> unknown;
  ComPtr<IDispatch> dispatch;
  ComPtr<IQelFprnExtension> extension;
  ASSERT_EQ(driver->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
  ASSERT_EQ(driver->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  ASSERT_EQ(driver->QueryInterface(IID_IQelFprnExtension, extension.PutVoid()), S_OK);
  // COM identity rule: asking for IUnknown through any interface of an object must give the same
  // pointer.
  ComPtr<IUnknown> back;
  ASSERT_EQ(extension->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
  EXPECT_EQ(back.Get(), unknown.Get()) << "the extension leads back to the same object";
  ComPtr<IFprnM45> again;
  ASSERT_EQ(extension->QueryInterface(IID_IFprnM45, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), driver.Get());
  // Starts non-null to show that a refused query clears the caller's pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(driver->QueryInterface(kSomeOtherIid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  UINT count = 9;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(Server, CanUnloadOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(EmuCanUnloadNow(), S_OK);
  {
    ComPtr<IFprnM45> driver = NewDriver();
    EXPECT_EQ(EmuCanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(EmuCanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(EmuGetClassObject(CLSID_FprnM45, IID_IClassFactory, factory.PutVoid()), S_OK);
  // The factory is still held when the last check answers S_OK, so the lock blocks unloading and a
  // mere factory pointer does not.
  factory->LockServer(1);
  EXPECT_EQ(EmuCanUnloadNow(), S_FALSE);
  factory->LockServer(0);
  EXPECT_EQ(EmuCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qel::emulator::test
