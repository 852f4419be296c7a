/*
 * Builds a complete PNG in memory from packed RGB bytes and can store it on disk. EncodePng puts a
 * filter byte before each row, Deflate packs the result, and Chunk frames the pieces with length
 * and checksum. The steps append to byte vectors, so bytes leave in the order of the calls.
 * BitWriter holds back an unfinished byte, which is why Flush has to follow the last code.
 * WritePng checks the pixel buffer's size first, because EncodePng reads it by position.
 */
#include "png_file.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace qel::host {
namespace {

// Built on the first call and kept. Entry n is the byte n after eight shifts through the reflected
// CRC-32 polynomial, which lets Crc take a byte per step.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Returns the running value without the final inversion; Chunk applies that itself.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; ++i) crc = CrcTable()[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void PutBig(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
  PutBig(out, static_cast<uint32_t>(data.size()));
  // The length counts the data alone, but the CRC covers type and data, so the checksum starts
  // after the length field.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// Deflate's bit order: values least significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // Bits(6, 3) sends 0, 1, 1, while Code(6, 3) sends 1, 1, 0.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // Pads an unfinished byte with zero bits; on a byte boundary it adds nothing.
  void Flush() {
    if (used_) out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }

 private:
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) Flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// Also encodes the end mark and the length symbols: 144 becomes 0x190 in nine bits, 256 seven zero
// bits, 280 becomes 0xC0 in eight.
void Literal(BitWriter& bits, uint32_t value) {
  if (value < 144) {
    bits.Code(0x30 + value, 8);
  } else if (value < 256) {
    bits.Code(0x190 + value - 144, 9);
  } else if (value < 280) {
    bits.Code(value - 256, 7);
  } else {
    bits.Code(0xC0 + value - 280, 8);
  }
}

constexpr uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the searches run off the tables.
// Length 20 finds base 19 at index 12: symbol 269, then the remainder 1 in two extra bits.
void Match(BitWriter& bits, uint32_t length, uint32_t distance) {
  size_t l = std::size(kLengthBase) - 1;
  while (kLengthBase[l] > length) --l;
  Literal(bits, static_cast<uint32_t>(257 + l));
  bits.Bits(length - kLengthBase[l], kLengthExtra[l]);
  size_t d = std::size(kDistanceBase) - 1;
  while (kDistanceBase[d] > distance) --d;
  bits.Code(static_cast<uint32_t>(d), 5);
  bits.Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// One block with the fixed codes; matches at the given distances only.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, uint32_t pixel, uint32_t row) {
  std::vector<uint8_t> out;
  BitWriter bits(out);
  bits.Bits(1, 1);  // the last block
  bits.Bits(1, 2);  // fixed Huffman codes
  size_t at = 0;
  while (at < data.size()) {
    uint32_t best = 0, bestDistance = 0;
    for (uint32_t distance : {pixel, row}) {
      if (distance == 0 || distance > 32768 || distance > at) continue;
      // The source may run into the bytes being matched, which deflate allows: a run of one colour
      // is copied from the previous pixel at distance 3.
      uint32_t length = 0;
      while (length < 258 && at + length < data.size() && data[at + length] == data[at + length - distance]) ++length;
      if (length > best) {
        best = length;
        bestDistance = distance;
      }
    }
    // Deflate has no match shorter than three bytes.
    if (best >= 3) {
      Match(bits, best, bestDistance);
      at += best;
    } else {
      Literal(bits, data[at++]);
    }
  }
  Literal(bits, 256);
  bits.Flush();
  return out;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y * stride);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  // The filter byte makes the byte above stride + 1 back. Where that exceeds 32768, Deflate skips
  // the row and tries the previous pixel alone.
  const std::vector<uint8_t> deflated = Deflate(raw, 3, static_cast<uint32_t>(stride + 1));
  zlib.insert(zlib.end(), deflated.begin(), deflated.end());
  // The checksum is taken over the uncompressed rows, filter bytes included.
  PutBig(zlib, Adler32(raw));

  std::vector<uint8_t> header;
  PutBig(header, width);
  PutBig(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", zlib);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  if (rgb.size() < static_cast<size_t>(width) * height * 3) return false;
  const std::vector<uint8_t> bytes = EncodePng(width, height, rgb);
  // A failed open makes the write do nothing and leaves the stream failed, so the return value
  // covers both.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace qel::host
