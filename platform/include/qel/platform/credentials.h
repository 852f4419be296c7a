#pragma once
// Protection of stored credentials (the printer passwords in the settings):
// DPAPI on Windows, a libsodium secretbox under a per-machine key elsewhere.
#include <memory>
#include <string>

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

}  // namespace qel::platform
