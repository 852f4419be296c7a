#pragma once
// CQELDLL: the module object behind the four exports. Owns the list of live
// components in creation order.
#include <cstddef>
#include <cstdint>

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
  size_t Count() const { return Components.Count(); }

 private:
  CQELComponent* Lookup(int32_t objectId) const;  // raises 13
  void Create(InitRequest* request, void* data, uint32_t dataSize);
  void Destroy(InitRequest* request, void* data, uint32_t dataSize);

  ComponentFactory factory_;
  // No lock of its own: the host creates and destroys components from one place.
  CQELList<CQELComponent> Components{false};
};

}  // namespace qel
