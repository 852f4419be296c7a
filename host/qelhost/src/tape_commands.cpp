// qelhost tape: the last documents of the emulator's paper tape, as lines or
// as a picture.
#include <cstdint>
#include <filesystem>
#include <string>

#include "commands.h"
#include "emulator_control.h"
#include "session.h"
#include "tape_picture.h"

namespace qel::host {

namespace {

// The tear lines among the tape's lines, as the printer recorded them. Where
// its record does not reach (a tape from before it kept one, lines older than
// its newest tears) a whole line of '-' is taken for one.
std::vector<bool> TearLines(const PaperTape& tape) {
  const std::string dashes(kTapeColumns, '-');
  std::vector<bool> tears(tape.lines.size(), false);
  const int64_t recordedFrom = tape.tears.empty() ? INT64_MAX : tape.tears.front();
  size_t next = 0;
  for (size_t i = 0; i < tape.lines.size(); ++i) {
    while (next < tape.tears.size() && tape.tears[next] < tape.starts[i]) ++next;
    if (tape.starts[i] < recordedFrom)
      tears[i] = tape.lines[i] == dashes;
    else
      tears[i] = next < tape.tears.size() && tape.tears[next] == tape.starts[i];
  }
  return tears;
}

}  // namespace

std::vector<TapeLines> TapeDocuments(const TapeLines& tape, const std::vector<bool>& tears) {
  std::vector<TapeLines> documents;
  TapeLines open;
  for (size_t i = 0; i < tape.size(); ++i) {
    if (i < tears.size() && tears[i]) {
      documents.push_back(std::move(open));
      open.clear();
    } else {
      open.push_back(tape[i]);
    }
  }
  if (!open.empty()) documents.push_back(std::move(open));
  return documents;
}

int Tape(Host& host, int last, const std::string& pngFile) {
  const int device = PrinterDevice(host);
  const PaperTape tape = EmulatorTape((std::filesystem::path(host.options().dataDir) / "printer").string(), device);
  std::vector<TapeLines> documents = TapeDocuments(tape.lines, TearLines(tape));
  if (documents.empty()) {
    host.Print("tape: the printer (device " + std::to_string(device) + ") has printed nothing");
    return 1;
  }
  if (last > 0 && static_cast<size_t>(last) < documents.size())
    documents.erase(documents.begin(), documents.end() - last);
  const std::string count = std::to_string(documents.size()) + (documents.size() == 1 ? " document" : " documents");

  if (!pngFile.empty()) {
    std::string error;
    bool written = false;
    const auto draw = [&] { written = WriteTapePicture(documents, pngFile, &error); };
    if (!host.RunOnHostThread(draw)) draw();
    if (!written) {
      host.Print("tape: " + error);
      return 1;
    }
    host.Print("tape: " + count + " of device " + std::to_string(device) + " drawn into " + pngFile);
    return 0;
  }
  host.Print("tape: the last " + count + " of device " + std::to_string(device) + ":");
  for (size_t d = 0; d < documents.size(); ++d) {
    if (d > 0) host.Print("  tape | " + std::string(kTapeColumns, '-'));
    for (const std::string& line : documents[d]) host.Print("  tape | " + line);
  }
  return 0;
}

}  // namespace qel::host
