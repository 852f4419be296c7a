#pragma once
// A printer's state as JSON text (texts in UTF-8 there, cp1251 in memory).
#include <memory>
#include <string>

#include "printer.h"

namespace qel::emulator {

// Writes one printer's state after every call. A journal entry never changes
// once recorded, so each is converted once and kept for the writes after it.
class StateWriter {
 public:
  StateWriter();
  ~StateWriter();

  std::string ToJson(const PrinterState& state);

 private:
  struct Journal;
  std::unique_ptr<Journal> journal_;
};

// False when the text is not a printer state; `state` is then unchanged.
bool StateFromJson(const std::string& json, PrinterState* state);

}  // namespace qel::emulator
