/*
 * Fills error blocks and their fixed-size text fields. A positive Result means done, and failures
 * are written as -2 with a code and class; the Record functions keep a code that is already there,
 * so the first cause survives.
 */
#include "framework/errors.h"

#include <cstring>

namespace qel {

void SetLongText(char (&field)[1025], std::string_view text) {
  if (text.data() == field) return;  // a text copied onto itself stays
  // The text may point into the field itself, so it is copied before the field is cleared.
  std::string copy(text.substr(0, 1024));
  std::memset(field, 0, sizeof field);
  std::memcpy(field, copy.data(), copy.size());
}

void SetShortText(char (&field)[129], std::string_view text) {
  if (text.data() == field) return;
  std::string copy(text.substr(0, 128));
  std::memset(field, 0, sizeof field);
  std::memcpy(field, copy.data(), copy.size());
}

void ResetBlock(__QEL_ERROR_INFO& block, int32_t objectId, int32_t result) {
  block.ObjectID = objectId;
  block.Result = result;
  block.ErrorCode = 0;
  block.ErrorClass = 0;
  block.TextTag = 0;
  SetLongText(block.Text, "");
}

void SetSuccess(__QEL_ERROR_INFO& block, int32_t objectId) { ResetBlock(block, objectId, 1); }

// Leaves Text alone; the overload below replaces it.
void SetFailure(__QEL_ERROR_INFO& block, uint32_t code, int32_t errorClass) {
  block.Result = -2;
  block.ErrorCode = code;
  block.ErrorClass = errorClass;
  block.TextTag = 0;
}

void SetFailure(__QEL_ERROR_INFO& block, uint32_t code, int32_t errorClass, std::string_view text) {
  SetFailure(block, code, errorClass);
  SetLongText(block.Text, text);
}

void SetRefusal(__QEL_ERROR_INFO& block) {
  block.Result = -2;
  block.ErrorCode = err::kFailed;
  block.ErrorClass = kClassBoundary;
}

// Writes the block before throwing, because ErrorCode carries only the number.
void RaiseWithText(__QEL_ERROR_INFO& block, const FiscalError& failure) {
  SetFailure(block, failure.code, kClassModule, failure.text);
  throw ErrorCode{failure.code};
}

void RecordErrorCode(__QEL_ERROR_INFO& block, uint32_t code) {
  // Whoever wrote a code first keeps it.
  if (block.ErrorCode == 0 && code != 0) SetFailure(block, code, kClassModule);
}

void RecordException(__QEL_ERROR_INFO& block, const std::exception& e) {
  // Code and text are checked separately: a block with a code but no text still gets the
  // exception's message.
  if (block.ErrorCode == 0) SetFailure(block, err::kFailed, kClassModule);
  if (block.Text[0] == 0) SetLongText(block.Text, e.what());
}

}  // namespace qel
