/*
 * Puts C++ types around the emulator's C control API, so that the host works with strings, vectors
 * and structs. Tape lines come in through one callback, which hands them to a process-wide sink
 * that set-up installs and shut-down removes. The remaining functions keep nothing between calls:
 * they put their question or order to the emulator, and the tape reader also splits the tape file
 * in the state directory into lines.
 */
#include "emulator_control.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "fprnemu/control.h"
#include "qel/platform/system.h"

namespace qel::host {
namespace {

std::mutex g_sinkMutex;
std::shared_ptr<TapeSink> g_sink;

// The pointer is copied under the lock and the sink called after it: the sink takes the host's
// output mutex, and a shut-down meanwhile cannot destroy the function in use. A line "TOTAL" from
// device 2 arrives as "#2 TOTAL"; device 1 gets no prefix.
void QEL_CALL OnTapeLine(void*, int device, const char* utf8Line) {
  std::shared_ptr<TapeSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink && *sink && utf8Line) (*sink)((device == 1 ? std::string() : "#" + std::to_string(device) + " ") + utf8Line);
}

}  // namespace

bool EmulatorSetUp(const std::string& stateDirectory, TapeSink sink, std::string* error) {
  if (FprnEmuSetStateDirectory(stateDirectory.c_str()) != 0) {
    if (error) *error = "cannot use " + stateDirectory + " for the printer's state";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::make_shared<TapeSink>(std::move(sink));
  }
  // Registered last, so that the first line to arrive already finds its sink.
  FprnEmuSetTapeSink(&OnTapeLine, nullptr);
  return true;
}

void EmulatorShutDown() {
  FprnEmuSetTapeSink(nullptr, nullptr);
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink.reset();
}

PrinterStatus EmulatorStatus(int device) {
  PrinterStatus status;
  status.mode = FprnEmuGetMode(device);
  status.receipt = FprnEmuGetCheckState(device);
  status.shiftOpen = FprnEmuIsSessionOpen(device) != 0;
  status.shiftNumber = FprnEmuGetSessionNumber(device);
  status.documentNumber = FprnEmuGetDocNumber(device);
  status.cash = FprnEmuGetCashInDrawer(device);
  return status;
}

// The length counts no terminator. Up to 255 bytes fit the buffer; a caption of 300 is fetched
// again into 301 bytes, and the resize to 300 drops the terminator.
std::string EmulatorCaption(int device, int purpose) {
  char buffer[256] = {};
  const int length = FprnEmuGetCaption(device, purpose, buffer, sizeof buffer);
  if (length < static_cast<int>(sizeof buffer)) return buffer;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  FprnEmuGetCaption(device, purpose, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

double EmulatorClockOffset(int device) { return FprnEmuGetClockOffset(device); }

void EmulatorSetClockOffset(int device, double seconds) { FprnEmuSetClockOffset(device, seconds); }

bool EmulatorFault(const std::string& kind, const std::string& method, int count, int code) {
  if (kind == "fail") FprnEmuFailNext(method.c_str(), count, code);
  else if (kind == "lose") FprnEmuLoseAnswer(method.c_str(), count, code);
  else if (kind == "always") FprnEmuFailAlways(method.c_str(), code);
  else if (kind == "clear") FprnEmuClearFaults();
  else return false;
  return true;
}

bool EmulatorTableField(int device, int table, int row, int field, int* number, std::string* text) {
  char buffer[256] = {};
  const int length = FprnEmuGetTableField(device, table, row, field, number, buffer, sizeof buffer);
  if (length < 0) return false;
  *text = std::string(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
  return true;
}

std::vector<ClosedDocument> EmulatorClosedDocuments(int device, int32_t afterNumber) {
  std::vector<FprnEmuClosedDocument> entries;
  int count = FprnEmuGetClosedDocuments(device, afterNumber, nullptr, 0);
  // The count can grow between two calls, so the loop repeats until the vector holds it: 3
  // announced but 4 found means another round with room for 4.
  while (count > static_cast<int>(entries.size())) {
    entries.resize(static_cast<size_t>(count));
    count = FprnEmuGetClosedDocuments(device, afterNumber, entries.data(), count);
  }
  entries.resize(static_cast<size_t>(std::max(count, 0)));
  std::vector<ClosedDocument> documents;
  for (const FprnEmuClosedDocument& e : entries) documents.push_back(ClosedDocument{e.number, e.type, e.total, e.closedAt});
  return documents;
}

PaperTape EmulatorTape(const std::string& stateDirectory, int device) {
  PaperTape tape;
  // Reading the printer first makes the emulator load it, which cuts a tape
  // back to what its saved state accounts for.
  tape.tears.resize(static_cast<size_t>(std::max(FprnEmuGetTapeTears(device, nullptr, 0), 0)));
  tape.tears.resize(static_cast<size_t>(std::max(
      FprnEmuGetTapeTears(device, tape.tears.data(), static_cast<int>(tape.tears.size())), 0)));
  std::string text;
  if (!platform::ReadWholeFile(stateDirectory + "/tape" + std::to_string(device) + ".utf8.txt", &text)) return tape;
  size_t start = 0;
  // The text "ab\ncd\n" gives "ab" at 0 and "cd" at 3; the final newline adds no empty line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    tape.lines.push_back(text.substr(start, end - start));
    tape.starts.push_back(static_cast<int64_t>(start));
    start = end + 1;
  }
  return tape;
}

}  // namespace qel::host
