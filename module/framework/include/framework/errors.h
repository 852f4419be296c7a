#pragma once
// The two kinds of failure inside the module, and the result-block rules.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/error_codes.h"
#include "qel/host_records.h"

namespace qel {

// A failure carrying a 32-bit error code (thrown by value).
struct ErrorCode {
  uint32_t code;
};

// The run-time exception of the module: the stand-in for the dialog
// library's Exception, carrying its message (cp1251).
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EQELDeadlock : public Exception {
 public:
  EQELDeadlock() : Exception("[CLASSES]: deadlock !!!") {}
};

class EQELLivinglock : public Exception {
 public:
  EQELLivinglock() : Exception("[CLASSES]: livinglock !!!") {}
};

constexpr int32_t kClassModule = 3;    // raised inside the module
constexpr int32_t kClassBoundary = 4;  // refused at a boundary

// Long text rule: zero-fill the 1025 bytes, copy at most 1024 characters.
void SetLongText(char (&field)[1025], std::string_view text);
void SetShortText(char (&field)[129], std::string_view text);
template <size_t N>
void SetFixedText(char (&field)[N], std::string_view text) {  // at most N-1 characters
  for (auto& c : field) c = 0;
  for (size_t i = 0; i < text.size() && i + 1 < N; ++i) field[i] = text[i];
}

// The data record of a request: missing (2) or shorter than the record (4)
// is refused before anything reads it.
inline void RequireRecord(const void* data, uint32_t dataSize, uint32_t minimum) {
  if (!data) throw ErrorCode{err::kNullData};
  if (dataSize < minimum) throw ErrorCode{err::kTooSmall};
}

// A host record's count with the array it counts: a count above 0 without
// the array is missing data (2), refused before anything walks it.
inline void RequireArray(uint32_t count, const void* array) {
  if (count > 0 && !array) throw ErrorCode{err::kNullData};
}

// Block states the module writes.
void ResetBlock(__QEL_ERROR_INFO& block, int32_t objectId, int32_t result);  // code/class 0, empty text
void SetSuccess(__QEL_ERROR_INFO& block, int32_t objectId);
void SetFailure(__QEL_ERROR_INFO& block, uint32_t code, int32_t errorClass);  // Result -2, TextTag 0, text kept
void SetFailure(__QEL_ERROR_INFO& block, uint32_t code, int32_t errorClass, std::string_view text);
// A call refused at a boundary: Result -2, code 1, class 4. Text and TextTag
// stay as the refusing side left them.
void SetRefusal(__QEL_ERROR_INFO& block);
// Writes the failure with its default text (Result -2, class 3) and raises its code.
[[noreturn]] void RaiseWithText(__QEL_ERROR_INFO& block, const FiscalError& failure);

// The last step of every export: runs body; an ErrorCode or Exception is
// turned into the block; true unless some other fault escaped (then the block
// is left as is, and the export answers false).
template <typename Body>
bool GuardBoundary(__QEL_ERROR_INFO& block, Body&& body);

void RecordErrorCode(__QEL_ERROR_INFO& block, uint32_t code);
void RecordException(__QEL_ERROR_INFO& block, const std::exception& e);

template <typename Body>
bool GuardBoundary(__QEL_ERROR_INFO& block, Body&& body) {
  try {
    body();
    return true;
  } catch (const ErrorCode& e) {
    RecordErrorCode(block, e.code);
    return true;
  } catch (const Exception& e) {
    RecordException(block, e);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qel
