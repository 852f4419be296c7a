// The property page through the module and its Qt view, found by object
// name, offscreen: what OK stores and what Cancel leaves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands.h"
#include "page_automation.h"
#include "qel/platform/text.h"
#include "../scenario_support.h"

namespace qel::host {
namespace {

using namespace scenario;

class PropertiesPage : public HostDataTest {
 protected:
  void SetUp() override {
    HostDataTest::SetUp();
    ASSERT_EQ(Run(Shop).status, 0);
  }
  std::optional<std::string> Stored() {
    std::optional<std::string> text;
    Run([&](Host& host) {
      text = host.store().LoadConfig(kComponentObjectId);
      return 0;
    });
    return text;
  }
  RunResult Page(const PageScript& script) {
    return Run([&](Host& host) { return Properties(host, script); });
  }
};

TEST_F(PropertiesPage, OkStoresAnEditedHeaderLineAndATenderMapping) {
  PageScript script;
  script.sets = {"eHeaderLine1=Corner shop", "lbQELTenders=Visa", "tvQELToOrvex=" + platform::Cp1251ToUtf8("\xCD\xC0\xCB\xC8\xD7\xCD\xDB\xCC\xC8"),
                 "btnToOrvex=click"};
  script.press = "ok";
  const RunResult r = Page(script);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::optional<std::string> stored = Stored();
  ASSERT_TRUE(stored) << r.out;
  EXPECT_NE(stored->find("LINE0=Corner shop"), std::string::npos) << *stored;
  // Visa is the demonstration shop's tender 2, now paid through the printer's cash.
  const size_t mean0 = stored->find("[PAYMENTMEAN0]");
  const size_t mean1 = stored->find("[PAYMENTMEAN1]");
  ASSERT_NE(mean0, std::string::npos);
  const std::string section = stored->substr(mean0, mean1 - mean0);
  EXPECT_NE(section.find("QELTENDERSCOUNT=1"), std::string::npos) << section;
  EXPECT_NE(section.find("TENDERID0=2"), std::string::npos) << section;
  // The passwords stay sealed.
  EXPECT_EQ(stored->find("PASSWORD=30"), std::string::npos);
}

TEST_F(PropertiesPage, CancelStoresNothing) {
  const std::optional<std::string> before = Stored();
  PageScript script;
  script.sets = {"eHeaderLine1=Never stored", "ePassword=12"};
  script.press = "cancel";
  const RunResult r = Page(script);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Stored(), before);
}

TEST_F(PropertiesPage, ScreenshotsPictureEveryVisibleTabAndCancel) {
  const std::optional<std::string> before = Stored();
  PageScript script;
  script.screenshotDir = (data_ / "pictures").string();
  const RunResult r = Page(script);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* tab : {"GeneralTabSheet", "OPOSDriverTabSheet", "OrvexTabSheet", "CorrespondenceTabSheet",
                          "HeaderLinesTabSheet", "TemplatesTabSheet", "DateTimeTabSheet"})
    EXPECT_NE(r.out.find(std::string("-") + tab + ".png"), std::string::npos) << tab << "\n" << r.out;
  EXPECT_EQ(r.out.find("TaxesTabSheet"), std::string::npos);
  EXPECT_EQ(Stored(), before);
}

TEST_F(PropertiesPage, AControlThatIsNotThereFailsTheCommand) {
  PageScript script;
  script.sets = {"eNoSuchControl=1"};
  script.press = "ok";
  const RunResult r = Page(script);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("eNoSuchControl=1: no such control"), std::string::npos) << r.out;
}

TEST_F(PropertiesPage, TheTemplatesTabListsTheStoredTemplatesAfterARefresh) {
  std::string file;
  Run([&](Host& host) {
    file = host.ProgramDirectory() + "templates/shop_slip_en.tpl";
    return TemplateAdd(host, file);
  });
  PageScript script;
  // Only a refresh lists what the host holds.
  script.sets = {"lbTemplates=Shop slip"};
  script.press = "cancel";
  EXPECT_EQ(Page(script).status, 1);
  script.sets = {"btnTemplatesRefresh=click", "lbTemplates=Shop slip"};
  const RunResult r = Page(script);
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace qel::host
