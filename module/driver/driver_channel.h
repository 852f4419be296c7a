#pragma once
// What a dispatch shares with the component that sent its command (the
// channel) and the command as a dispatch runs it. Inside driver/ only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "driver/driver_commands.h"
#include "framework/process_registry.h"
#include "qel/platform/system.h"

namespace qel {

// to = from, written only when they differ: the operation's thread and the
// dispatch's read each other's writes, and a write takes its cache line from
// the other thread's cache even when the value stays the same.
template <typename T, typename U>
void AssignIfDifferent(T& to, const U& from) {
  if (!(to == from)) to = from;
}

// The printer settings a command reads, as they were when it was sent.
struct CommandSettings {
  int32_t deviceNumber = 1;
  std::string password, saPassword;  // cp1251
  uint16_t department = 1;

  int32_t AtolDeviceNumber() const { return deviceNumber; }
  const std::string& Password() const { return password; }
  const std::string& SAPassword() const { return saPassword; }
  uint16_t Department() const { return department; }
};

// What a dispatch reads of a command besides its values. Written by the
// operation only when it changes.
struct SentCommandHeader {
  int32_t number = kNoCommand;
  uint32_t hostWindow = 0;
};

// One command as the dispatcher runs it: its own copy of the values.
struct alignas(64) SentCommand : SentCommandHeader, DriverCommandValues {
  CommandSettings settings_;  // named as the command bodies read it
};

// Raised by a command's calls: Yes in a status-test box.
struct CommandAbandoned {};
// No driver object, and the box was answered No or Cancel.
struct NoDriverObject {};

// A dispatch record's pointer is a token: the channel's number in the high
// bits, the command's serial in the low ones. Each command has a token of its
// own, so the record itself tells the dispatch which command it is for, and
// a record that comes twice, late or after its component went finds nothing
// to run. The bits leave two free in a 64-bit claim word (below).
struct DispatchToken {
  static constexpr unsigned kSerialBits = sizeof(uintptr_t) == 8 ? 40 : 20;
  static constexpr unsigned kNumberBits = sizeof(uintptr_t) == 8 ? 22 : 12;
  static constexpr uintptr_t kSerialMask = (uintptr_t{1} << kSerialBits) - 1;
  static constexpr uintptr_t kNumberMask = (uintptr_t{1} << kNumberBits) - 1;

  static uintptr_t Of(void* target) { return reinterpret_cast<uintptr_t>(target); }
  static uintptr_t NumberOf(uintptr_t token) { return token >> kSerialBits; }
  static uintptr_t First(uintptr_t number) { return number << kSerialBits; }  // never sent
};

// Aligned, so that what one thread writes on every command and the other
// reads sits on lines of its own (see the parts below).
class alignas(64) DriverChannel {
 public:
  DriverChannel() = default;
  DriverChannel(const DriverChannel&) = delete;
  DriverChannel& operator=(const DriverChannel&) = delete;

  // ---- tokens name a channel by its number ----
  // Gives the channel a number no other registered channel has; its earlier
  // tokens then name nothing.
  static void Register(const std::shared_ptr<DriverChannel>& channel);
  void Unregister();
  static std::shared_ptr<DriverChannel> Find(uintptr_t token);
  uintptr_t Number() const { return number_.load(std::memory_order_relaxed); }

  // Whether a trace line would be seen: by the seam, or in the debugger output.
  bool Tracing() const { return TraceOutput ? true : platform::DebugOutputListened(); }
  void Trace(const std::string& line) {
    if (TraceOutput)
      TraceOutput(line);
    else
      platform::DebugOutput(line.c_str());
  }

  // ---- the operation's side (one thread at a time) ----
  // The token of the next command: the channel takes a new number once its
  // serials run out.
  uintptr_t NextToken();
  uintptr_t LastToken() const { return lastToken_; }
  void LimitSerialsForTesting(uintptr_t last) { lastSerial_ = last; }
  // The operation gives up the command of `token`: the dispatch will not run
  // it. kDone when it finished after all, kRunning when a dispatch runs it
  // (that dispatch deletes it), otherwise kAbandoned (it never ran).
  enum State : uint64_t { kRunning = 0, kDone = 1, kAbandoned = 2 };
  State Abandon(uintptr_t token);
  // The command of `token` is still waiting for its dispatch.
  bool Pending(uintptr_t token) const { return Claimable(claim_.word.load(std::memory_order_acquire), token); }

  // ---- the dispatch's side ----
  // Runs the command of `token` on this thread if it is the one the
  // operation waits for; returns the command it ran (an address only), or null.
  const void* Dispatch(uintptr_t token);

  std::unique_ptr<platform::Event> CommandDone;
  platform::ComPtr<IFprnM45> DriverObject;  // used by the dispatches
  alignas(64) OperationLock RunLock;
  std::function<HRESULT(IUnknown** unknown)> CreateDriverObject;
  std::function<void(const std::string& line)> TraceOutput;

  // Written by the operation, only when it changes: the command object the
  // next tokens run, and the token waited for asleep. The dispatch reads both
  // every time; they stay in its cache while the operation sends command
  // after command.
  struct alignas(64) Sent {
    std::atomic<SentCommand*> command{nullptr};
    std::atomic<uintptr_t> sleeper{0};
  } sent;
  // Written by the dispatch that finished: the token done. The operation
  // looks at it while it waits; nothing else is on its line.
  struct alignas(64) Answer {
    std::atomic<uintptr_t> token{0};
  } answer;
  // The operation's own: what PendingCommandOf tells.
  struct alignas(64) Own {
    std::atomic<int32_t> sentNumber{kNoCommand};
  } own;

 private:
  // The last token claimed, finished or abandoned, and which of these: a
  // dispatch claims the token after it, the operation abandons its own.
  // Written by the dispatches, and by the operation only when it stops
  // waiting, so a dispatch mostly finds it in its own cache.
  static constexpr uint64_t Word(uintptr_t token, State state) { return uint64_t{token} << 2 | state; }
  static uintptr_t TokenOf(uint64_t word) { return static_cast<uintptr_t>(word >> 2); }
  static State StateOf(uint64_t word) { return static_cast<State>(word & 3); }
  // Only the token after the last one settled can be claimed.
  static bool Claimable(uint64_t word, uintptr_t token) {
    return TokenOf(word) + 1 == token && StateOf(word) != kRunning;
  }
  struct alignas(64) Claim {
    std::atomic<uint64_t> word{0};
  } claim_;

  using Registry = std::unordered_map<uintptr_t, std::weak_ptr<DriverChannel>>;
  static constinit inline ProcessRegistry<Registry> registry_;
  // Under the registry's lock.
  static uintptr_t FreeNumber(const Registry& channels);
  void Renumber(Registry& channels);

  std::atomic<uintptr_t> number_{0};
  std::weak_ptr<DriverChannel> self_;
  uintptr_t lastToken_ = 0;
  uintptr_t lastSerial_ = DispatchToken::kSerialMask;
};

// Makes the command's calls on the driver object of the channel (command 13
// creates it). Raises CommandAbandoned or NoDriverObject as the boxes are answered.
void MakeCommandCalls(DriverChannel& channel, SentCommand& command);
// The same for one of the calls made outside the commands (DirectCall).
void MakeDirectCall(DriverChannel& channel, SentCommand& command, DirectCall call);

}  // namespace qel
