#include "framework/module_object.h"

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

}  // namespace

CQELDLL::CQELDLL(ComponentFactory factory) : factory_(factory) {}

CQELDLL::~CQELDLL() { DestroyAll(); }

void CQELDLL::DestroyAll() {
  while (Components.Count() > 0) {
    CQELComponent* component = Components.At(Components.Count() - 1);
    Components.Remove(component);
    // Still initialised at unload: the refusal is expected and dropped.
    DestroyQuietly(component);
  }
}

CQELComponent* CQELDLL::Find(int32_t objectId) const {
  for (CQELComponent* component : Components.Items())
    if (component->ObjectID == objectId) return component;
  return nullptr;
}

CQELComponent* CQELDLL::Lookup(int32_t objectId) const {
  CQELComponent* component = Find(objectId);
  if (!component) throw ErrorCode{err::kNoObject};
  return component;
}

bool CQELDLL::Init(InitRequest* request, void* data, uint32_t dataSize) {
  __QEL_ERROR_INFO scratch{};
  __QEL_ERROR_INFO& block = request ? request->Error : scratch;
  return GuardBoundary(block, [&] {
    CheckRecord(request);
    switch (request->Mode) {
      case 1:
        Create(request, data, dataSize);
        break;
      case 2:
        Destroy(request, data, dataSize);
        break;
      default: {
        CQELComponent* component = Lookup(request->ObjectID);
        if (!component->HandleRequest(request, data, dataSize)) throw ErrorCode{err::kFailed};
        break;
      }
    }
  });
}

void CQELDLL::Create(InitRequest* request, void* data, uint32_t dataSize) {
  if (Find(request->ObjectID)) throw ErrorCode{err::kExists};
  if (Components.Count() >= kMaxComponents) throw ErrorCode{err::kLimit};
  CQELComponent* component = factory_();
  try {
    JudgeAnswer(request, component->HandleRequest(request, data, dataSize));
  } catch (...) {
    // A failed creation never enters the list, initialised or not.
    component->MarkCreationFailed();
    DestroyQuietly(component);
    throw;
  }
  Components.Add(component);
}

void CQELDLL::Destroy(InitRequest* request, void* data, uint32_t dataSize) {
  CQELComponent* component = Lookup(request->ObjectID);
  // A failed destroy leaves the component listed (finalised, as far as it got).
  JudgeAnswer(request, component->HandleRequest(request, data, dataSize));
  Components.Remove(component);
  delete component;
}

bool CQELDLL::Perform(PerformRequest* request, void* data, uint32_t dataSize) {
  __QEL_ERROR_INFO scratch{};
  __QEL_ERROR_INFO& block = request ? request->Error : scratch;
  return GuardBoundary(block, [&] {
    CheckRecord(request);
    Lookup(request->ObjectID)->Perform(request, data, dataSize);
  });
}

bool CQELDLL::Direct(DirectRequest* request, void* data, uint32_t dataSize) {
  __QEL_ERROR_INFO scratch{};
  __QEL_ERROR_INFO& block = request ? request->Error : scratch;
  return GuardBoundary(block, [&] {
    CheckRecord(request);
    Lookup(request->ObjectID)->Direct(request, data, dataSize);
  });
}

bool CQELDLL::GetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize) {
  if (!info || infoSize < kMinErrorInfoSize) return true;
  try {
    info->Filled = 0;
    for (CQELComponent* component : Components.Items()) {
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
