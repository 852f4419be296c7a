/*
 * Stores a password as a prefix plus the Base64 form of the blob a CredentialProtector makes of
 * it, and opens it again. ProtectText seals and then encodes; UnprotectText looks for the prefix,
 * decodes and has the protector open the blob. Failures return false, with a reason if the caller
 * passed problem.
 */
#include <cstdint>

#include "qel/platform/credentials.h"

namespace qel::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Without the unsigned cast, bytes from 0x80 up could sign-extend and spoil the higher bits.
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // Missing bytes become padding: the single byte "A" encodes as "QQ==".
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string* bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      int v;
      // Padding is accepted only in the last two places of the final group, and nothing but
      // padding may follow it: "QQ==" decodes to one byte, "QQ=A" is refused.
      if (c == '=' && last && k >= 2) {
        v = 0;
        ++pad;
      } else {
        v = Sextet(c);
        if (v < 0 || pad > 0) return false;
      }
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  *bytes = std::move(out);
  return true;
}

// substr shortens itself to the text, so one shorter than the prefix just compares unequal.
bool IsProtectedText(std::string_view stored) { return stored.substr(0, kProtectedPrefix.size()) == kProtectedPrefix; }

bool ProtectText(const std::string& plain, CredentialProtector* protector, std::string* stored, std::string* problem) {
  std::string blob;
  if (!protector) {
    if (problem) *problem = "no credential protector";
    return false;
  }
  if (!protector->Protect(plain, &blob, problem)) return false;
  *stored = std::string(kProtectedPrefix) + Base64Encode(blob);
  return true;
}

bool UnprotectText(const std::string& stored, CredentialProtector* protector, std::string* plain,
                   std::string* problem) {
  // Tested before the protector, so a password stored in the clear loads even without one.
  if (!IsProtectedText(stored)) {
    *plain = stored;
    return true;
  }
  // Cleared ahead of the steps that can fail, so an old value in *plain is not mistaken for the
  // password.
  plain->clear();
  std::string blob;
  if (!Base64Decode(std::string_view(stored).substr(kProtectedPrefix.size()), &blob)) {
    if (problem) *problem = "protected value is damaged";
    return false;
  }
  if (!protector) {
    if (problem) *problem = "no credential protector";
    return false;
  }
  return protector->Unprotect(blob, plain, problem);
}

}  // namespace qel::platform
