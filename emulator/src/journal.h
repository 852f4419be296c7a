#pragma once
// The journal of what a printer finished: each driver call that closes,
// voids or records a document, or opens or closes a shift, adds a line made
// from the printer's state before and after the call. Tests compare it with
// the host's documents.
#include <string>
#include <vector>

#include "printer.h"

namespace qel::emulator {

// What a call may change that the journal tells about.
struct JournalSnapshot {
  Receipt receipt;
  int lastDocNumber = 0;
  Money cash = 0;
  bool sessionOpen = false;
  int sessionNumber = 0;
};

JournalSnapshot TakeSnapshot(const PrinterState& state);
// The journal lines (UTF-8) of one call of `method` that took effect.
std::vector<std::string> JournalLines(const std::string& method, const JournalSnapshot& before,
                                      const PrinterState& after);

}  // namespace qel::emulator
