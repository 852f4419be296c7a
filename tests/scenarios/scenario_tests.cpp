// Whole days at the cash desk through the reference host, in-process: the
// host core with the module linked in (so its pauses run on the test clock)
// and the printer emulator, with faults and power loss injected between
// commands. Printer state and host data are checked after each day.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "commands.h"
#include "config_text.h"
#include "fprnemu/control.h"
#include "host.h"
#include "links.h"
#include "qel/host_records.h"
#include "qel/platform/system.h"
#include "qel/platform/time.h"

extern "C" {
bool QEL_CALL QELInit(InitRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELPerform(PerformRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELDirectY(DirectRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELGetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);
}

// The module's driver trace goes to the host program's sink; a day's test
// does not read it.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}

namespace qel::host {
namespace {

namespace fs = std::filesystem;

constexpr int kDevice = 1;

struct RunResult {
  int status = -1;
  std::string out;
};

// Position of each text in `out`, in order; fails the test if one is missing
// or out of order.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    const size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\" in\n" << out;
    at = found + text.size();
  }
}

int Count(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
  return n;
}

// Tells runs of the test binary apart that share a temporary directory.
unsigned Unique() {
  static const unsigned value = std::random_device{}();
  return value;
}

class Day : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    data_ = fs::path(platform::TempDirectory()) /
            ("qel-scenario-" + std::to_string(Unique()) + "-" + std::to_string(++serial));
    fs::remove_all(data_);
    platform::SetSystemClockForTesting(&clock_);
    FprnEmuClearFaults();
  }
  void TearDown() override {
    FprnEmuClearFaults();
    platform::SetSystemClockForTesting(nullptr);
    std::error_code ec;
    fs::remove_all(data_, ec);
  }

  // One start of the host over the day's data directory, as one run of the
  // program: `answer` for every yes/no question, `input` as standard input.
  RunResult Run(const std::function<int(Host&)>& body, std::optional<bool> answer = std::nullopt,
                const std::string& input = std::string()) {
    HostOptions options;
    options.dataDir = data_.string();
    options.answer = answer;
    options.interactive = false;
    options.linkedModule = ModuleEntries{&QELInit, &QELPerform, &QELDirectY, &QELGetErrorInfo};
    std::ostringstream out;
    std::istringstream in(input);
    RunResult result;
    {
      Host host(options, out, in);
      std::string error;
      if (!host.Start(&error)) {
        ADD_FAILURE() << "host did not start: " << error;
        return result;
      }
      result.status = host.Run([&] { return body(host); });
      host.Stop();
    }
    result.out = out.str();
    return result;
  }

  // The stored configuration text and the FiscalSessionID kept at the last opening.
  std::string StoredConfig() {
    std::string text;
    Run([&](Host& host) {
      text = host.store().LoadConfig(kComponentObjectId).value_or("");
      return 0;
    });
    return text;
  }
  std::optional<int32_t> KeptShiftId() {
    std::optional<int32_t> id;
    Run([&](Host& host) {
      id = host.store().LoadShiftId(kComponentObjectId);
      return 0;
    });
    return id;
  }

  // Shop seeded and one shift opened: the start of most days.
  void OpenFirstShift() {
    const RunResult r = Run([](Host& host) { return Shop(host) + ShiftOpen(host, 1); });
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(FprnEmuIsSessionOpen(kDevice));
  }

  fs::path data_;
  platform::TestClock clock_;
};

TEST_F(Day, OpenXReportZReportAndReopenPrintInOrder) {
  const RunResult r = Run([](Host& host) {
    int failures = Shop(host);
    failures += ShiftOpen(host, 1);
    failures += XReport(host);
    failures += ShiftClose(host);
    failures += ShiftOpen(host, 1);
    return failures;
  });
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectInOrder(r.out, {"tape |         ОТКРЫТИЕ СМЕНЫ 1", "ok   shift open: Result 1", "FiscalSessionID 1",
                        "tape |             X-ОТЧЕТ", "ok   report x: Result 1", "closing FiscalSessionID 1",
                        "tape |             Z-ОТЧЕТ", "tape |          СМЕНА ЗАКРЫТА", "ok   shift close: Result 1",
                        "tape |         ОТКРЫТИЕ СМЕНЫ 2", "FiscalSessionID 2"});
  EXPECT_EQ(Count(r.out, "Z-ОТЧЕТ"), 1);
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), 2);
  EXPECT_EQ(KeptShiftId(), 2);

  // The host's log holds what the module logged, with the numbers passed back.
  const RunResult shown = Run([](Host& host) { return ShowLog(host); });
  ExpectInOrder(shown.out, {"Session opened FiscalSessionID: 1", "Session closing FiscalSessionID: 1",
                            "Session opened FiscalSessionID: 2"});
}

TEST_F(Day, ShiftCloseWithoutOpenShiftCountsAsDone) {
  const RunResult r = Run([](Host& host) { return ShiftClose(host); });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ErrorCode 0x000B0004  ErrorClass 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Z-ОТЧЕТ"), std::string::npos);
}

struct OldShiftCase {
  bool answer;
  int status;
  int shiftAfter;  // number of the shift open afterwards
  bool zReport;
};

class OldShiftLeftOpen : public Day, public ::testing::WithParamInterface<OldShiftCase> {};

TEST_P(OldShiftLeftOpen, AnswerDecidesWhetherItIsClosed) {
  const OldShiftCase c = GetParam();
  OpenFirstShift();
  const uint64_t sleptBefore = clock_.SleptMs();
  const RunResult r = Run([](Host& host) { return ShiftOpen(host, 1); }, c.answer);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find("Session in fiscal printer is already open. Close session?"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Z-ОТЧЕТ") != std::string::npos, c.zReport) << r.out;
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), c.shiftAfter);
  EXPECT_EQ(KeptShiftId(), c.shiftAfter);
  if (c.answer) {
    EXPECT_GE(clock_.SleptMs() - sleptBefore, 2000u) << "the pause after the Z-report";
  } else {
    EXPECT_NE(r.out.find("none shift open: Result 0"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, OldShiftLeftOpen,
                         ::testing::Values(OldShiftCase{true, 0, 2, true}, OldShiftCase{false, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.answer ? "Yes" : "No"); });

struct ZFailureCase {
  bool retry;
  int status;
  bool shiftOpenAfter;
  const char* outcome;
};

class ZReportFailsOnce : public Day, public ::testing::WithParamInterface<ZFailureCase> {};

TEST_P(ZReportFailsOnce, RetryDecidesTheOutcome) {
  const ZFailureCase c = GetParam();
  OpenFirstShift();
  FprnEmuFailNext("Report", 1, 0x72);  // out of paper, once
  const RunResult r = Run([](Host& host) { return ShiftClose(host); }, c.retry);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find("Fiscal printer is out of paper. Retry?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.outcome), std::string::npos) << r.out;
  EXPECT_EQ(FprnEmuIsSessionOpen(kDevice) != 0, c.shiftOpenAfter);
  EXPECT_EQ(Count(r.out, "tape |             Z-ОТЧЕТ"), c.shiftOpenAfter ? 0 : 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Retry, ZReportFailsOnce,
    ::testing::Values(ZFailureCase{true, 0, false, "ok   shift close: Result 1  ErrorCode 0x00000000"},
                      ZFailureCase{false, 1, true, "FAIL shift close: Result -2  ErrorCode 0x000B0010  ErrorClass 4"}),
    [](const auto& info) { return std::string(info.param.retry ? "Retried" : "NotRetried"); });

TEST_F(Day, PrinterStateSurvivesPowerLossBetweenCommands) {
  OpenFirstShift();
  const int documents = FprnEmuGetDocNumber(kDevice);
  FprnEmuReload();  // the printer loses power; its memory is what it saved
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetDocNumber(kDevice), documents);

  const RunResult r = Run([](Host& host) {
    const int x = XReport(host);
    FprnEmuReload();
    return x + ShiftClose(host);
  });
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectInOrder(r.out, {"X-ОТЧЕТ", "СМЕНА                          1", "closing FiscalSessionID 1", "Z-ОТЧЕТ",
                        "СМЕНА ЗАКРЫТА"});
  EXPECT_FALSE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetDocNumber(kDevice), documents + 2);
}

TEST_F(Day, DemoRunsOnFreshDataAndAgainOverTheShiftItLeftOpen) {
  const RunResult first = Run(Demo);
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("all succeeded"), std::string::npos);
  EXPECT_NE(first.out.find("72 header \"Добро пожаловать!\""), std::string::npos) << first.out;
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), 2);

  // No terminal and no --answer: the open-shift question is answered No.
  const RunResult second = Run(Demo);
  ASSERT_EQ(second.status, 0) << second.out;
  ExpectInOrder(second.out, {"none shift open: Result 0", "closing the shift left open", "FiscalSessionID 3",
                             "X-ОТЧЕТ", "FiscalSessionID 4"});
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), 4);

  const RunResult third = Run(Demo, true);
  EXPECT_EQ(third.status, 0) << third.out;
}

TEST_F(Day, ConfigSetAndShowRoundTripWithPasswordsMasked) {
  const RunResult set = Run([](Host& host) {
    return ConfigSet(host, {"HEADERLINES.LINE1=Магазин у дома", "general.timematchdelta=7", "NEWSECTION.KEY= x "});
  });
  ASSERT_EQ(set.status, 0) << set.out;
  const std::string text = StoredConfig();
  // Edited in place: the key keeps its place and spelling, a new section goes at the end.
  EXPECT_NE(text.find("LINE1=\xCC\xE0\xE3\xE0\xE7\xE8\xED \xF3 \xE4\xEE\xEC\xE0"), std::string::npos);
  EXPECT_NE(text.find("TIMEMATCHDELTA=7"), std::string::npos);
  EXPECT_EQ(text.find("timematchdelta"), std::string::npos);
  EXPECT_LT(text.find("[GENERAL]"), text.find("[NEWSECTION]"));

  const RunResult shown = Run(ConfigShow);
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("LINE1=Магазин у дома"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("PASSWORD=******"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("SAPASSWORD=******"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("prot1:"), std::string::npos) << "not even the protected form is shown";

  // The component reads the edited text: the new header line reaches the printer.
  ASSERT_EQ(Run([](Host& host) { return XReport(host); }).status, 0);
  char caption[64] = {};
  FprnEmuGetCaption(kDevice, 73, caption, sizeof caption);
  EXPECT_STREQ(caption, "\xCC\xE0\xE3\xE0\xE7\xE8\xED \xF3 \xE4\xEE\xEC\xE0");

  // Passwords are refused here, and nothing of the command is applied.
  for (const char* refused : {"GENERAL.PASSWORD=1", "general.SaPassword=30"}) {
    const RunResult r = Run([&](Host& host) { return ConfigSet(host, {"GENERAL.TIMEMATCHDELTA=9", refused}); });
    EXPECT_EQ(r.status, 1) << refused;
    EXPECT_NE(r.out.find("config password operator|admin"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Run([](Host& host) { return ConfigSet(host, {"GENERAL.TIMEMATCHDELTA=9", "NOSECTION=1"}); }).status, 1);
  EXPECT_NE(StoredConfig().find("TIMEMATCHDELTA=7"), std::string::npos);
}

TEST(MaskPasswords, HidesEveryPasswordValueAndNothingElse) {
  EXPECT_EQ(MaskPasswords("[GENERAL]\r\nPASSWORD=prot1:abc\r\n  sapassword = 30\r\nPASSWORDS=x\r\n;PASSWORD=c\r\n"
                          "SAPASSWORD=\r\nCASHIERID=a"),
            "[GENERAL]\r\nPASSWORD=******\r\n  sapassword =******\r\nPASSWORDS=x\r\n;PASSWORD=c\r\nSAPASSWORD=\r\n"
            "CASHIERID=a");
}

TEST_F(Day, ConfigPasswordStoresNoClearPassword) {
  const std::string secret = "Qz7-unique-operator";
  const RunResult r = Run([](Host& host) { return ConfigPassword(host, "operator"); }, std::nullopt, secret + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(secret), std::string::npos);

  const std::string text = StoredConfig();
  EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_NE(text.find("PASSWORD=prot1:"), std::string::npos) << text;
  std::ifstream file(data_ / "qel.db", std::ios::binary);
  const std::string database((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(database.empty());
  EXPECT_EQ(database.find(secret), std::string::npos);

  // The component's settings read it back; the other password is untouched.
  Run([&](Host& host) {
    ConfigAccess access(host);
    const CQELFPCfg settings = access.Settings(text);
    EXPECT_EQ(settings.Password, secret);
    EXPECT_EQ(settings.SAPassword, settings.Defaults().AdminPassword);
    return 0;
  });

  // Nothing typed: nothing changes.
  const RunResult empty = Run([](Host& host) { return ConfigPassword(host, "admin"); }, std::nullopt, "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(StoredConfig(), text);
}

}  // namespace
}  // namespace qel::host
