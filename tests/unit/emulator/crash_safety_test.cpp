// A power cut while the emulator writes its files: wherever it lands, the
// restarted printer's state and its paper tape agree, each holding a call's
// effect whole or not at all.
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "emulator_fixture.h"

namespace qel::emulator::test {
namespace {

namespace fs = std::filesystem;

constexpr int kDevice = 1;

// What a restarted printer holds, in its state and on its tape files.
struct Restarted {
  int docNumber = 0;
  int receipt = 0;
  double cash = 0;
  int closedDocuments = 0;
  uintmax_t tape = 0;  // bytes of tape1.txt
  uintmax_t utf8 = 0;  // bytes of tape1.utf8.txt
  bool operator==(const Restarted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Restarted& r) {
  return out << "{doc " << r.docNumber << ", receipt " << r.receipt << ", cash " << r.cash << ", closed "
             << r.closedDocuments << ", tape " << r.tape << " / " << r.utf8 << " bytes}";
}

uintmax_t Size(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CrashSafetyTest : public EmulatorTest {
 protected:
  // The power comes back: the printer is loaded from its files again.
  Restarted Restart() {
    FprnEmuReload();
    Restarted r;
    r.docNumber = FprnEmuGetDocNumber(kDevice);  // loads the printer first
    r.receipt = FprnEmuGetCheckState(kDevice);
    r.cash = FprnEmuGetCashInDrawer(kDevice);
    r.closedDocuments = FprnEmuGetClosedDocuments(kDevice, 0, nullptr, 0);
    r.tape = Size(fs::path(stateDir_) / "tape1.txt");
    r.utf8 = Size(fs::path(stateDir_) / "tape1.utf8.txt");
    return r;
  }
  fs::path StateFile() const { return fs::path(stateDir_) / "device1.json"; }
};

using Call = std::function<LONG(Driver&)>;

// A day's calls that print: a cash record opening the shift, a sale with a
// discount, a receipt cancelled, a cash record out.
const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      [](Driver& d) { return d.SetMode(1, kOperatorPassword); },
      [](Driver& d) { return d.Cash(true, 100.0); },
      [](Driver& d) { return d.Sale(12.50, W("Хлеб")); },
      [](Driver& d) { return d.Sale(30.0, W("Молоко"), 2.0); },
      [](Driver& d) { return d.Discount(5.0, 0); },
      [](Driver& d) { return d.Pay(100.0); },
      [](Driver& d) { return d.Call(&IFprnM45::CloseCheck); },
      [](Driver& d) { return d.Sale(10.0); },
      [](Driver& d) { return d.Call(&IFprnM45::CancelCheck); },
      [](Driver& d) { return d.Cash(false, 20.0); },
  };
  return calls;
}

TEST_F(CrashSafetyTest, APowerCutAtAnyWriteLeavesStateAndTapeAgreeing) {
  // Without a cut, with a restart after every call: what the files hold
  // after 0, 1, 2 ... calls.
  std::vector<Restarted> after;
  {
    Driver d;
    ASSERT_EQ(d.Enable(kDevice), kOk);
    after.push_back(Restart());
    for (const Call& call : Calls()) {
      ASSERT_EQ(call(d), kOk);
      after.push_back(Restart());
    }
  }
  ASSERT_GT(after.back().tape, 0u);
  ASSERT_EQ(after.back().closedDocuments, 3);

  size_t lastKept = 0;
  for (int writes = 0;; ++writes) {
    ASSERT_LT(writes, 500) << "the cut never fell behind the last write";
    FprnEmuReset();
    Driver d;
    ASSERT_EQ(d.Enable(kDevice), kOk);
    FprnEmuCutPowerAfterWrites(writes);
    for (const Call& call : Calls()) call(d);
    const Restarted found = Restart();
    size_t kept = 0;
    while (kept < after.size() && !(after[kept] == found)) ++kept;
    ASSERT_LT(kept, after.size()) << "cut after " << writes << " writes: " << found
                                  << " is not the printer after any number of whole calls";
    EXPECT_GE(kept, lastKept) << "cut after " << writes << " writes";
    lastKept = kept;
    const std::string tape = ReadFile(fs::path(stateDir_) / "tape1.utf8.txt");
    EXPECT_TRUE(tape.empty() || tape.back() == '\n') << "cut after " << writes << " writes: a line cut in half";
    if (kept == Calls().size()) break;
  }
}

TEST_F(CrashSafetyTest, TheTapeGoesOnWhereTheRestartedStateEnds) {
  Driver d;
  ASSERT_EQ(d.Enable(kDevice), kOk);
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Cash(true, 100.0), kOk);
  const std::string before = ReadFile(fs::path(stateDir_) / "tape1.utf8.txt");
  // The power goes while the next record is on its way to the tape.
  FprnEmuCutPowerAfterWrites(1);
  ASSERT_EQ(d.Cash(true, 50.0), kOk);
  ASSERT_GT(ReadFile(fs::path(stateDir_) / "tape1.utf8.txt").size(), before.size());

  EXPECT_EQ(Restart().cash, 100.0);
  EXPECT_EQ(ReadFile(fs::path(stateDir_) / "tape1.utf8.txt"), before) << "the half-printed record is cut off";
  ASSERT_EQ(d.Cash(true, 50.0), kOk);
  const std::string tape = ReadFile(fs::path(stateDir_) / "tape1.utf8.txt");
  EXPECT_EQ(tape.rfind(before, 0), 0u);
  EXPECT_EQ(tape.find(W("ВНЕСЕНИЕ")), std::string::npos) << "the UTF-8 tape holds no Windows-1251 text";
  EXPECT_NE(tape.find("ВНЕСЕНИЕ", before.size()), std::string::npos) << "the record is printed once, after the first";
  EXPECT_EQ(Restart().cash, 150.0);
}

TEST_F(CrashSafetyTest, AStateSavedWithoutTapeLengthsKeepsItsWholeTape) {
  Driver d;
  ASSERT_EQ(d.Enable(kDevice), kOk);
  ASSERT_EQ(d.SetMode(1, kOperatorPassword), kOk);
  ASSERT_EQ(d.Cash(true, 100.0), kOk);
  FprnEmuReload();
  // As an emulator that kept no tape lengths left its files.
  nlohmann::json state = nlohmann::json::parse(ReadFile(StateFile()));
  state.erase("tape");
  std::ofstream(StateFile(), std::ios::binary) << state.dump(1);
  std::ofstream(fs::path(stateDir_) / "tape1.utf8.txt", std::ios::binary | std::ios::app) << "an older line\n";
  const uintmax_t older = Size(fs::path(stateDir_) / "tape1.utf8.txt");

  EXPECT_EQ(Restart().utf8, older) << "nothing is cut without a length to cut to";
  ASSERT_EQ(d.Cash(true, 50.0), kOk);
  const uintmax_t longer = Size(fs::path(stateDir_) / "tape1.utf8.txt");
  EXPECT_GT(longer, older);
  EXPECT_EQ(Restart().utf8, longer) << "from now on the state counts the whole tape";
}

}  // namespace
}  // namespace qel::emulator::test
