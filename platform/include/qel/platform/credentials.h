#pragma once
// Protection of stored credentials (the printer passwords in the settings):
// DPAPI on Windows, a libsodium secretbox under a per-machine key elsewhere.
#include <memory>
#include <string>
#include <string_view>

namespace qel::platform {

class CredentialProtector {
 public:
  virtual ~CredentialProtector() = default;
  // Binary blob in, binary blob out. False (with a reason in *problem, never
  // the secret itself) when the facility fails or the blob is not ours.
  virtual bool Protect(const std::string& plain, std::string* blob, std::string* problem) = 0;
  virtual bool Unprotect(const std::string& blob, std::string* plain, std::string* problem) = 0;
};

// The system's protector. keyDirectory is the host's information directory:
// on POSIX the per-machine key lives there in "qelfpf.key" (mode 0600, owner
// only, created on first use; a key file others can read is refused). Windows
// uses DPAPI in machine scope and ignores the directory.
std::unique_ptr<CredentialProtector> CreateCredentialProtector(const std::string& keyDirectory);

// The stored form of a credential in a settings text: "prot1:" + base64 of
// the protector's blob. Anything without the prefix is a value stored in the
// clear by an earlier version and is taken as it stands.
inline constexpr std::string_view kProtectedPrefix = "prot1:";

std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string* bytes);  // strict: padded, no blanks

bool IsProtectedText(std::string_view stored);

// False (with the reason in *problem, never the secret) when protection
// fails; *stored is then left alone, so nothing is ever written in the clear
// instead.
bool ProtectText(const std::string& plain, CredentialProtector* protector, std::string* stored, std::string* problem);

// False when stored is in the protected form but does not open (another
// machine's key, a damaged value, no protector); *plain is then cleared.
bool UnprotectText(const std::string& stored, CredentialProtector* protector, std::string* plain, std::string* problem);

}  // namespace qel::platform
