#pragma once
// The wire layout of the host records, as byte offsets. Written out here on
// purpose instead of taken from the record structs: a layout mistake in the
// structs must show up as a failing test, not cancel itself out. Every
// pointer field takes the pointer width, and each later offset moves with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qel::abitest {

constexpr size_t P = sizeof(void*);

namespace block {  // __QEL_ERROR_INFO
constexpr size_t ObjectID = 0, Result = 4, ErrorCode = 8, ErrorClass = 12, TextTag = 16, Text = 18;
constexpr size_t TextField = 1025, Size = 1044;
}  // namespace block
namespace init {  // InitRequest and DirectRequest
constexpr size_t Size = 0, Version = 4, ObjectID = 8, Mode = 12, Block = 16, Total = 1060;
}
namespace perform {  // PerformRequest
constexpr size_t Size = 0, Version = 4, ObjectID = 8, SourceID = 12, UserID = 16, OperationID = 20, Reserved = 24,
                 PhaseFlags = 27, Block = 28, Total = 1072;
}
namespace context {  // HostContext
constexpr size_t ComponentGUID = 0, KindGUID = 16, HostService = 32, HostPerform = 32 + P, Third = 32 + 2 * P,
                 Window = 32 + 3 * P, Value1 = 36 + 3 * P, Value2 = 40 + 3 * P, Language = 44 + 3 * P,
                 Total = 48 + 3 * P;
}
namespace msgbox {  // service request 15
constexpr size_t Style = 8, Purpose = 12, Number = 16, Source = 20, ErrorInfo = 24, Language = 24 + P,
                 Text = 26 + P, Text2 = 1052 + P, Answer = 1740 + P, Total = 1744 + P;
}
namespace dialog {  // service requests 16 and 27
constexpr size_t Buttons = 12, Purpose = 16, TextLanguage = 20, Text = 22, CaptionLanguage = 1048, Caption = 1050,
                 Hundred = 1316, Option1 = 1868, Option2 = 1872, Answer = 1876, Total = 1892, WithParamsTotal = 2024;
}
namespace logrec {  // service request 14
constexpr size_t Guid = 0, Line = 16, LineField = 200, Total = 224;
}
namespace dispatch {  // data of the driver operation
constexpr size_t Entry = 0, Component = P, Total = 2 * P;
}
namespace lookup {  // service requests 1 and 5
constexpr size_t Guid = 0, Id = 16, Total = 20;
}
namespace info {  // ErrorInfoRequest: offset 8 is the module's, the rest the host library's
constexpr size_t Size = 0, Filled = 8, ErrorCode = 12, Total = 1064;
}

// 16 bytes of a braced GUID text in the Windows memory layout.
inline std::vector<uint8_t> GuidBytes(const std::string& text) {
  auto hex = [&](size_t at, size_t digits) {
    return static_cast<uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
  };
  std::vector<uint8_t> g(16);
  const uint32_t d1 = hex(1, 8);
  const uint16_t d2 = static_cast<uint16_t>(hex(10, 4)), d3 = static_cast<uint16_t>(hex(15, 4));
  for (int i = 0; i < 4; ++i) g[i] = static_cast<uint8_t>(d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) g[4 + i] = static_cast<uint8_t>(d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) g[6 + i] = static_cast<uint8_t>(d3 >> (8 * i));
  const size_t tail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g[8 + i] = static_cast<uint8_t>(hex(tail[i], 2));
  return g;
}

// Reads and writes little-endian fields of a record held elsewhere.
class View {
 public:
  View(void* bytes, size_t size) : b_(static_cast<uint8_t*>(bytes)), n_(size) {}
  uint8_t* bytes() const { return b_; }
  size_t size() const { return n_; }
  void I32(size_t at, int32_t v) { std::memcpy(b_ + at, &v, 4); }
  void U32(size_t at, uint32_t v) { std::memcpy(b_ + at, &v, 4); }
  void U16(size_t at, uint16_t v) { std::memcpy(b_ + at, &v, 2); }
  void U8(size_t at, uint8_t v) { b_[at] = v; }
  void Ptr(size_t at, const void* p) { std::memcpy(b_ + at, &p, P); }
  void Bytes(size_t at, const std::vector<uint8_t>& v) { std::memcpy(b_ + at, v.data(), v.size()); }
  void Text(size_t at, const std::string& s) { std::memcpy(b_ + at, s.c_str(), s.size() + 1); }
  int32_t I32(size_t at) const { int32_t v; std::memcpy(&v, b_ + at, 4); return v; }
  uint32_t U32(size_t at) const { uint32_t v; std::memcpy(&v, b_ + at, 4); return v; }
  uint16_t U16(size_t at) const { uint16_t v; std::memcpy(&v, b_ + at, 2); return v; }
  void* Ptr(size_t at) const { void* p; std::memcpy(&p, b_ + at, P); return p; }
  std::vector<uint8_t> Bytes(size_t at, size_t count) const { return {b_ + at, b_ + at + count}; }
  // Zero-terminated text of a field of `width` bytes.
  std::string Text(size_t at, size_t width) const {
    size_t n = 0;
    while (n < width && b_[at + n]) ++n;
    return std::string(reinterpret_cast<const char*>(b_ + at), n);
  }

 private:
  uint8_t* b_;
  size_t n_;
};

// A record of its own bytes, zero-filled.
class Record : public View {
 public:
  explicit Record(size_t size) : View(nullptr, 0), storage_(size, 0) { *static_cast<View*>(this) = View(storage_.data(), size); }
  // The bytes stay where they are when a record moves.
  Record(Record&& other) noexcept : View(other), storage_(std::move(other.storage_)) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  Record& operator=(Record&&) = delete;

 private:
  std::vector<uint8_t> storage_;
};

// The result block inside a request, at `offset`.
struct Outcome {
  int32_t objectId, result;
  uint32_t code;
  int32_t errorClass;
  uint16_t textTag;
  std::string text;
};
inline Outcome BlockAt(const View& v, size_t offset) {
  return {v.I32(offset + block::ObjectID), v.I32(offset + block::Result), v.U32(offset + block::ErrorCode),
          v.I32(offset + block::ErrorClass), v.U16(offset + block::TextTag),
          v.Text(offset + block::Text, block::TextField)};
}

}  // namespace qel::abitest
