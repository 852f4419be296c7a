#pragma once
// What every scenario test file shares: the module's exports, linked in, a
// day's data directory with the host run over it, and small checks on the
// host's printed output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// The host's options for a run over a data directory with the module linked in.
inline HostOptions LinkedHostOptions(const std::filesystem::path& dataDir, std::optional<bool> answer,
                                     uint16_t language) {
  HostOptions options;
  options.dataDir = dataDir.string();
  options.language = language;
  options.answer = answer;
  options.interactive = false;
  options.linkedModule = ModuleEntries{&QELInit, &QELPerform, &QELDirectY, &QELGetErrorInfo};
  return options;
}

// Starts the host, runs `body` as the program runs its command and ends the
// command under the name `command`; -1 when the host did not start.
inline int RunCommand(Host& host, const std::string& command, const std::function<int(Host&)>& body) {
  std::string error;
  if (!host.Start(&error)) {
    ADD_FAILURE() << "host did not start: " << error;
    return -1;
  }
  const int status = host.Run([&] { return body(host); });
  host.EndCommand(command, status);
  host.Stop();
  return status;
}

// One start of the host over a data directory, as one run of the program,
// with the module linked in: `answer` for every yes/no question, `input` as
// standard input.
inline RunResult RunHost(const std::filesystem::path& dataDir, const std::function<int(Host&)>& body,
                         std::optional<bool> answer = std::nullopt, const std::string& input = std::string(),
                         uint16_t language = 0x0409) {
  std::ostringstream out;
  std::istringstream in(input);
  RunResult result;
  {
    Host host(LinkedHostOptions(dataDir, answer, language), out, in);
    result.status = RunCommand(host, "", body);
  }
  result.out = out.str();
  return result;
}

// A run with --json: the objects of the standard output, each line parsed
// on its own, and the account for a person that went to the diagnostics.
struct JsonRunResult {
  int status = -1;
  std::vector<nlohmann::json> objects;
  std::string diagnostics;
  // The object of the step named so; fails the test when there is none.
  const nlohmann::json& Step(const std::string& step) const {
    for (const nlohmann::json& object : objects)
      if (object.value("step", "") == step) return object;
    ADD_FAILURE() << "no step \"" << step << "\" in\n" << diagnostics;
    static const nlohmann::json none = nlohmann::json::object();
    return none;
  }
  std::vector<std::string> StepNames() const {
    std::vector<std::string> names;
    for (const nlohmann::json& object : objects) names.push_back(object.value("step", "?"));
    return names;
  }
};

inline JsonRunResult RunHostJson(const std::filesystem::path& dataDir, const std::string& command,
                                 const std::function<int(Host&)>& body, std::optional<bool> answer = std::nullopt,
                                 const std::string& input = std::string(), uint16_t language = 0x0409,
                                 bool terminal = false) {
  HostOptions options = LinkedHostOptions(dataDir, answer, language);
  options.json = true;
  options.interactive = terminal;
  std::ostringstream out, diagnostics;
  std::istringstream in(input);
  JsonRunResult result;
  {
    Host host(options, out, in, &diagnostics);
    result.status = RunCommand(host, command, body);
  }
  result.diagnostics = diagnostics.str();
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    // Standard output holds JSON objects, one a line, and nothing else.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      ADD_FAILURE() << "not a JSON object on standard output: " << line;
      continue;
    }
    result.objects.push_back(object);
  }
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

  // A template qelhost ships beside itself (templates/NAME).
  std::string Shipped(const char* name) {
    std::string path;
    Run([&](Host& host) {
      path = host.ProgramDirectory() + "templates/" + name;
      return 0;
    });
    return path;
  }
  // A file of the day's data directory.
  std::string Out(const char* name) { return (data_ / name).string(); }
  static std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, &bytes)) << path;
    return bytes;
  }

  // One start of the host over the day's data directory (RunHost).
  RunResult Run(const std::function<int(Host&)>& body, std::optional<bool> answer = std::nullopt,
                const std::string& input = std::string()) {
    return RunHost(data_, body, answer, input, language_);
  }
  // The same with --json, the command named `command`.
  JsonRunResult RunJson(const std::string& command, const std::function<int(Host&)>& body,
                        std::optional<bool> answer = std::nullopt, const std::string& input = std::string(),
                        bool terminal = false) {
    return RunHostJson(data_, command, body, answer, input, language_, terminal);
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
