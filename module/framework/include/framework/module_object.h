#pragma once
// CQELDLL: the module object behind the four exports. Owns the list of live
// components in creation order.
//
// The host may call the exports from any of its threads. The list is guarded
// by a lock of its own, and every export call pins the component it works on:
// a destroy takes the component out of the list first, so that no new call
// finds it, then waits until the calls already on it have left, then deletes it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "framework/component.h"
#include "framework/list.h"
#include "qel/host_records.h"

namespace qel {

using ComponentFactory = CQELComponent* (*)();

class CQELDLL {
 public:
  static constexpr size_t kMaxComponents = 3;

  explicit CQELDLL(ComponentFactory factory = &CreateComponent);
  // Module unload: destroys what is left without letting a refusal escape.
  ~CQELDLL();
  CQELDLL(const CQELDLL&) = delete;
  CQELDLL& operator=(const CQELDLL&) = delete;

  // The exports; each returns false only when a fault that is neither an
  // ErrorCode nor an Exception escaped.
  bool Init(InitRequest* request, void* data, uint32_t dataSize);
  bool Perform(PerformRequest* request, void* data, uint32_t dataSize);
  bool Direct(DirectRequest* request, void* data, uint32_t dataSize);
  bool GetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);

  // Destroys every listed component (destructor only, no operation runs).
  void DestroyAll();
  CQELComponent* Find(int32_t objectId) const;  // null when none
  size_t Count() const;

 private:
  // A listed component held by one export call; the last pin of a component
  // that was destroyed meanwhile deletes it.
  class Pin {
   public:
    Pin(CQELDLL& dll, CQELComponent* component);  // under the list lock
    ~Pin();
    Pin(Pin&& other) noexcept : dll_(other.dll_), component_(other.component_) { other.component_ = nullptr; }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    Pin& operator=(Pin&&) = delete;
    CQELComponent* operator->() const { return component_; }
    CQELComponent* Get() const { return component_; }

   private:
    friend class CQELDLL;
    CQELDLL& dll_;
    CQELComponent* component_;
  };

  CQELComponent* FindLocked(int32_t objectId) const;
  Pin Lookup(int32_t objectId);  // raises 13
  // The boundary of an export on a listed component: the record checks, the
  // lookup and pin, then call(component); failures go into the request's block.
  template <typename Request, typename Call>
  bool OnComponent(Request* request, Call&& call);
  int PinsLocked(const CQELComponent* component, bool ofThisThread) const;
  void Create(InitRequest* request, void* data, uint32_t dataSize);
  void Destroy(InitRequest* request, void* data, uint32_t dataSize);

  ComponentFactory factory_;
  mutable std::mutex mutex_;
  std::condition_variable unpinned_;
  // ---- under mutex_ ----
  CQELList<CQELComponent> Components{false};
  std::set<int32_t> creating_;  // ObjectIDs of creations in progress
  struct PinRecord {
    const CQELComponent* component;
    uint64_t thread;
  };
  std::vector<PinRecord> pins_;
  std::set<const CQELComponent*> destroyed_;  // out of the list, waiting for their last pin
};

}  // namespace qel
