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

// How far a sent command is. It comes first in the command, on the line that
// also holds the numbers the dispatch reads first.
struct SentCommandState {
  // In flight until the dispatch is done with it; an operation that stops
  // waiting marks it abandoned, and the dispatch then deletes it.
  enum State : int32_t { kInFlight, kDone, kAbandoned };
  std::atomic<int32_t> state{kInFlight};
  int32_t number = kNoCommand;
  uint32_t hostWindow = 0;
  uint64_t serial = 0;
};

// One command as the dispatcher runs it: its own copy of the values.
struct alignas(64) SentCommand : SentCommandState, DriverCommandValues {
  CommandSettings settings_;  // named as the command bodies read it
};

// Raised by a command's calls: Yes in a status-test box.
struct CommandAbandoned {};
// No driver object, and the box was answered No or Cancel.
struct NoDriverObject {};

// Aligned, so that what the host's thread writes on every dispatch (the
// count of the channel's owners, the dispatch mark) and what the operation's
// thread reads on every command sit on lines of their own.
class alignas(64) DriverChannel {
 public:
  DriverChannel() : token_(NextToken()) {}
  DriverChannel(const DriverChannel&) = delete;
  DriverChannel& operator=(const DriverChannel&) = delete;

  // ---- dispatch records name a channel by its token ----
  static void Register(const std::shared_ptr<DriverChannel>& channel) {
    registry_.With([&](Registry& channels) { channels[channel->token_] = channel; });
  }
  void Unregister() {
    registry_.With([&](Registry& channels) { channels.erase(token_); });
  }
  static std::shared_ptr<DriverChannel> Find(void* target) {
    return registry_.With([&](Registry& channels) -> std::shared_ptr<DriverChannel> {
      const auto found = channels.find(reinterpret_cast<uintptr_t>(target));
      return found == channels.end() ? nullptr : found->second.lock();
    });
  }
  void* Target() const { return reinterpret_cast<void*>(token_); }

  // Whether a trace line would be seen: by the seam, or in the debugger output.
  bool Tracing() const { return TraceOutput ? true : platform::DebugOutputListened(); }
  void Trace(const std::string& line) {
    if (TraceOutput)
      TraceOutput(line);
    else
      platform::DebugOutput(line.c_str());
  }
  // Runs the pending command on this thread, if there is one; returns the
  // record it took and handed back (an address only), or null.
  const void* Dispatch();

  std::unique_ptr<platform::Event> CommandDone;
  platform::ComPtr<IFprnM45> DriverObject;  // used by the dispatches
  alignas(64) OperationLock RunLock;
  std::function<HRESULT(IUnknown** unknown)> CreateDriverObject;
  std::function<void(const std::string& line)> TraceOutput;

  // The hand-over between the operation and the dispatch: a command goes
  // one way; its values come back in it, marked done. Both sides look at
  // these on every command, so they share one cache line and nothing else does.
  struct alignas(64) HandOver {
    std::atomic<SentCommand*> pending{nullptr};  // sent, not yet taken by a dispatch
    std::atomic<uint64_t> sleeper{0};            // serial of the command waited for asleep
    std::atomic<int32_t> pendingNumber{kNoCommand};
  };
  HandOver handOver;

  ~DriverChannel() { delete handOver.pending.load(); }

 private:
  static uintptr_t NextToken() {
    static std::atomic<uintptr_t> next{0};
    return ++next;
  }
  using Registry = std::unordered_map<uintptr_t, std::weak_ptr<DriverChannel>>;
  static constinit inline ProcessRegistry<Registry> registry_;

  const uintptr_t token_;
};

// Makes the command's calls on the driver object of the channel (command 13
// creates it). Raises CommandAbandoned or NoDriverObject as the boxes are answered.
void MakeCommandCalls(DriverChannel& channel, SentCommand& command);
// The same for one of the calls made outside the commands (DirectCall).
void MakeDirectCall(DriverChannel& channel, SentCommand& command, DirectCall call);

}  // namespace qel
