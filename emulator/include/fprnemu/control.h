#pragma once
// Control side of the printer emulator, for hosts and tests (the module never
// calls it). The printer itself is reached through COM: CLSID_FprnM45 and
// IFprnM45 (qel/fprn.h), served by this same library.
//
// All functions are safe to call from any thread. Device numbers are those the
// driver object selects (1..99). Texts given back are zero-terminated and cut to
// the buffer; each getter of a text returns the full length it needed (without
// the terminator), so a caller can retry with a larger buffer.
#include <stdint.h>

#include "qel/qel_call.h"

#if defined(FPRNEMU_BUILD)
#define FPRNEMU_API QEL_EXPORT
#else
#define FPRNEMU_API QEL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One printed line of a device's paper tape, in UTF-8.
typedef void(QEL_CALL* FprnEmuTapeSink)(void* context, int device, const char* utf8Line);

// Where the printers keep their state (device<N>.json) and paper tapes
// (tape<N>.txt in Windows-1251, tape<N>.utf8.txt). Null or "" keeps state in
// memory only. Printers not yet used are loaded from the new directory on
// first use; returns 0, or -1 when the directory cannot be created.
FPRNEMU_API int QEL_CALL FprnEmuSetStateDirectory(const char* directory);

// Fresh printers for all devices: state files and tapes of the state directory
// are removed, faults and clock offsets cleared. Driver objects stay usable
// (they stay enabled, the new printer is in mode 0).
FPRNEMU_API void QEL_CALL FprnEmuReset(void);
// Forget the in-memory printers; the next call loads them from the state
// directory again, as after a restart of the host.
FPRNEMU_API void QEL_CALL FprnEmuReload(void);

// Printer clock = host local time + offset.
FPRNEMU_API void QEL_CALL FprnEmuSetClockOffset(int device, double seconds);
// Decimal point position of the printer (2: amounts in roubles; 0: x100; 1: x10000).
FPRNEMU_API int QEL_CALL FprnEmuSetPointPosition(int device, int position);

// Faults, by driver method name ("CloseCheck", "GetStatus", "DeviceEnabled",
// "WriteTable" ...; "*" matches every method). The oldest matching rule wins.
// FailNext: the next `count` calls answer `code` and change nothing.
FPRNEMU_API void QEL_CALL FprnEmuFailNext(const char* method, int count, int code);
// FailAlways: every call answers `code` until the faults are cleared.
FPRNEMU_API void QEL_CALL FprnEmuFailAlways(const char* method, int code);
// LoseAnswer: the next `count` calls take effect on the printer, but answer `code`.
FPRNEMU_API void QEL_CALL FprnEmuLoseAnswer(const char* method, int count, int code);
// Clears every fault and stall rule, and lets stalled calls go (as ReleaseStalls).
FPRNEMU_API void QEL_CALL FprnEmuClearFaults(void);
// StallNext: the next `count` calls never answer: the calling thread waits,
// without holding up other devices or this API, until ReleaseStalls (or
// ClearFaults, Reset). Then each takes effect on the printer and answers as
// usual (a fault rule still applies to it).
FPRNEMU_API void QEL_CALL FprnEmuStallNext(const char* method, int count);
// Every method call answers after this many milliseconds, as a real printer's
// mechanics take them (the caller waits, the emulator's lock is not held); 0,
// the default and what Reset sets, answers at once.
FPRNEMU_API void QEL_CALL FprnEmuSetAnswerDelay(int milliseconds);
// Lets every stalled call go on and drops the stall rules not yet used up.
FPRNEMU_API void QEL_CALL FprnEmuReleaseStalls(void);
// How many calls are waiting in a stall right now.
FPRNEMU_API int QEL_CALL FprnEmuStalledCalls(void);

// The call log: every driver call that reaches a printer (a method, enabling,
// a table or clock call) is counted and its method name kept, from the last
// FprnEmuClearCallLog on (at most 10000 names are kept; the count goes on).
FPRNEMU_API void QEL_CALL FprnEmuClearCallLog(void);
FPRNEMU_API int QEL_CALL FprnEmuCallCount(void);
// The names of the logged calls in order, each ended by '\n'.
FPRNEMU_API int QEL_CALL FprnEmuGetCallLog(char* buffer, int size);

// Faults aimed at one call of the call log, whatever its method.
#define FPRNEMU_FAULT_FAIL 1   // the call answers `code` and changes nothing
#define FPRNEMU_FAULT_LOSE 2   // the call takes effect, but answers `code`
#define FPRNEMU_FAULT_STALL 3  // the call waits, as with FprnEmuStallNext; `code` is not used
// Aims a fault at the call numbered `call` (1 = the first call after the last
// FprnEmuClearCallLog). An aimed fault comes before the rules by method name;
// FprnEmuClearFaults and FprnEmuClearCallLog drop the aimed faults not yet used.
FPRNEMU_API void QEL_CALL FprnEmuFaultAtCall(int call, int kind, int code);
// Ends every stalled call without effect: each answers `code`, as a command
// the printer never received. The stall rules not yet used up are dropped.
FPRNEMU_API void QEL_CALL FprnEmuDropStalls(int code);

// The printer's journal, kept in its state (the newest 200 entries): an entry
// for every receipt it closed or cancelled, cash record, report and shift
// opening. It is read in two forms, below and FprnEmuGetClosedDocuments.
//
// The journal as text: a line per entry, oldest first, from the last
// FprnEmuClearJournal on (all the journal keeps when it was not cleared since
// FprnEmuReset or FprnEmuSetStateDirectory; FprnEmuReload keeps the place),
// in UTF-8, each ended by '\n':
//   "receipt #<doc> <sale|return|annulment> | <name> <price> x<quantity> = <sum> | ...
//     | adjustment <amount> | total <amount> | paid <cash> <type 1> <type 2> <type 3>"
//   "cancelled #<doc> <sale|return|annulment>"
//   "cash in #<doc> <amount>", "cash out #<doc> <amount>"
//   "shift <number> opened", "Z-report #<doc> shift <number>", "X-report #<doc>"
// Amounts in roubles with two decimals.
FPRNEMU_API int QEL_CALL FprnEmuGetJournal(int device, char* buffer, int size);
FPRNEMU_API void QEL_CALL FprnEmuClearJournal(void);

// Every printed line also goes to the sink (null: none). The sink is called
// outside the emulator's lock, on the thread of the driver call.
FPRNEMU_API void QEL_CALL FprnEmuSetTapeSink(FprnEmuTapeSink sink, void* context);

// Read-back of a device's state.
FPRNEMU_API int QEL_CALL FprnEmuGetMode(int device);
FPRNEMU_API int QEL_CALL FprnEmuGetCheckState(int device);  // 0 none, 1 sale, 2 return, 3 annulment
FPRNEMU_API int QEL_CALL FprnEmuIsSessionOpen(int device);
FPRNEMU_API int QEL_CALL FprnEmuGetSessionNumber(int device);  // of the open or last shift
FPRNEMU_API int QEL_CALL FprnEmuGetDocNumber(int device);      // of the last printed document
FPRNEMU_API double QEL_CALL FprnEmuGetCashInDrawer(int device);  // roubles
// The last `count` tape lines, UTF-8, each ended by '\n'.
FPRNEMU_API int QEL_CALL FprnEmuGetTapeLines(int device, int count, char* buffer, int size);
// Where the printer tore the paper off: the byte offsets in tape<N>.utf8.txt
// of the tear lines that end its documents (a line of '-' printed as text is
// none), oldest first, as many as `capacity` into `offsets`; returns how many
// it keeps (the newest 1000).
FPRNEMU_API int QEL_CALL FprnEmuGetTapeTears(int device, int64_t* offsets, int capacity);
// Caption text of a purpose, Windows-1251.
FPRNEMU_API int QEL_CALL FprnEmuGetCaption(int device, int purpose, char* buffer, int size);
// Seconds the printer clock runs ahead of host local time (negative: behind).
FPRNEMU_API double QEL_CALL FprnEmuGetClockOffset(int device);
// A printer table field: the integer into *number, the text (Windows-1251) into
// buffer; returns the text's full length, or -1 when the field does not exist.
FPRNEMU_API int QEL_CALL FprnEmuGetTableField(int device, int table, int row, int field, int* number, char* buffer,
                                              int size);

// The journal's fiscal documents: closed receipts and cash records (not
// cancelled receipts, reports or shift openings). A host that lost track of a
// document can look up what the printer did with it.
typedef struct FprnEmuClosedDocument {
  int number;       // the document number
  int type;         // 1 sale, 2 return, 3 annulment receipt; 4 cash in, 5 cash out
  double total;     // roubles: the receipt total or the cash amount
  double closedAt;  // printer clock, OLE date-time (days since 1899-12-30)
} FprnEmuClosedDocument;
// The journal's documents numbered above `afterNumber`, oldest first: as many
// as `capacity` go into `entries`; returns how many there are.
FPRNEMU_API int QEL_CALL FprnEmuGetClosedDocuments(int device, int afterNumber, FprnEmuClosedDocument* entries,
                                                   int capacity);

// A power cut while the state directory is written, for crash tests: the next
// `writes` file writes (a tape append, a state file written aside, its rename)
// go through, the one after only in part, and none after that. The printers go
// on in memory; FprnEmuReload (the restart), FprnEmuReset or
// FprnEmuSetStateDirectory brings the power back. A negative count ends a cut
// not yet reached.
FPRNEMU_API void QEL_CALL FprnEmuCutPowerAfterWrites(int writes);

#ifdef __cplusplus
}
#endif
