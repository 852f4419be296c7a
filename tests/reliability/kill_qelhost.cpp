// The kill test of the reliability suite (POSIX): qelhost is killed by its
// process id at a random moment while it runs a scenario file of sales on one
// data directory. After each kill it is started again (it settles what it
// left, and the module's activation cancels a receipt left open), and the
// host's data of that run is checked against the printer:
//   - no host document is left printing;
//   - every sale the printer closed is fiscalised in the host's data with
//     the printer's number as ForeignID, and only once;
//   - no host document is fiscalised that the printer did not close;
//   - no receipt is left open after the activation;
//   - the paper tape holds every closed receipt whole, and no closing the
//     printer's state does not know.
// Prints the seed, the kills and the mismatches; fails on any mismatch.
//
//   kill_qelhost --qelhost PATH [--seed N] [--kills N] [--keep]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fprnemu/control.h"
#include "qel/platform/system.h"
#include "store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qel::host::PrintState;
using qel::host::StoredDocument;

constexpr unsigned kDefaultSeed = 20240611;
constexpr int kDefaultKills = 50;
constexpr int kSalesPerRun = 10;  // well within the 200 entries the printer's journal keeps
constexpr int kDevice = 1;
constexpr int kSaleType = 1;

struct Options {
  std::string qelhost;
  unsigned seed = kDefaultSeed;
  int kills = kDefaultKills;
  bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--qelhost" && hasValue) {
      options->qelhost = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      options->seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--kills" && hasValue) {
      options->kills = std::atoi(argv[++i]);
    } else if (arg == "--keep") {
      options->keep = true;
    } else {
      return false;
    }
  }
  return !options->qelhost.empty() && options->kills > 0;
}

// qelhost with its output thrown away; the process id, or -1.
// The hosts' environment. In a sanitizer build the hosts skip the leak check
// at their exit: this test is about what a killed host leaves behind, and
// LeakSanitizer's own tracer now and then crashes there and fails a host
// that did everything right. The tests that run the host in-process check
// its code for leaks.
std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  bool asan = false;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      entry += ":detect_leaks=0";
      asan = true;
    }
    env.push_back(std::move(entry));
  }
  if (!asan) env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// Standard output and error go to `output` (nowhere when it is empty).
pid_t Start(const Options& options, const fs::path& data, const std::vector<std::string>& command,
            const fs::path& output = {}) {
  std::vector<std::string> args = {options.qelhost, "--data", data.string(), "--quiet", "--answer", "no"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string sink = output.empty() ? std::string("/dev/null") : output.string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  std::vector<std::string> env = HostEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs qelhost to its end; its exit status, or -1.
int RunToEnd(const Options& options, const fs::path& data, const std::vector<std::string>& command,
             const fs::path& output = {}) {
  const pid_t pid = Start(options, data, command, output);
  if (pid < 0) return -1;
  const int status = Wait(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scenario file of sales at random prices, paid in cash; the command that runs it.
std::vector<std::string> SalesScenario(const fs::path& data, std::mt19937& random) {
  std::uniform_int_distribution<int> kopecks(100, 99999);
  const fs::path file = data / "sales.json";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "{\"steps\": [";
  for (int i = 0; i < kSalesPerRun; ++i) {
    const int price = kopecks(random);
    char step[200];
    std::snprintf(step, sizeof step,
                  "%s{\"document\": {\"type\": \"sale\", \"items\": [{\"kind\": \"goods\", \"name\": \"Item\", "
                  "\"price\": %d.%02d}, {\"kind\": \"tender\", \"tender\": \"cash\"}]}}",
                  i == 0 ? "" : ", ", price / 100, price % 100);
    out << step;
  }
  out << "]}\n";
  return {"run", file.string()};
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The receipt numbered `number` is on the tape from its head to its tail:
// head, title, its lines, the total, then "#number" and the rule.
bool ReceiptWhole(const std::vector<std::string>& tape, int number) {
  const std::string head = "ДОК. " + std::to_string(number);
  const std::string tail = "#" + std::to_string(number);
  for (size_t i = 0; i < tape.size(); ++i) {
    if (!EndsWith(tape[i], head)) continue;
    bool total = false;
    for (size_t j = i + 1; j < tape.size(); ++j) {
      if (tape[j].find("ДОК. ") != std::string::npos || tape[j].find("ЧЕК ОТМЕНЕН") != std::string::npos) break;
      if (StartsWith(tape[j], "ИТОГ")) total = true;
      if (EndsWith(tape[j], tail))
        return total && j + 1 < tape.size() && !tape[j + 1].empty() &&
               tape[j + 1].find_first_not_of('-') == std::string::npos;
    }
    return false;
  }
  return false;
}

struct Figures {
  int kills = 0;          // runs killed while they ran
  int finished = 0;       // runs that ended before their kill
  int mismatches = 0;
  int settled = 0;        // documents a restart found closed on the printer
  int notPrinted = 0;     // documents a restart found not closed
};

// Where the last check left off: the printer's last document, the host's
// last DocID, the tape's length in lines. A run's documents come after it.
struct Mark {
  int printerDocument = 0;
  int32_t docId = 0;
  size_t tapeLines = 0;
};

Mark MarkNow(const fs::path& data) {
  Mark mark;
  FprnEmuSetStateDirectory((data / "printer").string().c_str());
  mark.printerDocument = FprnEmuGetDocNumber(kDevice);
  FprnEmuSetStateDirectory(nullptr);
  qel::host::HostStore store;
  std::string error;
  if (store.Open((data / "qel.db").string(), &error)) mark.docId = store.LastDocumentId().value_or(0);
  mark.tapeLines = ReadLines(data / "printer" / "tape1.utf8.txt").size();
  return mark;
}

// The host's data of one run against the printer; each mismatch is printed.
int Check(const fs::path& data, const Mark& from, const std::string& when) {
  int mismatches = 0;
  auto mismatch = [&](const std::string& what) {
    ++mismatches;
    std::printf("  MISMATCH after %s: %s\n", when.c_str(), what.c_str());
  };

  FprnEmuSetStateDirectory((data / "printer").string().c_str());
  FprnEmuReload();
  const int count = FprnEmuGetClosedDocuments(kDevice, from.printerDocument, nullptr, 0);
  std::vector<FprnEmuClosedDocument> journal(static_cast<size_t>(count));
  FprnEmuGetClosedDocuments(kDevice, from.printerDocument, journal.data(), count);
  std::map<int, FprnEmuClosedDocument> closedSales;
  for (const FprnEmuClosedDocument& d : journal)
    if (d.type == kSaleType) closedSales[d.number] = d;
  if (FprnEmuGetCheckState(kDevice) != 0) mismatch("a receipt is left open after the activation");
  FprnEmuSetStateDirectory(nullptr);

  qel::host::HostStore store;
  std::string error;
  if (!store.Open((data / "qel.db").string(), &error)) {
    mismatch("the host's database cannot be read: " + error);
    return mismatches;
  }
  std::map<int, int32_t> fiscalisedAs;  // printer number -> DocID, over the whole day
  for (const StoredDocument& d : store.ListDocuments()) {
    if (!d.fiscalized) continue;
    const int number = std::atoi(d.foreignId.c_str());
    if (!fiscalisedAs.emplace(number, d.docId).second)
      mismatch("printer document " + d.foreignId + " is fiscalised twice, as documents " +
               std::to_string(fiscalisedAs[number]) + " and " + std::to_string(d.docId));
    if (d.docId <= from.docId) continue;
    const std::string name = "document " + std::to_string(d.docId);
    const auto closed = closedSales.find(number);
    if (closed == closedSales.end()) {
      mismatch(name + " is fiscalised as printer document \"" + d.foreignId + "\", which the printer did not close");
    } else if (std::llround(closed->second.total * 100) != std::llround(d.total * 100)) {
      mismatch(name + " is fiscalised as printer document " + d.foreignId + ", which has another total");
    }
  }
  for (const StoredDocument& d : store.ListDocuments())
    if (d.state == PrintState::Printing || d.annulling)
      mismatch("document " + std::to_string(d.docId) + " is still pending after the restart");
  for (const auto& [number, closed] : closedSales)
    if (!fiscalisedAs.count(number))
      mismatch("the printer closed sale " + std::to_string(number) + " but no host document is fiscalised with it");

  const std::vector<std::string> all = ReadLines(data / "printer" / "tape1.utf8.txt");
  const std::vector<std::string> tape(all.begin() + static_cast<std::ptrdiff_t>(std::min(from.tapeLines, all.size())),
                                      all.end());
  int totals = 0;
  for (const std::string& line : tape) totals += StartsWith(line, "ИТОГ") ? 1 : 0;
  if (totals != static_cast<int>(closedSales.size()))
    mismatch("the tape holds " + std::to_string(totals) + " receipt totals for " + std::to_string(closedSales.size()) +
             " sales the printer closed");
  for (const auto& [number, closed] : closedSales)
    if (!ReceiptWhole(tape, number)) mismatch("the tape does not hold sale " + std::to_string(number) + " whole");
  return mismatches;
}

void CountSettlements(const fs::path& data, Figures* figures) {
  qel::host::HostStore store;
  std::string error;
  if (!store.Open((data / "qel.db").string(), &error)) return;
  for (const StoredDocument& d : store.ListDocuments()) {
    if (d.state == PrintState::Settled) ++figures->settled;
    if (d.state == PrintState::NotPrinted) ++figures->notPrinted;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --qelhost PATH [--seed N] [--kills N] [--keep]\n", argv[0]);
    return 2;
  }
  std::printf("kill test: seed %u (choose another with --seed N), %d kills\n", options.seed, options.kills);
  std::mt19937 random(options.seed);
  const fs::path data = fs::path(qel::platform::TempDirectory()) / ("qel-kill-" + std::to_string(getpid()));
  fs::remove_all(data);

  // A shift, then three runs of sales without a kill: how long a run takes
  // here (the middle one of the three).
  if (RunToEnd(options, data, {"shift", "open"}) != 0) {
    std::printf("kill test: the shift could not be opened\n");
    return 1;
  }
  Figures figures;
  std::vector<double> durations;
  for (int i = 0; i < 3; ++i) {
    const Mark mark = MarkNow(data);
    const Clock::time_point before = Clock::now();
    if (RunToEnd(options, data, SalesScenario(data, random)) != 0) {
      std::printf("kill test: the sales failed without a kill\n");
      return 1;
    }
    durations.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    figures.mismatches += Check(data, mark, "the sales without a kill");
  }
  std::sort(durations.begin(), durations.end());
  const double runSeconds = durations[1];
  std::printf("kill test: a run of %d sales takes %.3f s; each run is killed at a random moment within it\n",
              kSalesPerRun, runSeconds);

  // A run that ends before its kill shows the runs are quicker now: the
  // kills then fall within its length.
  double killWithin = runSeconds;
  Mark mark;
  for (int run = 1; figures.kills < options.kills; ++run) {
    if (run > options.kills * 4) {
      std::printf("kill test: too many runs ended before their kill\n");
      return 1;
    }
    mark = MarkNow(data);
    const pid_t pid = Start(options, data, SalesScenario(data, random));
    if (pid < 0) {
      std::printf("kill test: %s could not be started\n", options.qelhost.c_str());
      return 1;
    }
    const Clock::time_point started = Clock::now();
    const auto killAt = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                      std::uniform_real_distribution<double>(0.0, killWithin)(random)));
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < killAt)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (ended == pid) {
      ++figures.finished;
      killWithin = std::min(killWithin, std::chrono::duration<double>(Clock::now() - started).count());
    } else {
      kill(pid, SIGKILL);
      status = Wait(pid);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        ++figures.kills;
      } else {
        ++figures.finished;
      }
    }
    // The restart settles what the killed run left; its activation cancels
    // a receipt left open.
    const std::string when = "run " + std::to_string(run);
    const fs::path restartOutput = data / "restart.txt";
    if (RunToEnd(options, data, {"tenders", "check"}, restartOutput) != 0) {
      ++figures.mismatches;
      std::printf("  MISMATCH after %s: the restarted host failed; it said:\n", when.c_str());
      std::ifstream said(restartOutput, std::ios::binary);
      for (std::string line; std::getline(said, line);) std::printf("    %s\n", line.c_str());
    }
    figures.mismatches += Check(data, mark, when);
  }
  // The day goes on.
  mark = MarkNow(data);
  if (RunToEnd(options, data, SalesScenario(data, random)) != 0) {
    ++figures.mismatches;
    std::printf("  MISMATCH: the sales after the kills failed\n");
  }
  figures.mismatches += Check(data, mark, "the sales after the kills");
  CountSettlements(data, &figures);

  std::printf(
      "kill test: seed %u: %d kills (%d more runs ended before their kill); the restarts settled %d documents the "
      "printer had closed and %d it had not; %d mismatches\n",
      options.seed, figures.kills, figures.finished, figures.settled, figures.notPrinted, figures.mismatches);
  if (figures.mismatches == 0 && !options.keep) {
    std::error_code ec;
    fs::remove_all(data, ec);
  } else {
    std::printf("kill test: the data directory is kept: %s\n", data.string().c_str());
  }
  return figures.mismatches == 0 ? 0 : 1;
}
