#pragma once
// The fiscal component as the host drives it, in memory: created and driven
// through its request modes, its driver commands run on the host thread of
// driver/fake_host.h against a scripted driver, the host's data library is
// faked, and time is a test clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component/fiscal_component.h"
#include "driver/fake_host.h"
#include "qel/platform/time.h"
#include "settings/fake_host_data.h"

namespace qel::test {

class FiscalComponentTest : public ::testing::Test {
 protected:
  FiscalComponentTest() {
    platform::SetSystemClockForTesting(&clock);
    fp->Driver.CreateDriverObject = [this](IUnknown** unknown) {
      driver.AddRef();
      *unknown = static_cast<IFprnM45*>(&driver);
      return S_OK;
    };
    fp->Driver.TraceOutput = [](const std::string&) {};
    driver.SetExtension(true);
    HostContext context{};
    context.ComponentGUID = kComponentGuid;
    context.KindGUID = kKindGuid;
    context.HostService = &FakeHost::Service;
    context.HostPerform = &FakeHost::HostPerform;
    context.ThirdCallback = reinterpret_cast<void*>(&FakeHost::HostPerform);
    context.HostWindow = kHostWindow;
    context.HostValue1 = 1;
    InitRequest create = Request(kInitCreate);
    fp->HandleRequest(&create, &context, sizeof context);
    EXPECT_EQ(create.Error.Result, 1) << create.Error.Text;
  }
  ~FiscalComponentTest() override {
    if (fp) Run(kInitDestroy);
    host.Drain();
    try {
      fp.reset();
    } catch (...) {
      ADD_FAILURE() << "the component refused to go";
    }
    platform::SetSystemClockForTesting(nullptr);
  }

  static InitRequest Request(InitMode mode) {
    InitRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = kObjectId;
    request.Mode = mode;
    return request;
  }
  // A request mode as the host sends it, once the commands it ran are done.
  InitRequest Run(InitMode mode) {
    InitRequest request = Request(mode);
    EXPECT_TRUE(fp->HandleRequest(&request, nullptr, 0));
    host.Drain();
    return request;
  }
  // The phase-2 handler of the operation registered at this place.
  BoundHandler Operation(size_t place) { return fp->Operations.Items().at(place)->Phase[2]; }
  static PerformRequest NewPerformRequest() {
    PerformRequest request{};
    request.Size = sizeof request;
    request.ObjectID = kObjectId;
    ResetBlock(request.Error, kObjectId, 0);  // as the framework presets it
    return request;
  }

  std::vector<int32_t> Commands() { return host.Performed(); }

  platform::TestClock clock;
  FakeHost host;
  QuestionScript questions;  // status-test boxes answer No
  HostData data;
  ScriptedDriver driver;
  std::unique_ptr<CQELFP> fp = std::make_unique<CQELFP>();
};

}  // namespace qel::test
