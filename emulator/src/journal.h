#pragma once
// The two forms the control API gives the printer's journal in: a line of
// text per entry, which tests compare with the host's documents, and the
// fiscal documents alone (closed receipts and cash records), which a host
// that lost track of a document looks up.
#include <string>

#include "printer.h"

namespace qel::emulator {

// The entry as a line of UTF-8 text (fprnemu/control.h, FprnEmuGetJournal).
std::string JournalLine(const JournalEntry& entry);

// The entry's type as a fiscal document: the receipt type (1 sale, 2 return,
// 3 annulment) of a closed receipt, 4 a cash in, 5 a cash out; 0 for entries
// that are no fiscal document (cancelled receipts, reports, shift openings).
int FiscalDocumentType(const JournalEntry& entry);

}  // namespace qel::emulator
