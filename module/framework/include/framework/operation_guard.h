#pragma once
// The guarded part of an operation handler: what it raises is written into
// the request's result block by the failure rules shared by the operations.
#include <string>

#include "framework/errors.h"

namespace qel {

// Runs body. A thrown ErrorCode sets Result -2, the code and codeClass, the
// text as the failing step left it; an Exception sets fiscal_err::kGeneric,
// class 3 and its message; anything else the same with kGeneric's text.
// Returns true when body ran through.
template <typename Body>
bool GuardOperation(__QEL_ERROR_INFO& block, int32_t codeClass, Body&& body) {
  try {
    body();
    return true;
  } catch (const ErrorCode& e) {
    SetFailure(block, e.code, codeClass);
  } catch (const Exception& e) {
    SetFailure(block, fiscal_err::kGeneric.code, kClassModule, e.what());
  } catch (...) {
    SetFailure(block, fiscal_err::kGeneric.code, kClassModule, fiscal_err::kGeneric.text);
  }
  return false;
}

}  // namespace qel
