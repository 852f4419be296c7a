#pragma once
// What every scenario test file shares: the module's exports, linked in, a
// day's data directory with the host run over it, and small checks on the
// host's printed output.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "fprnemu/control.h"
#include "host.h"
#include "qel/host_records.h"
#include "qel/platform/system.h"
#include "qel/platform/time.h"

extern "C" {
bool QEL_CALL QELInit(InitRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELPerform(PerformRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELDirectY(DirectRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELGetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);
}

namespace qel::host::scenario {

// Position of each text in `out`, in order; fails the test if one is missing
// or out of order.
inline void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    const size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\" in\n" << out;
    at = found + text.size();
  }
}

inline int Count(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
  return n;
}

struct RunResult {
  int status = -1;
  std::string out;
};

// One start of the host over a data directory, as one run of the program,
// with the module linked in: `answer` for every yes/no question, `input` as
// standard input.
inline RunResult RunHost(const std::filesystem::path& dataDir, const std::function<int(Host&)>& body,
                         std::optional<bool> answer = std::nullopt, const std::string& input = std::string(),
                         uint16_t language = 0x0409) {
  HostOptions options;
  options.dataDir = dataDir.string();
  options.language = language;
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

// Tells runs of the test binary apart that share a temporary directory.
inline unsigned Unique() {
  static const unsigned value = std::random_device{}();
  return value;
}

// A day's data directory of its own, the test clock and no faults.
class HostDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    data_ = std::filesystem::path(platform::TempDirectory()) /
            ("qel-scenario-" + std::to_string(Unique()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(data_);
    platform::SetSystemClockForTesting(&clock_);
    FprnEmuClearFaults();
  }
  void TearDown() override {
    FprnEmuClearFaults();
    platform::SetSystemClockForTesting(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  // One start of the host over the day's data directory (RunHost).
  RunResult Run(const std::function<int(Host&)>& body, std::optional<bool> answer = std::nullopt,
                const std::string& input = std::string()) {
    return RunHost(data_, body, answer, input, language_);
  }
  // Shop seeded and one shift opened (printer 1): the start of most days.
  void OpenFirstShift() {
    const RunResult r = Run([](Host& host) { return Shop(host) + ShiftOpen(host, 1); });
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(FprnEmuIsSessionOpen(1));
  }
  std::vector<StoredDocument> StoredDocuments() {
    std::vector<StoredDocument> documents;
    Run([&](Host& host) {
      documents = host.store().ListDocuments();
      return 0;
    });
    return documents;
  }

  std::filesystem::path data_;
  uint16_t language_ = 0x0409;  // the workstation's language (--lang)
  platform::TestClock clock_;
};

}  // namespace qel::host::scenario
