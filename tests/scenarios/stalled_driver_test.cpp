// A printer that stops answering in the middle of a sale: the host thread
// hangs inside the driver, the operation gives up after 100 s (on the test
// clock), and whatever the printer does once it wakes up must not turn the
// failed sale into a success. The next activation clears the receipt it left.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "commands.h"
#include "data_and_texts.h"
#include "documents.h"
#include "fprnemu/control.h"
#include "host.h"
#include "qel/host_records.h"
#include "qel/platform/system.h"
#include "qel/platform/time.h"
#include "scenario_support.h"
#include "session.h"

namespace qel::host {
namespace {

namespace fs = std::filesystem;
using namespace scenario;

constexpr int kDevice = 1;
constexpr uint32_t kCommandWaitMs = 100000;
constexpr const char* kPrompt = "[yes/no] ";
// Real time a step of the script may take before the test gives up on it.
constexpr auto kGiveUp = std::chrono::seconds(30);

// The host's terminal output, readable while the host writes it.
class Screen : public std::streambuf {
 public:
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Until `text` has been written `times` times; false after kGiveUp.
  bool WaitFor(const std::string& text, int times) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGiveUp, [&] { return Count(text_, text) >= times; });
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<size_t>(n));
    changed_.notify_all();
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

// The host's standard input: a question waits until the test types its answer.
class Keyboard : public std::streambuf {
 public:
  void Type(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += line + "\n";
    changed_.notify_all();
  }
  // End of input: every further question is answered No.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 protected:
  int_type underflow() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !pending_.empty() || closed_; });
    if (pending_.empty()) return traits_type::eof();
    current_ = std::move(pending_);
    pending_.clear();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_, current_;
  bool closed_ = false;
};

bool StalledBecomes(int count) {
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
  while (FprnEmuStalledCalls() != count) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class StalledDriver : public HostDataTest {
 protected:
  // One start of the host; its questions are asked on `keyboard`, as at a
  // terminal, so that the test decides when each one is answered.
  int RunAtDesk(const std::function<int(Host&)>& body, std::ostream& out, std::istream& in) {
    HostOptions options;
    options.dataDir = data_.string();
    options.interactive = true;
    options.linkedModule = ModuleEntries{&QELInit, &QELPerform, &QELDirectY, &QELGetErrorInfo};
    Host host(options, out, in);
    std::string error;
    if (!host.Start(&error)) {
      ADD_FAILURE() << "host did not start: " << error;
      return -1;
    }
    const int status = host.Run([&] { return body(host); });
    host.Stop();
    return status;
  }

  // The timed-out wait left the advanced time unused when it began before the
  // advance; a wait of the test's own takes it up, so the module's next wait
  // starts from nothing.
  void TakeUpUnusedTime() { clock_.BeginWait(kCommandWaitMs); }
};

TEST_F(StalledDriver, SaleWhoseRegistrationNeverAnswersFailsAndStaysFailed) {
  {
    std::ostringstream out;
    std::istringstream in;
    ASSERT_EQ(RunAtDesk([](Host& host) { return Shop(host) + ShiftOpen(host, 1); }, out, in), 0) << out.str();
  }
  ASSERT_TRUE(FprnEmuIsSessionOpen(kDevice));

  Screen screen;
  Keyboard keyboard;
  std::ostream out(&screen);
  std::istream in(&keyboard);

  // The host thread is the test's main thread and hangs in the driver, the
  // sale waits on the operation thread: this thread plays the person at the
  // desk and the passing of time.
  std::string scriptFailure;
  std::thread desk([&] {
    auto fail = [&](const char* what) {
      scriptFailure = what;
      // Let everything go so that the test ends.
      keyboard.Close();
      FprnEmuReleaseStalls();
      for (int i = 0; i < 10; ++i) clock_.Advance(kCommandWaitMs);
    };
    if (!StalledBecomes(1)) return fail("the registration never stalled");
    clock_.Advance(kCommandWaitMs);  // the sale gives up on it
    if (!screen.WaitFor(kPrompt, 1)) return fail("no retry question for the registration");
    TakeUpUnusedTime();
    clock_.Advance(kCommandWaitMs);  // the cancellation behind it will not come back either
    keyboard.Type("no");
    if (!screen.WaitFor(kPrompt, 2)) return fail("no retry question for the cancellation");
    TakeUpUnusedTime();
    keyboard.Type("no");
  });

  StepResult sale;
  std::optional<StoredDocument> stored;
  int stalledAfterSale = -1, checkStateAfterRelease = -1, checkStateAfterActivation = -1;
  std::string tapeAfterRelease;
  const int status = RunAtDesk(
      [&](Host& host) {
        if (!DataSeedDemo() || !StoreDemoConfiguration(host)) return 1;
        {
          ComponentSession session(host);
          DocumentSpec spec;
          LineSpec goods;
          goods.name = "Вода";
          goods.price = 40.0;
          LineSpec cash;
          cash.kind = LineSpec::Kind::Tender;
          cash.tender = "cash";
          spec.lines = {goods, cash};
          BuiltDocument built;
          std::string error;
          if (!session.Active() || !BuildDocument(host, spec, &built, &error)) return 1;
          FprnEmuStallNext("Registration", 1);
          const DocumentOutcome outcome = PrintDocumentIn(host, session, built);
          sale = outcome.result;
          stored = outcome.stored;
          stalledAfterSale = FprnEmuStalledCalls();
          // The printer wakes up; the deactivation queues behind what the
          // host thread still has to run, the late dispatches.
          FprnEmuReleaseStalls();
          session.Close();
          checkStateAfterRelease = FprnEmuGetCheckState(kDevice);
          char tape[2048] = {};
          FprnEmuGetTapeLines(kDevice, 3, tape, sizeof tape);
          tapeAfterRelease = tape;
        }
        ComponentSession next(host);
        checkStateAfterActivation = FprnEmuGetCheckState(kDevice);
        return next.Close() ? 0 : 1;
      },
      out, in);
  desk.join();
  const std::string text = screen.Text();
  ASSERT_EQ(scriptFailure, "") << text;
  EXPECT_EQ(status, 0) << "the sessions themselves went fine\n" << text;

  // Both commands timed out, each asked once, both declined; the sale's
  // cancellation message comes between the two questions.
  const std::string timedOut =
      "Error description: the printer driver did not answer in 100 s\nResult code: -100000\nOperation Code: ";
  EXPECT_EQ(Count(text, kPrompt), 2) << text;
  const size_t registration = text.find("Failed to print sale item. Retry?\n\n" + timedOut + "ocSale");
  const size_t canceled = text.find("Document printing will be canceled.");
  const size_t cancellation = text.find("Failed to void receipt. Retry?\n\n" + timedOut + "ocCancelCheck");
  ASSERT_NE(registration, std::string::npos) << text;
  ASSERT_NE(canceled, std::string::npos) << text;
  ASSERT_NE(cancellation, std::string::npos) << text;
  EXPECT_LT(registration, canceled);
  EXPECT_LT(canceled, cancellation);

  // The sale failed, with the code of the cancellation that failed after it.
  EXPECT_FALSE(sale.Ok());
  // The block is packed: its fields are compared as copies.
  EXPECT_EQ(int32_t{sale.block.Result}, -2);
  EXPECT_EQ(uint32_t{sale.block.ErrorCode}, 0xB0021u) << text;
  EXPECT_NE(text.find("FAIL sale 1: Result -2  ErrorCode 0x000B0021"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "ok   sale"), 0) << text;
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->fiscalized);
  EXPECT_EQ(stored->foreignId, "");
  EXPECT_EQ(stalledAfterSale, 1) << "the host thread was still hanging when the sale gave up";

  // Released, the registration took effect, and nothing cancelled it: the
  // given-up cancellation ran nothing when its dispatch came late.
  EXPECT_EQ(checkStateAfterRelease, 1) << text;
  EXPECT_NE(tapeAfterRelease.find("Вода"), std::string::npos) << tapeAfterRelease;
  EXPECT_EQ(FprnEmuStalledCalls(), 0);

  // The next activation voided the receipt; the document stays unfiscalised.
  EXPECT_EQ(checkStateAfterActivation, 0) << text;
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  std::ostringstream listOut;
  std::istringstream listIn;
  std::vector<StoredDocument> documents;
  RunAtDesk(
      [&](Host& host) {
        documents = host.store().ListDocuments();
        return 0;
      },
      listOut, listIn);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_FALSE(documents[0].fiscalized);
  EXPECT_EQ(documents[0].foreignId, "");
}

}  // namespace
}  // namespace qel::host
