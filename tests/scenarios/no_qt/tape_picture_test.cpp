// qelhost tape --png in a build without Qt: a clear refusal, no file.
#include <filesystem>
#include <string>

#include "../scenario_support.h"
#include "commands.h"

namespace qel::host::scenario {
namespace {

class TapePicture : public HostDataTest {};

TEST_F(TapePicture, IsRefusedWithTheReason) {
  OpenFirstShift();
  const std::filesystem::path png = data_ / "tape.png";
  const RunResult r = Run([&](Host& host) { return Tape(host, 1, png.string()); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("built without Qt"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace qel::host::scenario
