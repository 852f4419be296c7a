#pragma once
// The emulator's paper tape as a person sees it: documents, each ended by the
// printer's tear line, and their picture on a strip of receipt paper.
#include <string>
#include <vector>

namespace qel::host {

// Characters of a printed line; the printer ends every document with a line
// of this many '-' where the paper is torn off.
inline constexpr int kTapeColumns = 32;

// The look of the picture, which the tests measure.
inline constexpr const char* kTapeFontFamily = "DejaVu Sans Mono";  // monospaced, with Cyrillic
inline constexpr int kTapeFontPixels = 18;
inline constexpr int kTapeMargin = 16;                  // paper left and right of the text, above and below it
inline constexpr int kTapeTearHeight = 28;              // the band of a tear line between two documents
inline constexpr unsigned kTapeTearColour = 0x9E9E9Eu;  // its dashes, drawn without smoothing

using TapeLines = std::vector<std::string>;  // UTF-8

// The documents of a tape, oldest first, each without its tear line. Lines
// after the last tear line are a document still being printed. `tears` marks
// the tear lines (a line of '-' printed as text is none).
std::vector<TapeLines> TapeDocuments(const TapeLines& tape, const std::vector<bool>& tears);

// Draws the documents one under the other on white paper, kTapeColumns wide,
// with a tear line between two, and writes the picture as a PNG file. False,
// with the reason, when this build draws no pictures, no monospaced font is
// found or the file cannot be written.
bool WriteTapePicture(const std::vector<TapeLines>& documents, const std::string& pngFile, std::string* error);

}  // namespace qel::host
