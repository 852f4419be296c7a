#pragma once
// Reads a fuzz input from its front, field by field. An exhausted input
// reads as zero bytes, so every prefix of an input is an input too and a
// short seed describes a small, plain case.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian; each byte read in its own statement, in order.
  uint16_t U16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double Double() {
    const uint64_t low = U32();
    const uint64_t bits = low | static_cast<uint64_t>(U32()) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void Bytes(void* to, size_t count) {
    auto* out = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < count; ++i) out[i] = Byte();
  }

  // A small identifier: one byte below 0xF0 gives itself, so that inputs
  // name the same items, tenders and clients often; above, a whole int32
  // (0xF0 gives -1).
  int32_t SmallId() {
    const uint8_t b = Byte();
    if (b < 0xF0) return b;
    return b == 0xF0 ? -1 : I32();
  }

  // A money amount or quantity. The first byte picks: an edge value (low 5
  // bits index the table below), whole kopecks of a 16-bit number, its
  // negative, a raw double, or a small whole number.
  double Amount() {
    const uint8_t b = Byte();
    switch (b >> 5) {
      case 0:
        return Edge(b & 31);
      case 1:
      case 2:
        return U16() / 100.0;
      case 3:
        return -(U16() / 100.0);
      case 4:
        return Double();
      case 5:
        return I32() / 100.0;
      default:
        return b & 31;
    }
  }

  // Fills a text field of width bytes. A length byte below 0xFF copies that
  // many bytes (at most width - 1) and a terminator; 0xFF fills the whole
  // field with the next byte (0 read as 'A'), leaving it without a terminator.
  void Text(char* field, size_t width) {
    std::memset(field, 0, width);
    const uint8_t length = Byte();
    if (length == 0xFF) {
      const uint8_t fill = Byte();
      std::memset(field, fill ? fill : 'A', width);
      return;
    }
    const size_t n = length < width ? length : width - 1;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = Byte();
      field[i] = static_cast<char>(c ? c : 'a');
    }
  }
  template <size_t N>
  void Text(char (&field)[N]) {
    Text(field, N);
  }

 private:
  static double Edge(int index) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double table[32] = {
        0.0, 1.0, -1.0, 0.01, 0.005, 10.0, 50.0, 100.0,
        999999.99, 1000000.0, 999999.995, -999999.99,
        922337203685477.0,                        // largest whole OLE currency
        922337203685478.0,                        // just past it
        1e15, 1e300, -1e300,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        inf, -inf,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        -0.0, 0.1 + 0.2, 9007199254740993.0, 2147483648.0, -2147483649.0, 4294967296.0, 0.3333333333333333,
    };
    return table[index & 31];
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace qel::fuzz
