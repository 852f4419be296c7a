// What the printer's answers mean in the host's units.
#include "driver/printer_steps.h"

#include <gtest/gtest.h>

#include <utility>

namespace qel {
namespace {

TEST(MoneyScale, FromDecimalPointPosition) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 10000}, {0, 100}, {2, 1}, {3, 1}, {-1, 1}};
  for (auto [position, scale] : cases) EXPECT_EQ(MoneyScale(position), scale) << position;
}

}  // namespace
}  // namespace qel
