// The generic property page: the registered name and the module's version
// in the general text, the no-tuning remark, OK and Apply unavailable.
#include "ui/generic_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/fake_host.h"
#include "fake_view.h"
#include "framework/errors.h"
#include "framework/host_libs.h"

namespace qel::test {
namespace {

struct RegisteredComponent {
  bool returns = true;
  int32_t result = 1;
  int32_t askedKey = 0;
  static inline RegisteredComponent* current = nullptr;
  HostLibraries table = NoHostLibraries();

  RegisteredComponent() {
    current = this;
    table.GetRegisteredComponentInfo = &Info;
    table.GetFileInfo = &File;
    table.QELStrIns = &Insert;
    SetHostLibraries(&table);
  }
  ~RegisteredComponent() {
    SetHostLibraries(nullptr);
    current = nullptr;
  }
  static bool QEL_CALL Info(__QEL_ERROR_INFO* status, int32_t, int32_t key, __QEL_COMPONENT_INFO* record, uint16_t) {
    current->askedKey = key;
    status->Result = current->result;
    std::strcpy(record->Info.Name, "FP FELIX RK");
    return current->returns;
  }
  static bool QEL_CALL File(const char*, __QEL_FILE_VERSION* version, uint16_t) {
    *version = {};
    version->Major = 2, version->Minor = 1, version->Release = 0, version->Build = 7;
    std::strcpy(version->CompanyName, "Maker");
    return true;
  }
  // %1..%n from '|'-separated parameters.
  static bool QEL_CALL Insert(char* buffer, const char* parameters, uint32_t size) {
    std::vector<std::string> values(1);
    for (const char* p = parameters; *p; ++p) {
      if (*p == '|')
        values.emplace_back();
      else
        values.back().push_back(*p);
    }
    std::string out;
    for (const char* p = buffer; *p; ++p) {
      if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
        const size_t n = static_cast<size_t>(p[1] - '1');
        if (n < values.size()) out += values[n];
        ++p;
      } else {
        out += *p;
      }
    }
    std::strncpy(buffer, out.c_str(), size - 1);
    return true;
  }
};

InitRequest Request() {
  InitRequest request{};
  request.Size = sizeof request;
  request.ObjectID = kObjectId;
  return request;
}

TEST(GenericPage, ShowsNameAndVersionAndNeedsNoTuning) {
  FakeHost host;
  TestComponent component;
  RegisteredComponent registered;
  FakeView view;
  bool shown = false;
  view.script = [&](FakeView& v) {
    shown = true;
    EXPECT_FALSE(v.ok.Enabled());
    EXPECT_FALSE(v.apply.Enabled());
    EXPECT_TRUE(v.cancelFocused);
    EXPECT_EQ(v.troubles.Markup(), "/GThis Component doesn't need a tuning");
    return ui::kResultCancel;
  };
  InitRequest request = Request();
  ui::ShowGenericPropertyPage(component, request, view);
  EXPECT_TRUE(shown);
  EXPECT_EQ(view.generalInfo.Markup(), "/L/BFP FELIX RK/b/N/nVersion /B2.1.0.7/b/nMaker");
  EXPECT_EQ(view.ok.Text(), "Ok");
  EXPECT_EQ(view.general.Caption(), "General");
  EXPECT_EQ(view.title.Text(), "Component properties");
  EXPECT_EQ(request.Error.Result, 1);
}

TEST(GenericPage, ARegistrationTheHostCannotGiveFailsThePage) {
  struct Case {
    bool returns;
    int32_t result;
    int32_t errorClass;
  } cases[] = {{false, 1, kClassBoundary}, {true, 0, kClassModule}};
  for (const Case& c : cases) {
    FakeHost host;
    TestComponent component;
    RegisteredComponent registered;
    registered.returns = c.returns;
    registered.result = c.result;
    FakeView view;
    bool shown = false;
    view.script = [&](FakeView&) {
      shown = true;
      return ui::kResultCancel;
    };
    InitRequest request = Request();
    uint32_t thrown = 0;
    try {
      ui::ShowGenericPropertyPage(component, request, view);
    } catch (const ErrorCode& e) {
      thrown = e.code;
    }
    EXPECT_EQ(thrown, err::kFailed);
    EXPECT_FALSE(shown);
    EXPECT_EQ(request.Error.Result, -2);
    EXPECT_EQ(request.Error.ErrorCode, err::kFailed);
    EXPECT_EQ(request.Error.ErrorClass, c.errorClass);
  }
}

}  // namespace
}  // namespace qel::test
