// The fiscal component's wiring: the request modes reach activation,
// suspension and deactivation with the component's active mark, the operation
// table runs its handlers with the component's context, and what the
// component keeps for them lives as long as it does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "driver/device_registry.h"

namespace qel::test {
namespace {

using Seq = std::vector<int32_t>;

// Places in the operation table, in the host's order.
constexpr size_t kTaxProgramming = 2, kXReport = 8;

// Preparing an open printer: status, status, attributes, programming mode,
// five header captions, programming mode, three footer captions.
const Seq kPrepare = {ocGetShortECRStatus, ocGetShortECRStatus, ocGetAttr,    ocSetMode,    ocSetCaption,
                      ocSetCaption,        ocSetCaption,        ocSetCaption, ocSetCaption, ocSetMode,
                      ocSetCaption,        ocSetCaption,        ocSetCaption};

Seq After(const Seq& all, size_t before) { return Seq(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()); }
Seq Then(Seq head, const Seq& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A suspended component stays active: resuming runs nothing, and activating
// it again prepares the printer without opening it. A deactivation, with
// nothing left to close, lets the next activation open it again.
TEST_F(FiscalComponentTest, SuspensionClosesThePrinterUntilADeactivation) {
  EXPECT_EQ(Run(kInitActivate).Error.Result, 1);
  EXPECT_EQ(Commands(), Then({ocCreateDriver, ocActivate}, kPrepare));
  EXPECT_TRUE(fp->Active);
  const size_t logs = host.LogLines().size();

  size_t before = Commands().size();
  EXPECT_EQ(Run(kInitSuspend).Error.Result, 1);
  EXPECT_EQ(Run(kInitResume).Error.Result, 1);
  EXPECT_EQ(After(Commands(), before), (Seq{ocDeactivate}));
  EXPECT_FALSE(fp->Device.DeviceOpen);
  EXPECT_TRUE(fp->Active);
  EXPECT_EQ(host.LogLines().size(), logs);  // suspension writes no log lines

  before = Commands().size();
  EXPECT_EQ(Run(kInitActivate).Error.Result, 1);
  EXPECT_EQ(After(Commands(), before), kPrepare);
  EXPECT_FALSE(fp->Device.DeviceOpen);

  before = Commands().size();
  EXPECT_EQ(Run(kInitDeactivate).Error.Result, 1);
  EXPECT_FALSE(fp->Active);
  EXPECT_EQ(Run(kInitActivate).Error.Result, 1);
  EXPECT_EQ(After(Commands(), before), Then({ocActivate}, kPrepare));
  EXPECT_TRUE(fp->Device.DeviceOpen);
}

// An operation that waited for the printer while the component was being
// deactivated, suspended or destroyed finds it so once it has the printer,
// and does nothing.
TEST_F(FiscalComponentTest, AnOperationThatWaitedThroughAClosingDoesNothing) {
  ASSERT_EQ(Run(kInitActivate).Error.Result, 1);
  const size_t before = Commands().size();
  const BoundHandler xReport = Operation(kXReport);
  struct Marks {
    bool initialised, active, suspended;
  };
  for (const Marks marks : {Marks{true, false, false}, Marks{true, true, true}, Marks{false, true, false}}) {
    fp->Initialised = marks.initialised;
    fp->Active = marks.active;
    fp->Suspended = marks.suspended;
    PerformRequest request = NewPerformRequest();
    int32_t record = 0;
    EXPECT_NO_THROW(xReport(&request, &record, sizeof record));
    EXPECT_EQ(request.Error.Result, 0);
    EXPECT_EQ(request.Error.ErrorCode, 0u);
  }
  EXPECT_EQ(Commands().size(), before);
  fp->Initialised = true;
  fp->Active = true;
  fp->Suspended = false;
}

// The component keeps the host's tax list of its first tax programming, and
// its settings see the same list.
TEST_F(FiscalComponentTest, TaxProgrammingReadsTheHostsTaxesOnce) {
  data.taxes = {{10, "VAT", 1800}};
  ASSERT_EQ(Run(kInitActivate).Error.Result, 1);
  fp->Settings().TaxIDs = {10, 0, 0, 0};
  const BoundHandler program = Operation(kTaxProgramming);
  for (int run = 0; run < 2; ++run) {
    PerformRequest request = NewPerformRequest();
    uint8_t record[16] = {};
    program(&request, record, sizeof record);
    EXPECT_EQ(request.Error.Result, 1) << request.Error.Text;
  }
  EXPECT_EQ(data.enumTaxesCalls, 1);
  ASSERT_NE(fp->TaxList, nullptr);
  EXPECT_EQ(fp->Settings().Taxes, fp->TaxList.get());
  EXPECT_EQ(data.languages.front(), kWorkstationLanguage);
}

// A component the module destroys at unload with its printer still open
// (no deactivation runs then) lets the printer go.
TEST_F(FiscalComponentTest, AComponentDestroyedWithItsPrinterOpenLetsItGo) {
  const int other = 0;  // a second owner, as another component would be
  int32_t holder = 0;
  ASSERT_EQ(Run(kInitActivate).Error.Result, 1);
  const int32_t device = fp->Settings().AtolDeviceNumber;
  EXPECT_FALSE(DeviceRegistry::Hold(&other, 99, device, &holder));
  EXPECT_EQ(holder, kObjectId);

  host.Drain();
  CQELFP* unloaded = fp.release();
  try {
    delete unloaded;  // refuses, still initialised, as at unload
  } catch (const __QEL_ERROR_INFO&) {
  }
  EXPECT_TRUE(DeviceRegistry::Hold(&other, 99, device, &holder));
  DeviceRegistry::Release(&other);
}

}  // namespace
}  // namespace qel::test
