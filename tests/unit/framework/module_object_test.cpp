// The module object behind the exports: boundary checks, the component list,
// error information and what locks do across threads.
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>
#include <thread>

#include "fixture.h"

namespace qel::test {
namespace {

// Drives a CQELDLL through Init, Perform, Direct and GetErrorInfo with a scripted component and
// reads the outcome from the request's error block, since a refused call returns true as well. An
// init request carries its meaning in a mode: 1 creates a component, 5 activates it, 2 destroys
// it, 7 and 8 suspend and resume it. The component records what it ran in the fixture's behaviour,
// which also holds the hooks that let a test act in the middle of an operation. The threaded tests
// park one call in such a hook with atomics, so that the other call meets it at a known point.
class ModuleObjectTest : public FrameworkTest {};

// ---- boundary checks, in order, on all four exports ----

struct BoundaryCase {
  const char* name;
  int32_t sizeDelta;   // added to the record's size
  uint32_t version;
  int32_t objectId;    // 5 is the live component
  uint32_t expected;
};

// Each row breaks one check fewer than the row above, so the code it gets tells which check came
// first. Row one is a byte short, has version 2 and names object 77, and must report kTooSmall.
// With the size right the same request reports kVersion, and with the version right too,
// kNoObject.
const BoundaryCase kBoundaryCases[] = {
    {"size before version and object", -1, 2, 77, err::kTooSmall},
    {"version before object", 0, 2, 77, err::kVersion},
    {"unknown object", 0, 1, 77, err::kNoObject},
    {"version 0 is fine", 0, 0, 5, 0},
};

TEST_F(ModuleObjectTest, BoundaryChecksRunInOrderOnEveryExport) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 5));
  // Object 5 has to be live and active before the loop, or the accepted row would fail for a
  // reason of its own.
  InitRequest activate = Run(dll, 5, 5);
  ASSERT_EQ(activate.Error.Result, 1);
  for (const BoundaryCase& c : kBoundaryCases) {
    SCOPED_TRACE(c.name);
    InitRequest init = Init(c.objectId, 0);
    init.Size += c.sizeDelta;
    init.Version = c.version;
    // True means processed, not accepted: the refusal shows only in the error block.
    EXPECT_TRUE(dll.Init(&init, nullptr, 0));
    EXPECT_EQ(init.Error.ErrorCode, c.expected);

    DirectRequest direct = Init(c.objectId, 0);
    direct.Size += c.sizeDelta;
    direct.Version = c.version;
    EXPECT_TRUE(dll.Direct(&direct, nullptr, 0));
    EXPECT_EQ(direct.Error.ErrorCode, c.expected);

    PerformRequest perform = Perform(c.objectId, 1, kPhase2);
    perform.Size += c.sizeDelta;
    perform.Version = c.version;
    EXPECT_TRUE(dll.Perform(&perform, nullptr, 0));
    EXPECT_EQ(perform.Error.ErrorCode, c.expected);
    // The accepted row pins the code alone; Result and ErrorClass are checked only for refusals.
    if (c.expected) {
      EXPECT_EQ(perform.Error.Result, -2);
      EXPECT_EQ(perform.Error.ErrorClass, kClassModule);
    }
  }
  // Null requests are processed (true) without touching anything.
  EXPECT_TRUE(dll.Init(nullptr, nullptr, 0));
  EXPECT_TRUE(dll.Perform(nullptr, nullptr, 0));
  EXPECT_TRUE(dll.Direct(nullptr, nullptr, 0));
  EXPECT_TRUE(dll.GetErrorInfo(nullptr, nullptr, 0));
  // Neither the refused rows nor the null calls added or removed a component.
  EXPECT_EQ(dll.Count(), 1u);
}

TEST_F(ModuleObjectTest, SizeCheckUsesTheRecordSize) {
  CQELDLL dll(&MakeTestComponent);
  InitRequest init = Init(5, 1);
  // Plain numbers instead of sizeof, so the test also fails if a record shrinks to the size given
  // here. Perform below has its own limit and must still refuse 1071 bytes.
  init.Size = 1059;
  HostContext context = Context();
  EXPECT_TRUE(dll.Init(&init, &context, sizeof context));
  EXPECT_EQ(init.Error.ErrorCode, err::kTooSmall);
  PerformRequest perform = Perform(5, 1, kPhase2);
  perform.Size = 1071;
  EXPECT_TRUE(dll.Perform(&perform, nullptr, 0));
  EXPECT_EQ(perform.Error.ErrorCode, err::kTooSmall);
  // The refused request had mode 1, so a component would be listed here if the size were checked
  // too late.
  EXPECT_EQ(dll.Count(), 0u);
}

// A record whose declared size ends inside its result block is refused into
// the bytes it declares, and not a byte past them is written.
TEST_F(ModuleObjectTest, AShortRecordIsAnsweredOnlyInsideTheSizeItDeclares) {
  CQELDLL dll(&MakeTestComponent);
  constexpr uint8_t kUntouched = 0;  // a clean block, as a host hands it over
  for (uint32_t size : {0u, 4u, 20u, 27u, 40u, 1059u}) {
    SCOPED_TRACE(size);
    for (int exportCall = 0; exportCall < 3; ++exportCall) {
      // The buffer has room for a whole PerformRequest whatever size it declares, so a write past
      // the declared end lands in bytes that the loop below can look at.
      std::vector<uint8_t> bytes(sizeof(PerformRequest), kUntouched);
      // The declared size is the first four bytes of the record.
      std::memcpy(bytes.data(), &size, sizeof size);
      bool processed = false;
      if (exportCall == 0) processed = dll.Init(reinterpret_cast<InitRequest*>(bytes.data()), nullptr, 0);
      if (exportCall == 1) processed = dll.Perform(reinterpret_cast<PerformRequest*>(bytes.data()), nullptr, 0);
      if (exportCall == 2) processed = dll.Direct(reinterpret_cast<DirectRequest*>(bytes.data()), nullptr, 0);
      EXPECT_TRUE(processed);
      // The test itself wrote the four size bytes, so the search starts behind them even when less
      // is declared: at byte 4 for sizes 0 and 4, at byte 27 for size 27.
      for (size_t at = std::max<size_t>(size, sizeof size); at < bytes.size(); ++at)
        ASSERT_EQ(bytes[at], kUntouched) << "export " << exportCall << " wrote byte " << at;
    }
  }
  // Declared just short of the record: the whole refusal fits.
  std::vector<uint8_t> bytes(sizeof(InitRequest), 0);
  // One byte short is still refused, but now the error block lies wholly inside the declared size
  // and can be read back.
  const uint32_t size = sizeof(InitRequest) - 1;
  std::memcpy(bytes.data(), &size, sizeof size);
  EXPECT_TRUE(dll.Init(reinterpret_cast<InitRequest*>(bytes.data()), nullptr, 0));
  EXPECT_EQ(reinterpret_cast<InitRequest*>(bytes.data())->Error.ErrorCode, err::kTooSmall);
  EXPECT_EQ(reinterpret_cast<InitRequest*>(bytes.data())->Error.Result, -2);
}

// ---- component list ----

TEST_F(ModuleObjectTest, AtMostThreeComponentsAndUniqueObjectIds) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  ASSERT_TRUE(Create(dll, 2));

  // Only two of the three places are taken here, so the refusal can come only from the repeated
  // ObjectID.
  InitRequest twice = Init(1, 1);
  HostContext context = Context();
  EXPECT_TRUE(dll.Init(&twice, &context, sizeof context));
  EXPECT_EQ(twice.Error.ErrorCode, err::kExists);
  EXPECT_EQ(twice.Error.Result, -2);
  EXPECT_TRUE(dll.Find(1)->Initialised);  // the first one untouched

  ASSERT_TRUE(Create(dll, 3));
  // ObjectID 4 is new, so here only the limit can refuse.
  InitRequest fourth = Init(4, 1);
  EXPECT_TRUE(dll.Init(&fourth, &context, sizeof context));
  EXPECT_EQ(fourth.Error.ErrorCode, err::kLimit);
  EXPECT_EQ(behaviour.destroyed, 0);  // refused before one was made
  EXPECT_EQ(dll.Count(), 3u);

  // Destroying object 2 frees its place, and object 4, refused a moment ago, can then be created.
  EXPECT_EQ(Run(dll, 2, 2).Error.Result, 1);
  EXPECT_EQ(behaviour.destroyed, 1);
  EXPECT_EQ(dll.Find(2), nullptr);
  EXPECT_TRUE(Create(dll, 4));
}

TEST_F(ModuleObjectTest, HostContextFailureDestroysTheNewComponent) {
  CQELDLL dll(&MakeTestComponent);
  InitRequest request = Init(8, 1);
  HostContext context = Context();
  // The component is made before the host context is found wanting, so the failure path has to
  // delete it: destroyed goes to 1 and the list stays empty.
  context.HostService = nullptr;
  EXPECT_TRUE(dll.Init(&request, &context, sizeof context));
  EXPECT_EQ(request.Error.ErrorCode, err::kNoHostService);
  EXPECT_EQ(behaviour.destroyed, 1);
  EXPECT_EQ(dll.Count(), 0u);
}

TEST_F(ModuleObjectTest, DestroyWhoseDeactivationFailsStaysListedButFinalised) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 6));
  ASSERT_EQ(Run(dll, 6, 5).Error.Result, 1);
  // Set only after the activation, so that the destroy below is the first request to meet the
  // failure.
  behaviour.failDeactivate = true;
  behaviour.events.clear();

  InitRequest destroy = Run(dll, 6, 2);
  EXPECT_EQ(destroy.Error.Result, -2);
  EXPECT_EQ(destroy.Error.ErrorCode, err::kLifecycle);
  // The failed deactivation does not stop the finalisation, which is why the component ends up
  // listed but no longer Initialised.
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"deactivate", "finalize"}));
  ASSERT_NE(dll.Find(6), nullptr);
  EXPECT_FALSE(dll.Find(6)->Initialised);
  EXPECT_EQ(behaviour.destroyed, 0);

  // To Init and Perform the leftover entry counts as no object, yet it still holds its ObjectID: a
  // new creation with 6 gets kExists, not a second component.
  EXPECT_EQ(Run(dll, 6, 0).Error.ErrorCode, err::kNoObject);
  PerformRequest perform = Perform(6, 1, kPhase2);
  EXPECT_TRUE(dll.Perform(&perform, nullptr, 0));
  EXPECT_EQ(perform.Error.ErrorCode, err::kNoObject);
  InitRequest again = Init(6, 1);
  HostContext context = Context();
  EXPECT_TRUE(dll.Init(&again, &context, sizeof context));
  EXPECT_EQ(again.Error.ErrorCode, err::kExists);

  // DestroyAll removes such a leftover; destroyed was still 0 before this call.
  dll.DestroyAll();
  EXPECT_EQ(behaviour.destroyed, 1);
}

TEST_F(ModuleObjectTest, UnloadDestroysComponentsStillInitialised) {
  {
    // The inner scope runs the module object's destructor before the checks. Object 1 is left
    // initialised and object 2 also active, so both states are met at unload.
    CQELDLL dll(&MakeTestComponent);
    ASSERT_TRUE(Create(dll, 1));
    ASSERT_TRUE(Create(dll, 2));
    ASSERT_EQ(Run(dll, 2, 5).Error.Result, 1);
    behaviour.events.clear();
  }  // no request mode 2 came: the destructors refuse, and that stays inside
  EXPECT_EQ(behaviour.destroyed, 2);
  EXPECT_TRUE(behaviour.events.empty());  // no deactivation or finalisation at unload
}

TEST_F(ModuleObjectTest, DestroyingAnInitialisedComponentIsRefused) {
  // Used without a module object, because that would keep the destructor's exception inside, as
  // the unload test shows.
  auto* component = new TestComponent();
  InitRequest request = Init(3, 1);
  HostContext context = Context();
  ASSERT_TRUE(component->HandleRequest(&request, &context, sizeof context));
  ASSERT_TRUE(component->Initialised);
  try {
    // The exception arrives here only because the destructor is allowed to throw; thrown from a
    // noexcept one it would end the process. Delete releases the memory even so, so component must
    // not be used afterwards.
    delete component;
    FAIL() << "destroyed while initialised";
  } catch (const __QEL_ERROR_INFO& refusal) {
    // What is thrown is the error record itself, filled in like the block of a refused request.
    EXPECT_EQ(refusal.ObjectID, 3);
    EXPECT_EQ(refusal.Result, -2);
    EXPECT_EQ(refusal.ErrorCode, 1u);
    EXPECT_EQ(refusal.ErrorClass, kClassModule);
    EXPECT_STREQ(refusal.Text, "[OBJECTS]: object still alive");
  }
}

TEST_F(ModuleObjectTest, DestroyingAComponentWhoseLockIsHeldFails) {
  auto* component = new TestComponent();
  // The component was never initialised, so the refusal for a live object does not come into play
  // and the held lock is what fails.
  component->RequestLock.Enter();
  try {
    delete component;
    FAIL() << "destroyed with a held lock";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "[CLASSES]: sync object in use");
  }
}

TEST_F(ModuleObjectTest, OtherModesMustBeHandled) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  InitRequest other = Run(dll, 1, 99);
  EXPECT_EQ(other.Error.Result, 0);  // reset and nothing done
  EXPECT_EQ(other.Error.ObjectID, 1);
  EXPECT_EQ(other.Error.ErrorCode, 0u);
  // Unlike the unknown mode 99, which ends with code 0, mode 3 is refused with an error of its
  // own.
  InitRequest unsupported = Init(1, 3);
  char data[44] = {};
  EXPECT_TRUE(dll.Init(&unsupported, data, sizeof data));
  EXPECT_EQ(unsupported.Error.ErrorCode, err::kUnsupported);
}

// ---- error information ----

TEST_F(ModuleObjectTest, ErrorInfoIsAskedOfTheComponentThatReportedIt) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  ASSERT_TRUE(Create(dll, 2));
  __QEL_ERROR_INFO error{};
  ErrorInfoRequest info{};
  // Neither 0 nor 1, so either answer proves that the call wrote the field and a remaining 9 that
  // it did not.
  info.Filled = 9;

  error.ObjectID = 2;
  EXPECT_TRUE(dll.GetErrorInfo(&error, &info, sizeof info));
  EXPECT_EQ(info.Filled, 1u);
  EXPECT_EQ(libs.errorInfoObjects, (std::vector<int32_t>{2}));

  // No component has ObjectID 5, so Filled is set to 0 and nobody is asked.
  error.ObjectID = 5;
  info.Filled = 9;
  EXPECT_TRUE(dll.GetErrorInfo(&error, &info, sizeof info));
  EXPECT_EQ(info.Filled, 0u);

  // A busy component (a direct call running) is not asked.
  error.ObjectID = 2;
  dll.Find(2)->Busy = true;
  EXPECT_TRUE(dll.GetErrorInfo(&error, &info, sizeof info));
  EXPECT_EQ(info.Filled, 0u);
  dll.Find(2)->Busy = false;

  // A record too small for the indicator is left alone.
  info.Filled = 9;
  EXPECT_TRUE(dll.GetErrorInfo(&error, &info, 19));
  EXPECT_EQ(info.Filled, 9u);
  EXPECT_TRUE(dll.GetErrorInfo(nullptr, &info, sizeof info));
  EXPECT_EQ(info.Filled, 0u);
  // Still the one lookup for object 2 from the start: none of the later calls got as far as the
  // library.
  EXPECT_EQ(libs.errorInfoObjects.size(), 1u);
}

// ---- direct calls ----

TEST_F(ModuleObjectTest, DirectCallSucceedsAndNeverLeavesTheComponentBusy) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  ASSERT_EQ(Run(dll, 1, 5).Error.Result, 1);
  DirectRequest direct = Init(1, 0);
  EXPECT_TRUE(dll.Direct(&direct, nullptr, 0));
  EXPECT_EQ(direct.Error.Result, 1);
  EXPECT_EQ(direct.Error.ObjectID, 1);

  CQELComponent* component = dll.Find(1);
  DirectRequest wrong = Init(2, 0);  // fails the component's object check
  // Called on the component itself, since the module object would answer kNoObject for ObjectID 2
  // and the exception would never arise. Busy must be cleared on this path too, or each later
  // operation would be refused with kBusy.
  EXPECT_THROW(component->Direct(&wrong, nullptr, 0), ErrorCode);
  EXPECT_FALSE(component->Busy);
  // The fake host hands out operation numbers at registration, so the number is looked up by GUID.
  PerformRequest perform = Perform(1, host.OperationIdOf(kTestOperationGuid), kPhase2);
  EXPECT_TRUE(dll.Perform(&perform, nullptr, 0));
  EXPECT_EQ(perform.Error.Result, 1);

  component->Busy = true;  // as while a direct call runs on another thread
  EXPECT_TRUE(dll.Perform(&perform, nullptr, 0));
  EXPECT_EQ(perform.Error.ErrorCode, err::kBusy);
  component->Busy = false;
}

// ---- locks across requests ----

TEST_F(ModuleObjectTest, SameThreadReentryDuringARequestModeIsADeadlock) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  InitRequest inner = Init(1, 0);
  bool innerReturned = false;
  // Runs on the same thread inside the outer activation, so the nested Init meets a RequestLock
  // that its own caller holds. Waiting would never end; it has to be refused instead.
  behaviour.onActivate = [&](InitRequest*) { innerReturned = dll.Init(&inner, nullptr, 0); };

  InitRequest outer = Run(dll, 1, 5);
  EXPECT_TRUE(innerReturned);
  EXPECT_EQ(inner.Error.Result, -2);
  EXPECT_EQ(inner.Error.ErrorCode, 1u);
  EXPECT_EQ(inner.Error.ErrorClass, kClassModule);
  EXPECT_STREQ(inner.Error.Text, "[CLASSES]: deadlock !!!");
  // The nested refusal stays in the inner request: the outer activation completes and gives the
  // lock back.
  EXPECT_EQ(outer.Error.Result, 1);
  EXPECT_TRUE(dll.Find(1)->Active);
  EXPECT_FALSE(dll.Find(1)->RequestLock.Held());
}

TEST_F(ModuleObjectTest, SecondThreadWaitsForTheRunningRequestMode) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 1));
  ASSERT_EQ(Run(dll, 1, 5).Error.Result, 1);
  behaviour.events.clear();

  std::atomic<bool> inSuspend{false}, release{false}, secondDone{false};
  // Holds the suspend open until release is set. Its last act is to record its end, so a resume
  // that overlapped it would show up earlier in events.
  behaviour.onSuspend = [&](InitRequest*) {
    inSuspend = true;
    while (!release) std::this_thread::yield();
    behaviour.events.push_back("suspend end");
  };
  std::thread first([&] { Run(dll, 1, 7); });
  while (!inSuspend) std::this_thread::yield();
  std::thread second([&] {
    Run(dll, 1, 8);
    secondDone = true;
  });
  // Give the second thread every chance to slip past the lock.
  for (int i = 0; i < 2000 && !secondDone; ++i) std::this_thread::yield();
  // EXPECT rather than ASSERT: leaving the test here would destroy threads that are still
  // joinable, which ends the process, and release would never be set.
  EXPECT_FALSE(secondDone);
  release = true;
  first.join();
  second.join();
  // Read only after both joins, when no thread can still be adding to events.
  EXPECT_EQ(behaviour.events, (std::vector<std::string>{"suspend", "suspend end", "resume"}));
}

// ---- exports from several threads ----

// The host destroys a component while another thread's operation still runs
// on it: the destroy takes the component out of the list at once and waits
// for the operation before the component goes.
TEST_F(ModuleObjectTest, DestroyWaitsForTheOperationsInFlight) {
  CQELDLL dll(&MakeTestComponent);
  ASSERT_TRUE(Create(dll, 5));
  ASSERT_EQ(Run(dll, 5, 5).Error.Result, 1);
  std::atomic<bool> running{false}, destroyReturned{false}, goneWhileRunning{false};
  behaviour.onPhase2 = [&](PerformRequest*) {
    running = true;
    while (dll.Find(5)) std::this_thread::yield();  // the destroy has begun
    // Time for a destroy that does not wait to return and set destroyReturned, which the next line
    // would then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    goneWhileRunning = destroyReturned.load();
  };
  PerformRequest perform = Perform(5, host.OperationIdOf(kTestOperationGuid), kPhase2);
  std::thread cashier([&] { EXPECT_TRUE(dll.Perform(&perform, nullptr, 0)); });
  while (!running) std::this_thread::yield();
  // Started only once the operation is running; had the destroy come first, Perform would find no
  // object. It blocks on this thread until the hook has finished.
  InitRequest destroy = Run(dll, 5, 2);
  destroyReturned = true;
  cashier.join();
  EXPECT_EQ(destroy.Error.Result, 1);
  EXPECT_FALSE(goneWhileRunning.load()) << "destroyed under a running operation";
  // The operation ends normally although its component had already left the list.
  EXPECT_EQ(perform.Error.Result, 1);
  EXPECT_EQ(behaviour.destroyed, 1);
  EXPECT_EQ(dll.Count(), 0u);
}

// A creation in progress holds its ObjectID and its place among the three.
TEST_F(ModuleObjectTest, ACreationInProgressCountsForTheIdAndTheLimit) {
  CQELDLL dll(&MakeTestComponent);
  std::atomic<bool> initialising{false}, release{false};
  behaviour.onInitialize = [&](InitRequest* request) {
    // Only the creation of object 9 is held up, and only once. Objects 10 and 11 leave at the
    // first test without touching the flag, so they can be created meanwhile.
    if (request->ObjectID != 9 || initialising.exchange(true)) return;
    while (!release) std::this_thread::yield();
  };
  bool first = false;
  std::thread slow([&] { first = Create(dll, 9); });
  while (!initialising) std::this_thread::yield();

  HostContext context = Context();
  InitRequest twice = Init(9, 1);
  EXPECT_TRUE(dll.Init(&twice, &context, sizeof context));
  EXPECT_EQ(twice.Error.ErrorCode, err::kExists);
  EXPECT_TRUE(Create(dll, 10));
  EXPECT_TRUE(Create(dll, 11));
  // The pending 9 plus the finished 10 and 11 make three, so 12 is refused although only two
  // creations have completed.
  InitRequest fourth = Init(12, 1);
  EXPECT_TRUE(dll.Init(&fourth, &context, sizeof context));
  EXPECT_EQ(fourth.Error.ErrorCode, err::kLimit);
  release = true;
  // Joined before first is read, as the other thread writes it without a lock.
  slow.join();
  EXPECT_TRUE(first);
  EXPECT_EQ(dll.Count(), 3u);
  EXPECT_NE(dll.Find(9), nullptr);
}

}  // namespace
}  // namespace qel::test
