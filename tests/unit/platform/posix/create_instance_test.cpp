// Creation of in-process servers from com/{CLSID}.so beside the caller.
#include <gtest/gtest.h>

#include "qel/platform/com.h"
#include "qel/platform/system.h"
#include "test_com_ids.h"

namespace qel::platform {
namespace {

using test::ITestAdder;

// Any address inside the test program: the servers are in its com/ folder.
const void* Caller() { return reinterpret_cast<const void*>(&Caller); }

// The address passed as caller decides which folder is searched, so the server is found whatever
// the working directory is. The sum shows that the returned pointer really works as the asked
// interface.
TEST(CreateInstance, LoadsTheServerBesideTheCaller) {
  ComPtr<ITestAdder> adder;
  ASSERT_EQ(CreateInstance(test::kClsidAdder, nullptr, CLSCTX_INPROC_SERVER, test::kIidAdder, adder.PutVoid(),
                           Caller()),
            S_OK);
  ASSERT_TRUE(adder);
  LONG sum = 0;
  EXPECT_EQ(adder->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  // A second object comes from the server already loaded.
  ComPtr<IUnknown> second;
  EXPECT_EQ(CreateInstance(test::kClsidAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, second.PutVoid(),
                           Caller()),
            S_OK);
  EXPECT_TRUE(second);
}

// Separates the ways creation can fail: no server file found gives REGDB_E_CLASSNOTREG, a library
// that cannot supply the class gives CLASS_E_CLASSNOTAVAILABLE, and a created class without the
// asked interface gives E_NOINTERFACE.
TEST(CreateInstance, Failures) {
  struct Case {
    const char* what;
    CLSID clsid;
    IID iid;
    const void* caller;
    HRESULT expected;
  };
  // An address in a library of the com/ folder itself, which has no com/ below it.
  void* library = LoadLibraryFile(ModuleDirectoryOf(Caller()) + "com/" + GuidToText(test::kClsidNoEntry) + ".so");
  ASSERT_NE(library, nullptr);
  // Used only as an address inside that library. With it as caller the search starts in com/
  // itself, where the adder's file is not found although it exists one level up.
  const void* elsewhere = LibrarySymbol(library, "QelTestNotAServer");
  ASSERT_NE(elsewhere, nullptr);
  const Case cases[] = {
      {"no server file", test::kClsidMissing, test::kIidAdder, Caller(), REGDB_E_CLASSNOTREG},
      {"server elsewhere", test::kClsidAdder, test::kIidAdder, elsewhere, REGDB_E_CLASSNOTREG},
      {"server without the class", test::kClsidUnserved, test::kIidAdder, Caller(), CLASS_E_CLASSNOTAVAILABLE},
      {"library without DllGetClassObject", test::kClsidNoEntry, test::kIidAdder, Caller(),
       CLASS_E_CLASSNOTAVAILABLE},
      {"interface not offered", test::kClsidAdder, IID_IDispatch, Caller(), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as a non-null dummy, so the null check below proves that a failed call clears the out
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object, c.caller), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(CreateInstance(test::kClsidAdder, nullptr, CLSCTX_INPROC_SERVER, test::kIidAdder, nullptr, Caller()),
            E_POINTER);
  // Freed only here, because the "server elsewhere" case needs the address in this library to stay
  // mapped.
  FreeLibraryFile(library);
}

// Any live object can serve as the outer one. The adder does not support aggregation, so
// CLASS_E_NOAGGREGATION shows that the outer pointer reached the server and was not dropped on the
// way.
TEST(CreateInstance, PassesTheOuterObjectToTheServer) {
  ComPtr<IUnknown> outer;
  ASSERT_EQ(CreateInstance(test::kClsidAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer.PutVoid(),
                           Caller()),
            S_OK);
  void* object = nullptr;
  EXPECT_EQ(CreateInstance(test::kClsidAdder, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &object, Caller()),
            CLASS_E_NOAGGREGATION);
}

// Checks the file layout that the creation tests rest on. The directory must end in a separator,
// since "com/" is appended directly.
TEST(ModuleDirectoryOf, HoldsTheTestServers) {
  const std::string dir = ModuleDirectoryOf(Caller());
  void* library = LoadLibraryFile(dir + "com/" + GuidToText(test::kClsidAdder) + ".so");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(LibrarySymbol(library, "DllGetClassObject"), nullptr);
  // A missing symbol gives null, which lets a caller detect a library without the entry point.
  EXPECT_EQ(LibrarySymbol(library, "NoSuchSymbol"), nullptr);
  FreeLibraryFile(library);
}

}  // namespace
}  // namespace qel::platform
