// The component's templates and the host's template commands share one
// store: a template the host added is the one the component lists and
// exports, byte for byte, and one the component added comes back from the
// host's export unchanged. The component talks to the reference host through
// the host's own callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "component/fiscal_component.h"
#include "host.h"
#include "qel/platform/system.h"
#include "scenario_support.h"

namespace qel::host {
namespace {

using namespace scenario;

class ModuleTemplates : public HostDataTest {
 protected:
  // The component's templates, run with the host's callbacks.
  RunResult WithComponent(const std::function<void(TemplateStore&)>& body) {
    return Run([&](Host& host) {
      CQELFP fp;
      const HostContext context = host.MakeContext();
      fp.HostService = context.HostService;
      fp.ObjectID = 1;
      body(fp.Templates());
      return 0;
    });
  }
};

TEST_F(ModuleTemplates, AddedByTheHostExportedByTheComponentAndBack) {
  const std::string en = Shipped("shop_slip_en.tpl"), ru = Shipped("shop_slip_ru.tpl");
  ASSERT_EQ(Run([&](Host& host) { return TemplateAdd(host, en); }).status, 0);

  std::vector<TemplateListEntry> listed;
  const std::string exported = Out("component_export.tpl");
  WithComponent([&](TemplateStore& store) {
    ASSERT_TRUE(store.Refresh());
    listed = store.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(store.ExportToFile(listed[0].TemplateId, exported));
    EXPECT_TRUE(store.AddFromFile(ru));
    listed = store.List();
  });
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Name, "Shop slip");
  EXPECT_EQ(listed[0].TypeSet, 1);
  EXPECT_EQ(Bytes(exported), Bytes(en));

  const std::string back = Out("host_export.tpl");
  const RunResult r = Run([&](Host& host) { return TemplateExport(host, listed[1].TemplateId, back, "ru"); });
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Bytes(back), Bytes(ru));
  ExpectInOrder(Run(TemplateList).out, {"Shop slip", "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\xD0\xBD\xD1\x8B"});
}

}  // namespace
}  // namespace qel::host
