#pragma once
// A PNG writer for the host's screenshots: 8-bit RGB, deflated with the fixed
// Huffman codes and matches against the previous pixel and the row above,
// which is what a picture of a dialog is mostly made of.
#include <cstdint>
#include <string>
#include <vector>

namespace qel::host {

// rgb: width * height pixels, three bytes each (red, green, blue), top row
// first. False when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

// The file's bytes, for the tests.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

}  // namespace qel::host
