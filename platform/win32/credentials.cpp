/*
 * Encrypts and decrypts settings values with Windows DPAPI, taking and returning byte strings.
 * Both directions pass the same entropy, so a value opens only if it was protected with that text.
 */
#include "qel/platform/credentials.h"

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

namespace qel::platform {
namespace {

// Bound to this product, so another program's DPAPI blob does not open here.
const wchar_t kDescription[] = L"qelfpf settings";
const char kEntropy[] = "qelfpf/settings/1";

// The blob borrows the caller's bytes, so the string behind it must outlive the DPAPI call.
DATA_BLOB Blob(const char* data, size_t size) {
  DATA_BLOB b;
  b.cbData = static_cast<DWORD>(size);
  b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(data));
  return b;
}
DATA_BLOB Blob(const std::string& s) { return Blob(s.data(), s.size()); }
// Leaves out the terminating zero. The entropy is part of what a stored value needs to open, so
// changing its text or length makes existing blobs unreadable.
DATA_BLOB EntropyBlob() { return Blob(kEntropy, sizeof kEntropy - 1); }

void SetProblem(std::string* problem, const char* what) {
  if (problem) *problem = std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

class DpapiProtector final : public CredentialProtector {
 public:
  bool Protect(const std::string& plain, std::string* blob, std::string* problem) override {
    DATA_BLOB in = Blob(plain), entropy = EntropyBlob(), out{};
    // Machine scope: the cashiers of one desk log in under different accounts.
    if (!CryptProtectData(&in, kDescription, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &out)) {
      SetProblem(problem, "CryptProtectData failed");
      return false;
    }
    // The result may contain zero bytes, so it is copied by length; the system allocated the
    // buffer and LocalFree must release it.
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
  }

  bool Unprotect(const std::string& blob, std::string* plain, std::string* problem) override {
    DATA_BLOB in = Blob(blob), entropy = EntropyBlob(), out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      SetProblem(problem, "protected value does not open on this machine");
      return false;
    }
    plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // Wipes the decrypted text before the heap gets the buffer back.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
  }
};

}  // namespace

std::unique_ptr<CredentialProtector> CreateCredentialProtector(const std::string& /*keyDirectory*/) {
  return std::make_unique<DpapiProtector>();
}

}  // namespace qel::platform
