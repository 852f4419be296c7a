// The built module, driven only through its four exports with records built
// byte by byte, against the real host libraries and the printer emulator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "emulator_link.h"
#include "fprnemu/control.h"
#include "test_host.h"

namespace qel::abitest {
namespace {

// Expected together with error class 4 when the component's own work fails, as in a refused
// initialisation, destroy or suspension. Requests turned down at the boundary carry class 3 and a
// small code of their own.
constexpr uint32_t kFailedComponentOp = 0xFFFF0000u;

// ---------------------------------------------------------------- boundary

struct BoundaryCase {
  const char* name;
  // With -1 the size field claims one byte less than the minimum; with 16 it claims a longer
  // record, which must be accepted.
  int32_t sizeDelta;  // against the minimum size
  uint32_t version;
  // True addresses object 1, which the test creates beforehand; false addresses 42, which it does
  // not create.
  bool knownObject;
  uint32_t code;
};

// Size is judged before the version, the version before the component.
const BoundaryCase kBoundaryCases[] = {
    {"short record, bad version, unknown object", -1, 2, false, 4},
    {"bad version, unknown object", 0, 2, false, 3},
    {"version 2 on a live object", 0, 2, true, 3},
    {"unknown object", 0, 1, false, 0x0D},
    {"larger record is fine", 16, 0, true, 0},
};

class Boundary : public AbiTest {
 protected:
  // Calls one export with a hand-built request; returns its block.
  Outcome Call(const char* which, const BoundaryCase& c, bool* returned) {
    const bool isPerform = std::string(which) == "QELPerform";
    const size_t minimum = isPerform ? perform::Total : init::Total;
    const size_t blockAt = isPerform ? perform::Block : init::Block;
    // The buffer has the 16 spare bytes in every case, so the size field may claim them without
    // pointing past the end. A short record is short only by its claim.
    Record request(minimum + 16);
    // The sum is done in signed 64 bits so that a delta of -1 gives minimum - 1 instead of
    // wrapping.
    request.U32(0, static_cast<uint32_t>(static_cast<int64_t>(minimum) + c.sizeDelta));
    request.U32(4, c.version);
    request.I32(8, c.knownObject ? 1 : 42);
    if (isPerform) {
      // Operation -1 and mode 0 are requests without side effects, so a row that passes the checks
      // leaves component 1 as it was for the next export.
      request.I32(perform::OperationID, -1);
    } else {
      request.I32(init::Mode, 0);
    }
    // Starts at -1 so that the object ID expected after a success must have been written by the
    // module.
    request.I32(blockAt + block::ObjectID, -1);
    // QELDirectY falls in the last branch and shares the init record layout; QELPerform alone has
    // its own.
    InitFn fn = std::string(which) == "QELInit" ? init_ : isPerform ? perform_ : direct_;
    *returned = fn(request.bytes(), nullptr, 0);
    return BlockAt(request, blockAt);
  }
};

TEST_F(Boundary, ChecksComeInOrderOnEveryExport) {
  // The rows with a known object need component 1 to be alive, or they would end with 0x0D.
  ASSERT_EQ(Create(1).result, 1);
  for (const char* which : {"QELInit", "QELPerform", "QELDirectY"}) {
    for (const BoundaryCase& c : kBoundaryCases) {
      SCOPED_TRACE(std::string(which) + ": " + c.name);
      bool returned = false;
      const Outcome out = Call(which, c, &returned);
      EXPECT_TRUE(returned);
      EXPECT_EQ(out.code, c.code);
      if (c.code != 0) {
        EXPECT_EQ(out.result, -2);
        EXPECT_EQ(out.errorClass, 3);
      } else {
        // An accepted request may answer 0 or 1: QELPerform has nothing to do on a component that
        // is not active, while the mode 0 query answers 1. Only a negative result would be a
        // refusal.
        EXPECT_GE(out.result, 0);
        EXPECT_EQ(out.objectId, 1);
      }
    }
  }
}

// Without a request there is no block to carry an error, so all that can be checked is that the
// exports come back and return true.
TEST_F(Boundary, NullRequestIsRefusedWithoutCrashing) {
  EXPECT_TRUE(init_(nullptr, nullptr, 0));
  EXPECT_TRUE(perform_(nullptr, nullptr, 0));
  EXPECT_TRUE(direct_(nullptr, nullptr, 0));
}

TEST_F(Boundary, ErrorInfoLooksUpOnlyTheComponentThatReported) {
  ASSERT_EQ(Create(1).result, 1);
  // A made-up error block, as if component 1 had failed with 0x1C; no request really fails here.
  // The loop changes just its object ID.
  Record error(block::Size);
  error.I32(block::ObjectID, 1);
  error.I32(block::Result, -2);
  error.U32(block::ErrorCode, 0x1C);
  error.I32(block::ErrorClass, 3);

  struct Case {
    const char* name;
    int32_t objectId;
    uint32_t infoSize;
    bool nullError;
    // The value 1 stands for any nonzero flag, while 0 and the marker are compared exactly.
    uint32_t filledAfter;  // 0xEEEEEEEE: untouched
  };
  const Case cases[] = {
      {"own object", 1, info::Total, false, 1},
      {"unknown object", 77, info::Total, false, 0},
      {"null error block", 1, info::Total, true, 0},
      {"info below 20 bytes", 1, 19, false, 0xEEEEEEEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.I32(block::ObjectID, c.objectId);
    Record info(info::Total);
    info.U32(info::Size, info::Total);
    // The marker tells a flag cleared to zero from one never written. With 19 bytes announced the
    // record must stay untouched, although the real buffer is full size.
    info.U32(info::Filled, 0xEEEEEEEE);
    EXPECT_TRUE(errorInfo_(c.nullError ? nullptr : error.bytes(), info.bytes(), c.infoSize));
    if (c.filledAfter == 1) {
      EXPECT_NE(info.U32(info::Filled), 0u);
      // The code must be the one from the caller's error block, which shows that the block was
      // carried over into the info record.
      EXPECT_EQ(info.U32(info::ErrorCode), 0x1Cu);
    } else {
      EXPECT_EQ(info.U32(info::Filled), c.filledAfter);
    }
  }
  // A missing info record must be tolerated as well; there is nowhere to report it.
  EXPECT_TRUE(errorInfo_(error.bytes(), nullptr, info::Total));
}

// ---------------------------------------------------------------- creation

class Creation : public AbiTest {};

// Rows with two faults fix the order of the checks. Null data with size 10 must give 2 and not 4,
// and with both GUIDs wrong the component's code 8 wins over 7.
TEST_F(Creation, HostContextChecksInOrder) {
  struct Case {
    const char* name;
    // Damages a fresh context before the call; null leaves it intact, for rows whose fault lies in
    // the size, the data pointer or the object ID.
    std::function<void(Record&)> spoil;
    uint32_t size;  // 0: the full context
    bool nullData;
    int32_t objectId;
    uint32_t code;
  };
  const Case cases[] = {
      {"null data beats a short size", nullptr, 10, true, 1, 2},
      {"context one byte short", nullptr, static_cast<uint32_t>(context::Total - 1), false, 1, 4},
      {"component GUID", [](Record& r) { r.U8(context::ComponentGUID + 15, 0); }, 0, false, 1, 8},
      {"kind GUID", [](Record& r) { r.U8(context::KindGUID, 0); }, 0, false, 1, 7},
      {"both GUIDs: component first", [](Record& r) { r.U8(context::ComponentGUID, 0); r.U8(context::KindGUID, 0); },
       0, false, 1, 8},
      {"object ID -1", nullptr, 0, false, -1, 2},
      {"host window zero", [](Record& r) { r.U32(context::Window, 0); }, 0, false, 1, 0x15},
      {"host value zero", [](Record& r) { r.U32(context::Value1, 0); }, 0, false, 1, 0x15},
      {"HostService missing", [](Record& r) { r.Ptr(context::HostService, nullptr); }, 0, false, 1, 9},
      {"HostPerform missing", [](Record& r) { r.Ptr(context::HostPerform, nullptr); r.Ptr(context::Third, nullptr); },
       0, false, 1, 10},
      {"third callback missing", [](Record& r) { r.Ptr(context::Third, nullptr); }, 0, false, 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that one row's damage does not reach the next.
    Record context = MakeContext();
    if (c.spoil) c.spoil(context);
    const uint32_t size = c.size ? c.size : static_cast<uint32_t>(context.size());
    bool returned = false;
    // Mode 1 creates the component. After the refusal a mode 0 query must answer 0x0D; the row
    // with object ID -1 asks about 1 instead.
    const Outcome out = Init(c.objectId, 1, c.nullData ? nullptr : context.bytes(), size, &returned);
    EXPECT_TRUE(returned);
    EXPECT_EQ(out.result, -2);
    EXPECT_EQ(out.code, c.code);
    // Nothing was left behind.
    EXPECT_EQ(Init(c.objectId == -1 ? 1 : c.objectId, 0).code, 0x0Du);
  }
  // The last byte that matters is the language at the end of the context.
  EXPECT_EQ(Create(1).result, 1);
}

TEST_F(Creation, AtMostThreeComponentsLive) {
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(Create(id).result, 1) << id;
  // The refused fourth must not take an entry either, so the query for ID 4 has to answer 0x0D.
  const Outcome fourth = Create(4);
  EXPECT_EQ(fourth.result, -2);
  EXPECT_EQ(fourth.code, 0x18u);
  EXPECT_EQ(Init(4, 0).code, 0x0Du);
  // Mode 2 destroys component 2, which makes room for exactly one more. The limit therefore counts
  // living components, not creations.
  ASSERT_EQ(Init(2, 2).result, 1);
  EXPECT_EQ(Create(4).result, 1);
  EXPECT_EQ(Init(2, 0).code, 0x0Du);
}

TEST_F(Creation, SameObjectIdTwiceLeavesTheFirstAlone) {
  ASSERT_EQ(Create(5).result, 1);
  // Code 5 reports an ID already in use. The query afterwards must still reach the first component
  // under the same ID.
  const Outcome again = Create(5);
  EXPECT_EQ(again.result, -2);
  EXPECT_EQ(again.code, 5u);
  const Outcome first = Init(5, 0);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.objectId, 5);
}

TEST_F(Creation, FailedInitialisationFreesTheObjectId) {
  // The host callback returns false for service 11, so creation fails after the context itself has
  // passed its checks.
  OnService(11, [](View, View) { return std::optional<bool>(false); });
  bool returned = false;
  Record context = MakeContext();
  const Outcome out = Init(3, 1, context.bytes(), static_cast<uint32_t>(context.size()), &returned);
  EXPECT_TRUE(returned);
  EXPECT_EQ(out.result, -2);
  EXPECT_EQ(out.code, kFailedComponentOp);
  EXPECT_EQ(out.errorClass, 4);
  EXPECT_EQ(Init(3, 0).code, 0x0Du);
  // A null handler gives the service back to the test host. Creating ID 3 again then succeeds only
  // if the failed attempt has let go of it; otherwise it would answer 5.
  OnService(11, nullptr);
  EXPECT_EQ(Create(3).result, 1);
}

TEST_F(Creation, StoredConfigurationIsFetchedAtCreation) {
  SetStoredConfiguration(1, "[X]\r\n");
  ASSERT_EQ(Create(1).result, 1);
  const auto reads = Calls(12);
  ASSERT_EQ(reads.size(), 1u);
  // The stored text [X] plus carriage return and line feed makes 5 bytes, so the fetched size must
  // match the stored text without a terminator.
  EXPECT_EQ(reads[0].data.size(), 5u);
  EXPECT_EQ(reads[0].objectId, 1);
}

// --------------------------------------------------- activation and phases

class Activation : public AbiTest {};

TEST_F(Activation, SelfRegistrationTeachesTheHostEveryOperation) {
  // An entry left out of the table would be a null pointer, and the lookups below would then read
  // through it.
  for (const char* guid : kOperationGuids) ASSERT_TRUE(guid);
  EXPECT_EQ(HostOperationId(kOperationGuids[0]), -1) << "a fresh host does not know the component";
  const Outcome out = CreateAndActivate(1);
  ASSERT_EQ(out.result, 1) << out.text;
  // A set drops duplicates, so a size of 14 proves that no two operations share an ID.
  std::set<int32_t> ids;
  for (const char* guid : kOperationGuids) {
    const int32_t id = HostOperationId(guid);
    EXPECT_NE(id, -1) << guid;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 14u);

  // Service 25 comes first; then the GUIDs in table order (after the retry).
  const auto calls = Calls();
  ASSERT_FALSE(calls.empty());
  std::vector<std::vector<uint8_t>> asked;
  bool sawAnnouncement = false;
  for (const auto& c : calls) {
    if (c.mode == 25) sawAnnouncement = true;
    if (c.mode == 1) {
      EXPECT_TRUE(sawAnnouncement) << "request 25 precedes registration";
      asked.push_back(std::vector<uint8_t>(c.data.begin(), c.data.begin() + 16));
    }
  }
  ASSERT_GE(asked.size(), 14u);
  // A fresh host ends the first round early, so only the final 14 lookups are a full pass. With 15
  // lookups in total, lastRound is 1 and entry 0 belongs to the broken-off round.
  const size_t lastRound = asked.size() - 14;
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(asked[lastRound + i], GuidBytes(kOperationGuids[i])) << i;
}

TEST_F(Activation, HostThatNeverLearnsAnOperationFailsWith0x1C) {
  const std::vector<uint8_t> stubborn = GuidBytes(kOperationGuids[4]);
  OnService(1, [&](View request, View data) -> std::optional<bool> {
    // An empty optional leaves the lookup to the test host, so the other operations are learned as
    // usual.
    if (data.Bytes(lookup::Guid, 16) != stubborn) return std::nullopt;
    // The lookup itself succeeds with result 1 but yields ID -1, meaning the operation is unknown.
    // That differs from a failed lookup, which ends in 0x1A.
    data.I32(lookup::Id, -1);
    request.I32(init::Block + block::Result, 1);
    return true;
  });
  const Outcome out = CreateAndActivate(1);
  EXPECT_EQ(out.result, -2);
  EXPECT_EQ(out.code, 0x1Cu);
  // A fresh host stops the first round at the first GUID; after
  // self-registration the second round stops at the stubborn one.
  auto asks = [&](const char* guid) {
    size_t n = 0;
    // The first 16 bytes of a service 1 record are the GUID asked for, so comparing them counts
    // the lookups of one operation.
    for (const auto& c : Calls(1))
      if (std::vector<uint8_t>(c.data.begin(), c.data.begin() + 16) == GuidBytes(guid)) ++n;
    return n;
  };
  EXPECT_EQ(asks(kOperationGuids[0]), 2u);
  EXPECT_EQ(asks(kOperationGuids[4]), 1u);
  EXPECT_EQ(asks(kOperationGuids[5]), 0u);
}

TEST_F(Activation, FailedLookupWithoutCodeIs0x1A) {
  OnService(1, [](View request, View) {
    // The block reports failure but no error code is written to it, so activation has to supply
    // 0x1A of its own.
    request.I32(init::Block + block::Result, -1);
    return std::optional<bool>(true);
  });
  const Outcome out = CreateAndActivate(1);
  EXPECT_EQ(out.result, -2);
  EXPECT_EQ(out.code, 0x1Au);
}

TEST_F(Activation, PhaseRules) {
  ASSERT_EQ(CreateAndActivate(1).result, 1);
  // The table counts from zero: entry 8 is the X report, and operations 11 to 13 are entries 10 to
  // 12.
  const int32_t xReport = HostOperationId(kOperationGuids[8]);
  struct Case {
    const char* name;
    int32_t operation;
    uint8_t phase;
    int32_t result;
  };
  // The phase byte chooses the handler. Where there is no work to do the answer is still 1; only
  // operation -1 gives 0, and that is not an error either.
  const Case cases[] = {
      {"accept-only operation 11", HostOperationId(kOperationGuids[10]), 0x02, 1},
      {"accept-only operation 12", HostOperationId(kOperationGuids[11]), 0x02, 1},
      {"accept-only operation 13", HostOperationId(kOperationGuids[12]), 0x02, 1},
      {"0x0A runs phase 0, which is empty", xReport, 0x0A, 1},
      {"phase 3 is empty", xReport, 0x01, 1},
      {"no phase bit: default handler", xReport, 0x00, 1},
      {"operation without an entry", 0x7FFF0000, 0x02, 1},
      {"no operation", -1, 0x02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before each row, because activation has already dispatched work to the driver and the
    // total is not zero.
    const int before = DispatchCount();
    const Outcome out = Perform(1, c.operation, c.phase);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.code, 0u);
    EXPECT_EQ(out.objectId, 1);
    EXPECT_EQ(DispatchCount(), before) << "no driver command";
  }
}

TEST_F(Activation, InactiveAndSuspendedComponentsDoNothing) {
  ASSERT_EQ(Create(1).result, 1);
  // An ID without an entry goes to the default handler, which answers 1 on an active component and
  // 0 otherwise. That makes it a probe of the state that never reaches the printer.
  const int32_t accept = 0x7FFF0000;
  EXPECT_EQ(Perform(1, accept, 0x02).result, 0) << "not active";
  // The modes used here are 5 to activate, 7 to suspend, 8 to resume and 6 to deactivate.
  ASSERT_EQ(Init(1, 5).result, 1);
  EXPECT_EQ(Perform(1, accept, 0x02).result, 1);
  ASSERT_EQ(Init(1, 7).result, 1);
  EXPECT_EQ(Perform(1, accept, 0x02).result, 0) << "suspended";
  ASSERT_EQ(Init(1, 8).result, 1);
  EXPECT_EQ(Perform(1, accept, 0x02).result, 1) << "resumed";
  ASSERT_EQ(Init(1, 6).result, 1);
  EXPECT_EQ(Perform(1, accept, 0x02).result, 0) << "deactivated";
}

TEST_F(Activation, DriverWorkRunsOnTheHostThreadFromEitherThread) {
  ASSERT_EQ(Create(1).result, 1);
  // From the operation thread: queued for the host thread.
  ASSERT_EQ(Init(1, 5).result, 1);
  const int queued = DispatchCount();
  EXPECT_GT(queued, 0);
  // Deactivated so that the next activation has the driver work to do again.
  ASSERT_EQ(Init(1, 6).result, 1);
  // From the host thread itself: run at once.
  Outcome out{};
  // A host thread that queued the work and then waited for it would be waiting for itself. A
  // result of 1 shows that this does not happen, and the higher count that the work still went
  // through the dispatch path.
  RunOnHostThread([&] { out = Init(1, 5); });
  EXPECT_EQ(out.result, 1) << out.text;
  EXPECT_GT(DispatchCount(), queued);
}

TEST_F(Activation, DestroyWhoseDeactivationFailsKeepsTheComponent) {
  ASSERT_EQ(CreateAndActivate(1).result, 1);
  // Refusing the host's perform callback makes the deactivation inside the destroy fail, since
  // driver work depends on it.
  OnPerform([](View, View) { return std::optional<bool>(false); });  // host refuses driver work
  const Outcome out = Init(1, 2);
  EXPECT_EQ(out.result, -2);
  EXPECT_EQ(out.code, kFailedComponentOp);
  EXPECT_EQ(out.errorClass, 4);
  OnPerform(nullptr);
  // Still in the list, finalised: found, but not initialised.
  EXPECT_EQ(Init(1, 0).code, 0x0Du);
  // Code 5 proves that the entry still occupies its ID, although the query just before answers
  // 0x0D as if it were unknown.
  EXPECT_EQ(Create(1).code, 5u);
  // A direct call failing its object check does not leave the component busy.
  EXPECT_EQ(Direct(1).code, 0x0Du);
  // 0x16 would mean that the failed direct call had left its busy mark behind. The check is made
  // through both exports because either could run into the mark.
  EXPECT_EQ(Perform(1, 1, 0x02).code, 0x0Du) << "not 0x16";
  EXPECT_EQ(Direct(1).code, 0x0Du) << "not 0x16";
}

TEST_F(Activation, DirectCallSucceedsAndClearsItsBusyMark) {
  ASSERT_EQ(CreateAndActivate(1).result, 1);
  const Outcome direct = Direct(1);
  EXPECT_EQ(direct.result, 1);
  EXPECT_EQ(direct.objectId, 1);
  // A mark left by the first direct call would make this request or the direct call after it fail.
  EXPECT_EQ(Perform(1, 0x7FFF0000, 0x02).result, 1);
  EXPECT_EQ(Direct(1).result, 1);
}

// ------------------------------------------------------------------ locks

class Locks : public AbiTest {};

TEST_F(Locks, SameThreadReentryDuringARequestIsADeadlock) {
  ASSERT_EQ(Create(1).result, 1);
  Outcome inner{};
  bool innerReturned = false;
  // Service 25 is called in the middle of activation, while this thread holds the request lock.
  // Calling the module from the handler is therefore a true re-entry.
  OnService(25, [&](View request, View) {
    // Must come back at once with code 1. Waiting here would hang the test, since the lock can be
    // released only by the outer call on the same thread.
    inner = Init(1, 13, nullptr, 0, &innerReturned);
    request.I32(init::Block + block::Result, 1);
    return std::optional<bool>(true);
  });
  const Outcome outer = Init(1, 5);
  EXPECT_TRUE(innerReturned);
  EXPECT_EQ(inner.result, -2);
  EXPECT_EQ(inner.code, 1u);
  EXPECT_EQ(inner.errorClass, 3);
  EXPECT_EQ(inner.text, "[CLASSES]: deadlock !!!");
  EXPECT_EQ(outer.result, 1) << "the outer request is not disturbed: " << outer.text;
}

TEST_F(Locks, SecondThreadWaitsForTheRequestLock) {
  ASSERT_EQ(Create(1).result, 1);
  std::atomic<bool> calling{false};
  std::thread second;
  Outcome secondOut{};
  OnService(25, [&](View request, View) {
    // Started from inside the callback, so the first request certainly holds the lock when the
    // second thread calls in.
    second = std::thread([&] {
      // Set before the call, so the spin loop outside knows only that the thread is about to
      // enter; the sleep covers the rest.
      calling = true;
      secondOut = Init(1, 11);  // fetches the configuration: request 11 on this thread
    });
    while (!calling) std::this_thread::yield();
    // Give a lock that let it through the chance to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    request.I32(init::Block + block::Result, 1);
    return std::optional<bool>(true);
  });
  const std::thread::id first = std::this_thread::get_id();
  const Outcome outer = Init(1, 5);
  // The join comes before secondOut is read and before the calls are examined, so neither is still
  // being written.
  second.join();
  EXPECT_EQ(outer.result, 1);
  EXPECT_EQ(secondOut.result, 1);
  // Every request of the activation came before the second thread's.
  const auto calls = Calls();
  // calls.size() doubles as "no such call". If the first thread made calls 0 to 19 and the second
  // made call 20, lastFirst is 19 and firstSecond is 20; any overlap would put firstSecond below
  // lastFirst.
  size_t lastFirst = 0, firstSecond = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].thread == first) lastFirst = i;
    if (calls[i].thread != first && firstSecond == calls.size()) firstSecond = i;
  }
  ASSERT_LT(firstSecond, calls.size());
  // The earliest foreign call must be the configuration fetch of the second thread, which shows
  // that the comparison is about the right request.
  EXPECT_EQ(calls[firstSecond].mode, 11);
  EXPECT_GT(firstSecond, lastFirst);
}

// The accept-only operations never touch the printer: they answer while an
// operation holds it, on its own thread and on the thread that serves the
// dispatches alike.
TEST_F(Locks, AcceptOnlyOperationsAnswerWhileAnOperationHoldsThePrinter) {
  ASSERT_EQ(CreateAndActivate(1).result, 1);  // the host learns the operations
  // Deactivated again so that the activation below runs in full, with the handler in place and the
  // operation IDs already known to the host.
  ASSERT_EQ(Init(1, 6).result, 1);
  // The answers for one operation, asked on the operation's own thread and on the host thread.
  struct Asked {
    Outcome nested{}, fromHostThread{};
  };
  Asked asked[3];
  OnService(14, [&](View, View data) -> std::optional<bool> {
    // The log line marks a moment when activation is still running and holds the printer. Other
    // log records pass through untouched.
    if (data.Text(logrec::Line, 200).find("Activate end") == std::string::npos) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      const int32_t accept = HostOperationId(kOperationGuids[10 + i]);
      asked[i].nested = Perform(1, accept, 0x02);
      RunOnHostThread([&] { asked[i].fromHostThread = Perform(1, accept, 0x02); });
    }
    return std::nullopt;
  });
  ASSERT_EQ(Init(1, 5).result, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kOperationGuids[10 + i]);
    EXPECT_EQ(asked[i].nested.result, 1);
    EXPECT_EQ(asked[i].nested.code, 0u);
    EXPECT_EQ(asked[i].fromHostThread.result, 1);
    EXPECT_EQ(asked[i].fromHostThread.code, 0u);
  }
}

// The host's thread asks to suspend or deactivate while an operation waits
// for an answer on another thread: refused, as the component's own failure,
// and nothing changes, so that the request asked again really closes.
TEST_F(Locks, SuspendOrDeactivateRefusedDuringAnOperationChangesNothing) {
  ASSERT_EQ(CreateAndActivate(1).result, 1);
  const int32_t xReport = HostOperationId(kOperationGuids[8]);
  const int32_t noEntry = 0x7FFF0000;  // answered by the default handler while active
  int32_t reportData = 0;
  Outcome suspend{}, deactivate{};
  // Service 16 is the retry dialog, raised by the faulty report below. While this handler runs,
  // the report is still open and waiting for its answer.
  OnService(16, [&](View request, View data) {
    RunOnHostThread([&] {
      suspend = Init(1, 7);
      deactivate = Init(1, 6);
    });
    // Answer 4 declines the retry, so the report ends with -2 instead of running again.
    data.I32(dialog::Answer, 4);
    request.I32(init::Block + block::Result, 1);
    return std::optional<bool>(true);
  });
  EmulatorFail("Report", 0x72);
  EXPECT_EQ(Perform(1, xReport, 0x02, &reportData, sizeof reportData).result, -2);
  EmulatorClearFaults();
  // The handler must go before the next requests, or a later dialog would overwrite suspend and
  // deactivate.
  OnService(16, nullptr);
  for (const Outcome* refused : {&suspend, &deactivate}) {
    EXPECT_EQ(refused->result, -2);
    EXPECT_EQ(refused->code, kFailedComponentOp);
    EXPECT_EQ(refused->errorClass, 4);
  }
  // Both probes are needed: the default handler shows that the component is active, the report
  // that its printer is still open.
  EXPECT_EQ(Perform(1, noEntry, 0x02).result, 1) << "still active and not suspended";
  EXPECT_EQ(Perform(1, xReport, 0x02, &reportData, sizeof reportData).result, 1) << "with its operations";

  // Asked again, the suspension closes the printer: after resuming, the
  // printer does not answer until the component is activated afresh.
  ASSERT_EQ(Init(1, 7).result, 1);
  EXPECT_EQ(Perform(1, noEntry, 0x02).result, 0);
  ASSERT_EQ(Init(1, 8).result, 1);
  // The component is active again after resuming, so the report is attempted and fails with -2. An
  // inactive one would answer 0 without trying, as the last two checks show.
  const Outcome closed = Perform(1, xReport, 0x02, &reportData, sizeof reportData);
  EXPECT_EQ(closed.result, -2);
  EXPECT_NE(closed.text.find("Method name: ocSetMode ResultCode: -1\n"), std::string::npos) << closed.text;
  ASSERT_EQ(Init(1, 6).result, 1);
  EXPECT_EQ(Perform(1, noEntry, 0x02).result, 0);
  EXPECT_EQ(Perform(1, xReport, 0x02, &reportData, sizeof reportData).result, 0);
}

// ------------------------------------------------------------------ boxes

class Boxes : public AbiTest {
 protected:
  // The host learns the operations from the build's message file; after
  // that the tests may put their own texts in its place.
  void ActivateOnceThenClose() {
    ASSERT_EQ(CreateAndActivate(1).result, 1);
    ASSERT_EQ(Init(1, 6).result, 1);
    // Forgets the calls of the preparation, so that the tests count only their own dialogs.
    ClearCalls();
  }
};

TEST_F(Boxes, FailedAnnouncementIsShownUnlessTheCodeIs32) {
  ASSERT_EQ(Create(1).result, 1);
  // 5 stands for an ordinary code, 32 is the one that must stay silent.
  for (uint32_t code : {5u, 32u}) {
    SCOPED_TRACE(code);
    ClearCalls();
    OnService(25, [code](View request, View) {
      request.I32(init::Block + block::Result, -2);
      request.U32(init::Block + block::ErrorCode, code);
      return std::optional<bool>(true);
    });
    EXPECT_EQ(Init(1, 5).result, 1) << "a failed announcement does not stop activation";
    const auto boxes = Calls(15);
    if (code == 32) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      View box(const_cast<uint8_t*>(boxes[0].data.data()), boxes[0].data.size());
      EXPECT_EQ(boxes[0].data.size(), msgbox::Total);
      EXPECT_EQ(box.I32(msgbox::Style), 1);
      // The number is that of the service that failed, here the announcement.
      EXPECT_EQ(box.I32(msgbox::Number), 25);
      EXPECT_EQ(box.I32(msgbox::Source), 1);
      ASSERT_TRUE(boxes[0].pointed.has_value());
      // The box refers to an error block, which must hold the code the host gave and not a general
      // one.
      EXPECT_EQ(boxes[0].pointed->code, 5u);
    }
    // Puts the component back to inactive, so that the second code meets a fresh activation and
    // its announcement.
    ASSERT_EQ(Init(1, 6).result, 1);
  }
}

TEST_F(Boxes, RetryDialogUsesTheMessageFileOrTheEnglishDefault) {
  ActivateOnceThenClose();
  // Caption from the file; the open-failure text is missing there.
  WriteMessageFile("[messages.0409]\r\n1=Please confirm\r\n");
  EmulatorFail("DeviceEnabled", -1);
  // Declining the retry keeps the count at one dialog; the fault stays set, so another attempt
  // would fail and ask again.
  SetDialogAnswer(4);
  const Outcome out = Init(1, 5);
  EXPECT_EQ(out.result, -2);
  EXPECT_EQ(out.code, 0xB0003u);  // the final failure wrote its code first
  const auto dialogs = Calls(16);
  ASSERT_EQ(dialogs.size(), 1u);
  View d(const_cast<uint8_t*>(dialogs[0].data.data()), dialogs[0].data.size());
  EXPECT_EQ(dialogs[0].data.size(), dialog::Total);
  EXPECT_EQ(d.I32(dialog::Buttons), 12);
  EXPECT_EQ(d.I32(dialog::Hundred), 100);
  EXPECT_EQ(d.Text(dialog::Caption, 129), "Please confirm");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // whatever follows the question is left open.
  EXPECT_EQ(d.Text(dialog::Text, 1025).rfind("/L/BError: Failed to open fiscal printer. Retry?", 0), 0u)
      << d.Text(dialog::Text, 1025);
}

TEST_F(Boxes, DialogTextIsCutAt1024) {
  ActivateOnceThenClose();
  // 1010 characters from the file leave room for just 14 more, so the text put together for the
  // dialog passes the limit and is cut inside what follows.
  WriteMessageFile("[messages.0409]\r\n19=" + std::string(1010, 'x') + "\r\n");
  EmulatorFail("DeviceEnabled", -1);
  SetDialogAnswer(4);
  EXPECT_EQ(Init(1, 5).code, 0xB0003u);
  const auto dialogs = Calls(16);
  ASSERT_EQ(dialogs.size(), 1u);
  View d(const_cast<uint8_t*>(dialogs[0].data.data()), dialogs[0].data.size());
  const std::string text = d.Text(dialog::Text, 1025);
  // The field is read over 1025 bytes, so a 1024-character result means that a terminator was kept
  // at the end.
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 1010), std::string(1010, 'x'));
}

TEST_F(Boxes, RetryAnsweredYesRunsTheCommandAgain) {
  ASSERT_EQ(Create(1).result, 1);
  EmulatorFail("DeviceEnabled", -1);
  int asked = 0;
  OnService(16, [&](View request, View data) {
    ++asked;
    // The fault is lifted while the question is open, so the repeated command can succeed.
    if (asked == 1) EmulatorClearFaults();
    // Answer 3 asks for the command to run again, where 4 gives up.
    data.I32(dialog::Answer, 3);
    request.I32(init::Block + block::Result, 1);
    return std::optional<bool>(true);
  });
  const Outcome out = Init(1, 5);
  EXPECT_EQ(out.result, 1) << out.text;
  // One question and a successful activation together show that the retry ran and did not ask
  // again.
  EXPECT_EQ(asked, 1);
}

// ------------------------------------------------ one printer, one component

constexpr uint32_t kPrinterInUse = 0xB0043;

class Devices : public AbiTest {
 protected:
  // The host keeps for each component a configuration naming its device.
  void SetDevice(int32_t objectId, int device) {
    SetStoredConfiguration(objectId, "[GENERAL]\r\nATOLDEVICENUMBER=" + std::to_string(device) + "\r\n");
  }
  static std::string InUse(int device, int32_t holder) {
    return "The fiscal printer on device " + std::to_string(device) + " is already open in component " +
           std::to_string(holder) + ".";
  }
  // Refused with the code of its own and the text naming the device and the holder.
  void ExpectRefused(int32_t objectId, int device, int32_t holder) {
    SCOPED_TRACE("component " + std::to_string(objectId));
    const Outcome out = Init(objectId, 5);
    EXPECT_EQ(out.result, -2);
    EXPECT_EQ(out.code, kPrinterInUse);
    EXPECT_EQ(out.errorClass, 3);
    EXPECT_EQ(out.text, InUse(device, holder));
    // The default handler answers 1 on an active component, so 0 shows that the refused activation
    // left nothing switched on.
    EXPECT_EQ(Perform(objectId, 0x7FFF0000, 0x02).result, 0) << "not active";
  }
};

TEST_F(Devices, APrinterOpenInOneComponentIsRefusedToTheOthersUntilItIsClosed) {
  for (int32_t id : {1, 2, 3}) {
    SetDevice(id, 1);
    ASSERT_EQ(Create(id).result, 1);
  }
  ASSERT_EQ(Init(1, 5).result, 1);
  ExpectRefused(2, 1, 1);
  ExpectRefused(3, 1, 1);
  const auto logs = Calls(14);
  // The last log record belongs to the refusal of component 3 and must name device 1 and holder 1.
  ASSERT_FALSE(logs.empty());
  View last(const_cast<uint8_t*>(logs.back().data.data()), logs.back().data.size());
  EXPECT_NE(last.Text(logrec::Line, logrec::LineField).find(InUse(1, 1)), std::string::npos) << "and logged";

  // Closed by a deactivation, a suspension, a destroy: free for the next.
  ASSERT_EQ(Init(1, 6).result, 1);
  ASSERT_EQ(Init(2, 5).result, 1);
  ExpectRefused(1, 1, 2);
  // A suspended component gives up its printer although it has not been deactivated, so component
  // 3 can open it.
  ASSERT_EQ(Init(2, 7).result, 1);
  ASSERT_EQ(Init(3, 5).result, 1);
  // Resuming does not open the printer again. It succeeds while component 3 holds the device, and
  // the next refusal must name 3 as the holder, not 2.
  ASSERT_EQ(Init(2, 8).result, 1);
  ExpectRefused(1, 1, 3);
  ASSERT_EQ(Init(3, 2).result, 1);
  ASSERT_EQ(Init(1, 5).result, 1);
}

TEST_F(Devices, PrintersOnOtherDevicesAndFailedOpeningsDoNotBlock) {
  SetDevice(1, 1);
  SetDevice(2, 2);
  SetDevice(3, 2);
  for (int32_t id : {1, 2, 3}) ASSERT_EQ(Create(id).result, 1);
  ASSERT_EQ(Init(1, 5).result, 1);
  // The open of device 2 fails and is not retried: the device stays free.
  EmulatorFail("DeviceEnabled", -1);
  SetDialogAnswer(4);
  EXPECT_EQ(Init(2, 5).code, 0xB0003u);
  EmulatorClearFaults();
  // Component 3 names the same device as 2, so this works only if the failed opening has left no
  // claim. The refusal after it shows that the claim now belongs to 3.
  EXPECT_EQ(Init(3, 5).result, 1);
  ExpectRefused(2, 2, 3);
}

// --------------------------------------------------- a configured component

class Configured : public AbiTest {
 protected:
  // The host holds this configuration for the component.
  void StoreConfiguration(const std::string& text) { SetStoredConfiguration(1, text); }
  // Tender check data as the host lays it out: a count and a pointer.
  Outcome CheckTenders(const std::vector<int32_t>& tenders) {
    // The pointer follows the 4-byte count without padding, which gives 12 bytes in a 64-bit build
    // and 8 in a 32-bit one. A plain struct could insert a gap, so both values are copied in byte
    // by byte.
    std::vector<uint8_t> data(4 + sizeof(void*), 0);
    const uint32_t count = static_cast<uint32_t>(tenders.size());
    // The record holds only the address of the IDs, so the vector has to live until Perform
    // returns. An empty one passes a count of 0.
    const int32_t* ids = tenders.data();
    std::memcpy(data.data(), &count, 4);
    std::memcpy(data.data() + 4, &ids, sizeof ids);
    return Perform(1, HostOperationId(kOperationGuids[1]), 0x02, data.data(), static_cast<uint32_t>(data.size()));
  }
};

TEST_F(Configured, ActivationWritesCaptionsAndTheTenderCheckNamesUnmappedTenders) {
  // Only tender 1 is mapped to a payment mean. The second header line is a single blank, to be
  // told apart from one that is missing.
  StoreConfiguration(
      "[PAYMENTMEAN0]\r\nNAME=CASH\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
      "[HEADERLINES]\r\nLINE0=Shop one\r\nLINE1= \r\n[FOOTERLINES]\r\nLINE0=Thank you\r\n");
  ASSERT_EQ(CreateAndActivate(1).result, 1);
  char caption[64] = {};
  ASSERT_GE(FprnEmuGetCaption(1, 72, caption, sizeof caption), 0);
  EXPECT_STREQ(caption, "Shop one");
  ASSERT_GE(FprnEmuGetCaption(1, 73, caption, sizeof caption), 0);
  // The buffer still holds "Shop one" from the read before, so an empty string proves that this
  // read really delivered one.
  EXPECT_STREQ(caption, "") << "a single blank is written as an empty caption";
  ASSERT_GE(FprnEmuGetCaption(1, 69, caption, sizeof caption), 0);
  EXPECT_STREQ(caption, "Thank you");

  // Tender 1 is mapped and must not be listed; 7 and 12 appear in the order they were passed.
  const Outcome unmapped = CheckTenders({1, 7, 12});
  EXPECT_EQ(unmapped.result, -2);
  EXPECT_EQ(unmapped.code, 0xB0001u);
  EXPECT_EQ(unmapped.text, "Tenders not mapped:  7 12.");
  EXPECT_EQ(CheckTenders({1}).result, 1);
  // An empty list has nothing unmapped and passes.
  EXPECT_EQ(CheckTenders({}).result, 1);

  EXPECT_EQ(Init(1, 6).result, 1);
  EXPECT_EQ(Init(1, 2).result, 1);
}

}  // namespace
}  // namespace qel::abitest
