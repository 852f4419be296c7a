// COM on the threads that call the driver: the host thread starts a
// single-threaded apartment, as the driver's objects need, and gives it back.
#include <gtest/gtest.h>
#include <objbase.h>

#include <thread>

#include "qel/platform/com.h"

namespace qel::platform {
namespace {

TEST(ComThread, StartsASingleThreadedApartmentAndEndsIt) {
  std::thread([] {
    ASSERT_TRUE(ComInitializeThread());
    // Asked for another apartment, COM refuses: this thread's is single-threaded.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    ComUninitializeThread();
    // Given back: the thread may enter another kind of apartment now.
    const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(again, S_OK);
    if (SUCCEEDED(again)) CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace qel::platform
