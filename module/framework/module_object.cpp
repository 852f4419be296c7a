#include "framework/module_object.h"

#include <algorithm>
#include <cstring>

#include "qel/platform/sync.h"

namespace qel {

namespace {

// Smallest info record the error-information call fills: the host library
// owns the layout up to the error class.
constexpr uint32_t kMinErrorInfoSize = 20;

// Judges the component's answer to a request mode: a fault of another kind is
// a refusal (class 4); a non-positive result raises the block's code.
void JudgeAnswer(InitRequest* request, bool handled) {
  __QEL_ERROR_INFO& block = request->Error;
  if (!handled) {
    SetFailure(block, err::kFailed, kClassBoundary);
    throw ErrorCode{err::kFailed};
  }
  if (block.Result <= 0) throw ErrorCode{block.ErrorCode ? block.ErrorCode : err::kFailed};
}

// Destroys a component; its refusal or a held lock is dropped.
void DestroyQuietly(CQELComponent* component) {
  try {
    delete component;
  } catch (...) {
  }
}

template <typename Record>
void CheckRecord(const Record* request) {
  if (!request) throw ErrorCode{err::kFailed};
  if (request->Size < sizeof(Record)) throw ErrorCode{err::kTooSmall};
  if (request->Version > kMaxRecordVersion) throw ErrorCode{err::kVersion};
}

// Runs body behind the boundary checks, its outcome written into the
// request's result block. A record whose declared size ends before its block
// does is refused (4) into the bytes it declares and no further: what lies
// beyond them is not the caller's record.
template <typename Record, typename Body>
bool GuardRecord(Record* request, Body&& body) {
  __QEL_ERROR_INFO scratch{};
  if (!request || request->Size >= sizeof(Record))
    return GuardBoundary(request ? request->Error : scratch, [&] {
      CheckRecord(request);
      body();
    });
  uint8_t* const record = reinterpret_cast<uint8_t*>(request);
  const size_t blockAt = static_cast<size_t>(reinterpret_cast<uint8_t*>(&request->Error) - record);
  const size_t inside = request->Size > blockAt ? std::min(request->Size - blockAt, sizeof scratch) : 0;
  std::memcpy(&scratch, record + blockAt, inside);
  const bool processed = GuardBoundary(scratch, [&] { CheckRecord(request); });
  std::memcpy(record + blockAt, &scratch, inside);
  return processed;
}

}  // namespace

CQELDLL::CQELDLL(ComponentFactory factory) : factory_(factory) {}

CQELDLL::~CQELDLL() { DestroyAll(); }

// ---- pins ----

CQELDLL::Pin::Pin(CQELDLL& dll, CQELComponent* component) : dll_(dll), component_(component) {
  dll_.pins_.push_back({component, platform::CurrentThreadId()});
}

CQELDLL::Pin::~Pin() {
  if (!component_) return;
  CQELComponent* last = nullptr;
  {
    std::lock_guard<std::mutex> lock(dll_.mutex_);
    const uint64_t self = platform::CurrentThreadId();
    for (auto it = dll_.pins_.begin(); it != dll_.pins_.end(); ++it) {
      if (it->component == component_ && it->thread == self) {
        dll_.pins_.erase(it);
        break;
      }
    }
    if (dll_.PinsLocked(component_, false) == 0 && dll_.destroyed_.erase(component_)) last = component_;
  }
  dll_.unpinned_.notify_all();
  if (last) DestroyQuietly(last);
}

int CQELDLL::PinsLocked(const CQELComponent* component, bool ofThisThread) const {
  const uint64_t self = platform::CurrentThreadId();
  int count = 0;
  for (const PinRecord& pin : pins_)
    if (pin.component == component && (!ofThisThread || pin.thread == self)) ++count;
  return count;
}

// ---- the list ----

void CQELDLL::DestroyAll() {
  std::vector<CQELComponent*> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = Components.Items();
    Components.Clear();
  }
  // Still initialised at unload: the refusal is expected and dropped.
  for (auto it = left.rbegin(); it != left.rend(); ++it) DestroyQuietly(*it);
}

CQELComponent* CQELDLL::FindLocked(int32_t objectId) const {
  for (CQELComponent* component : Components.Items())
    if (component->ObjectID == objectId) return component;
  return nullptr;
}

CQELComponent* CQELDLL::Find(int32_t objectId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked(objectId);
}

size_t CQELDLL::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Components.Count();
}

CQELDLL::Pin CQELDLL::Lookup(int32_t objectId) {
  std::lock_guard<std::mutex> lock(mutex_);
  CQELComponent* component = FindLocked(objectId);
  if (!component) throw ErrorCode{err::kNoObject};
  return Pin(*this, component);
}

bool CQELDLL::Init(InitRequest* request, void* data, uint32_t dataSize) {
  return GuardRecord(request, [&] {
    switch (request->Mode) {
      case kInitCreate: Create(request, data, dataSize); break;
      case kInitDestroy: Destroy(request, data, dataSize); break;
      default: {
        Pin component = Lookup(request->ObjectID);
        if (!component->HandleRequest(request, data, dataSize)) throw ErrorCode{err::kFailed};
        break;
      }
    }
  });
}

void CQELDLL::Create(InitRequest* request, void* data, uint32_t dataSize) {
  const int32_t objectId = request->ObjectID;
  {
    // The ObjectID and the place among the three are held while the new
    // component initialises outside the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (FindLocked(objectId) || creating_.count(objectId)) throw ErrorCode{err::kExists};
    if (Components.Count() + creating_.size() >= kMaxComponents) throw ErrorCode{err::kLimit};
    creating_.insert(objectId);
  }
  struct Reservation {
    CQELDLL& dll;
    int32_t id;
    ~Reservation() {
      std::lock_guard<std::mutex> lock(dll.mutex_);
      dll.creating_.erase(id);
    }
  } reservation{*this, objectId};
  CQELComponent* component = factory_();
  try {
    JudgeAnswer(request, component->HandleRequest(request, data, dataSize));
  } catch (...) {
    // A failed creation never enters the list, initialised or not.
    component->MarkCreationFailed();
    DestroyQuietly(component);
    throw;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Components.Add(component);
}

void CQELDLL::Destroy(InitRequest* request, void* data, uint32_t dataSize) {
  Pin pin = Lookup(request->ObjectID);
  // A failed destroy leaves the component listed (finalised, as far as it got).
  JudgeAnswer(request, pin->HandleRequest(request, data, dataSize));
  CQELComponent* component = pin.Get();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!Components.Remove(component)) return;
    destroyed_.insert(component);
    // The calls of other threads leave; calls of this thread that this destroy
    // came from (a host answering inside one of them) cannot, so the last of
    // them deletes the component when it leaves.
    unpinned_.wait(lock, [&] { return PinsLocked(component, false) == PinsLocked(component, true); });
    const uint64_t self = platform::CurrentThreadId();
    for (auto it = pins_.begin(); it != pins_.end(); ++it) {
      if (it->component == component && it->thread == self) {
        pins_.erase(it);
        break;
      }
    }
    pin.component_ = nullptr;
    if (PinsLocked(component, true) > 0) return;
    destroyed_.erase(component);
  }
  delete component;
}

template <typename Request, typename Call>
bool CQELDLL::OnComponent(Request* request, Call&& call) {
  return GuardRecord(request, [&] {
    Pin component = Lookup(request->ObjectID);
    call(*component.Get());
  });
}

bool CQELDLL::Perform(PerformRequest* request, void* data, uint32_t dataSize) {
  return OnComponent(request, [&](CQELComponent& component) { component.Perform(request, data, dataSize); });
}

bool CQELDLL::Direct(DirectRequest* request, void* data, uint32_t dataSize) {
  return OnComponent(request, [&](CQELComponent& component) { component.Direct(request, data, dataSize); });
}

bool CQELDLL::GetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize) {
  if (!info || infoSize < kMinErrorInfoSize) return true;
  try {
    info->Filled = 0;
    std::vector<Pin> components;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      components.reserve(Components.Count());
      for (CQELComponent* component : Components.Items()) components.emplace_back(*this, component);
    }
    for (const Pin& component : components) {
      if (info->Filled != 0) break;
      if (component->Busy || !error) continue;
      try {
        component->GetErrorInfo(error, info, infoSize);
      } catch (...) {
        // Not this component's error.
        info->Filled = 0;
      }
    }
  } catch (...) {
  }
  return true;
}

}  // namespace qel
