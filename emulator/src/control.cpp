// The control C API (fprnemu/control.h) over the process-wide model.
#include "fprnemu/control.h"

#include <algorithm>
#include <cstring>

#include "emulator.h"
#include "journal.h"

using qel::emulator::Emulator;
using qel::emulator::Printer;

namespace {

// Both ends are inclusive, so kMinDevice and kMaxDevice are themselves accepted.
bool ValidDevice(int device) { return device >= qel::emulator::kMinDevice && device <= qel::emulator::kMaxDevice; }

// Returns the full length of the text without the terminator, whatever fits in the buffer, so a
// caller can pass a null buffer to learn the size and then come back with one of that size plus
// one. A text of 10 bytes with size 4 copies 3 bytes and a terminator, and still returns 10.
int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// Takes its return type from the lambda and gives that type's zero value for a device out of
// range: 0, 0.0 or an empty string. A caller that must tell a bad device from a real zero has to
// check ValidDevice itself.
template <typename F>
auto Read(int device, F&& f) -> decltype(f(std::declval<Printer&>())) {
  if (!ValidDevice(device)) return {};
  return Emulator::Instance().Inspect(device, f);
}

}  // namespace

extern "C" {

// A null directory is handed on as an empty one, since a std::string cannot be built from null.
int QEL_CALL FprnEmuSetStateDirectory(const char* directory) {
  return Emulator::Instance().SetStateDirectory(directory ? directory : "") ? 0 : -1;
}

void QEL_CALL FprnEmuReset(void) { Emulator::Instance().Reset(); }

void QEL_CALL FprnEmuReload(void) { Emulator::Instance().Reload(); }

// Has no return value, so a device out of range is ignored without a sign to the caller.
void QEL_CALL FprnEmuSetClockOffset(int device, double seconds) {
  if (!ValidDevice(device)) return;
  Emulator::Instance().Modify(device, [seconds](Printer& p) { p.state().clockOffsetSeconds = seconds; });
}

// Positions 0 to 4 are accepted; anything else gives -1 before the state is touched.
int QEL_CALL FprnEmuSetPointPosition(int device, int position) {
  if (!ValidDevice(device) || position < 0 || position > 4) return -1;
  Emulator::Instance().Modify(device, [position](Printer& p) { p.state().pointPosition = position; });
  return 0;
}

// A count of zero or below adds nothing. This also keeps a caller from passing in the -1 that
// FprnEmuFailAlways uses in place of a count.
void QEL_CALL FprnEmuFailNext(const char* method, int count, int code) {
  if (method && count > 0) Emulator::Instance().AddFault(method, count, code, false);
}

void QEL_CALL FprnEmuFailAlways(const char* method, int code) {
  if (method) Emulator::Instance().AddFault(method, -1, code, false);
}

// Adds the same kind of entry as FprnEmuFailNext but with the last flag true, which is what sets a
// lost answer apart from a plain failure.
void QEL_CALL FprnEmuLoseAnswer(const char* method, int count, int code) {
  if (method && count > 0) Emulator::Instance().AddFault(method, count, code, true);
}

void QEL_CALL FprnEmuClearFaults(void) { Emulator::Instance().ClearFaults(); }

void QEL_CALL FprnEmuStallNext(const char* method, int count) {
  if (method && count > 0) Emulator::Instance().AddStall(method, count);
}

void QEL_CALL FprnEmuReleaseStalls(void) { Emulator::Instance().ReleaseStalls(); }

void QEL_CALL FprnEmuSetAnswerDelay(int milliseconds) { Emulator::Instance().SetAnswerDelay(milliseconds); }

int QEL_CALL FprnEmuStalledCalls(void) { return Emulator::Instance().StalledCalls(); }

void QEL_CALL FprnEmuSetTapeSink(FprnEmuTapeSink sink, void* context) {
  Emulator::Instance().SetTapeSink(sink, context);
}

int QEL_CALL FprnEmuGetMode(int device) {
  return Read(device, [](Printer& p) { return p.state().mode; });
}

int QEL_CALL FprnEmuGetCheckState(int device) {
  return Read(device, [](Printer& p) { return p.state().receipt.type; });
}

int QEL_CALL FprnEmuIsSessionOpen(int device) {
  return Read(device, [](Printer& p) { return p.state().sessionOpen ? 1 : 0; });
}

int QEL_CALL FprnEmuGetSessionNumber(int device) {
  return Read(device, [](Printer& p) { return p.state().sessionNumber; });
}

int QEL_CALL FprnEmuGetDocNumber(int device) {
  return Read(device, [](Printer& p) { return p.state().lastDocNumber; });
}

// Cash is held as a count of hundredths, so a stored 12345 is returned as 123.45.
double QEL_CALL FprnEmuGetCashInDrawer(int device) {
  return Read(device, [](Printer& p) { return static_cast<double>(p.state().cash) / 100.0; });
}

// Each line gets its own newline, the last one included, and the returned length counts them: the
// lines "ab" and "c" give 5.
int QEL_CALL FprnEmuGetTapeLines(int device, int count, char* buffer, int size) {
  std::string text;
  for (const std::string& line : Emulator::Instance().LastTapeLines(device, count)) text += line + "\n";
  return CopyOut(text, buffer, size);
}

int QEL_CALL FprnEmuGetTapeTears(int device, int64_t* offsets, int capacity) {
  const std::vector<int64_t> tears = Read(device, [](Printer& p) { return p.state().tape.tears; });
  for (int i = 0; offsets && i < capacity && static_cast<size_t>(i) < tears.size(); ++i) offsets[i] = tears[i];
  return static_cast<int>(tears.size());
}

int QEL_CALL FprnEmuGetCaption(int device, int purpose, char* buffer, int size) {
  // The lambda returns the caption by value, so the text is a copy that stays good after Inspect
  // returns. A purpose without a caption gives an empty text and so a length of 0, as does a bad
  // device.
  const std::string text = Read(device, [purpose](Printer& p) {
    auto it = p.state().captions.find(purpose);
    return it == p.state().captions.end() ? std::string() : it->second;
  });
  return CopyOut(text, buffer, size);
}

double QEL_CALL FprnEmuGetClockOffset(int device) {
  return Read(device, [](Printer& p) { return p.state().clockOffsetSeconds; });
}

// Returns the length of the field's text, or -1 when the read fails, in which case neither output
// is written. A length of 0 is therefore a success with no text.
int QEL_CALL FprnEmuGetTableField(int device, int table, int row, int field, int* number, char* buffer, int size) {
  int64_t value = 0;
  std::string text;
  const int result = Read(device, [&](Printer& p) { return p.ReadTable(table, row, field, &value, &text); });
  // The device is checked again because Read answers 0 for a bad one, which is also the code for
  // success.
  if (!ValidDevice(device) || result != 0) return -1;
  if (number) *number = static_cast<int>(value);
  return CopyOut(text, buffer, size);
}

// Returns how many documents match, not how many were stored. With 5 matches and a capacity of 2,
// two entries are filled and 5 is returned; null entries just count.
int QEL_CALL FprnEmuGetClosedDocuments(int device, int afterNumber, FprnEmuClosedDocument* entries, int capacity) {
  return Read(device, [&](Printer& p) {
    int count = 0;
    for (const qel::emulator::JournalEntry& e : p.state().journal) {
      const int type = qel::emulator::FiscalDocumentType(e);
      // Journal entries that are not of a fiscal document type give 0 and are skipped, as is the
      // document numbered afterNumber itself.
      if (type == 0 || e.number <= afterNumber) continue;
      // The loop goes on counting when the array is full, so the total stays right.
      if (entries && count < capacity)
        entries[count] = FprnEmuClosedDocument{e.number, type, static_cast<double>(e.total) / 100.0, e.at};
      ++count;
    }
    return count;
  });
}

void QEL_CALL FprnEmuCutPowerAfterWrites(int writes) { Emulator::Instance().CutPowerAfterWrites(writes); }
void QEL_CALL FprnEmuClearCallLog(void) { Emulator::Instance().ClearCallLog(); }

int QEL_CALL FprnEmuCallCount(void) { return Emulator::Instance().CallCount(); }

int QEL_CALL FprnEmuGetCallLog(char* buffer, int size) {
  std::string text;
  for (const std::string& name : Emulator::Instance().CallLog()) text += name + "\n";
  return CopyOut(text, buffer, size);
}

// Calls are counted from 1. The range test needs the fault kinds to stay contiguous from
// FPRNEMU_FAULT_FAIL to FPRNEMU_FAULT_STALL; a new kind outside that range would be ignored here.
void QEL_CALL FprnEmuFaultAtCall(int call, int kind, int code) {
  if (call > 0 && kind >= FPRNEMU_FAULT_FAIL && kind <= FPRNEMU_FAULT_STALL)
    Emulator::Instance().AimFault(call, kind, code);
}

void QEL_CALL FprnEmuDropStalls(int code) { Emulator::Instance().DropStalls(code); }

// A bad device leaves the text empty, so the buffer is still terminated and 0 is returned.
int QEL_CALL FprnEmuGetJournal(int device, char* buffer, int size) {
  std::string text;
  if (ValidDevice(device))
    for (const std::string& line : Emulator::Instance().JournalText(device)) text += line + "\n";
  return CopyOut(text, buffer, size);
}

void QEL_CALL FprnEmuClearJournal(void) { Emulator::Instance().ClearJournal(); }

}  // extern "C"
