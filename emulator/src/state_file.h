#pragma once
// A printer's state as JSON text (texts in UTF-8 there, cp1251 in memory).
#include <string>

#include "printer.h"

namespace qel::emulator {

std::string StateToJson(const PrinterState& state);
// False when the text is not a printer state; `state` is then unchanged.
bool StateFromJson(const std::string& json, PrinterState* state);

}  // namespace qel::emulator
