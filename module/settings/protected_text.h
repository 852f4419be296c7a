#pragma once
// The stored form of a password: "prot1:" + base64 of the protector's blob.
// Anything without the prefix is a password stored in the clear by an
// earlier version and is taken as it stands.
#include <string>
#include <string_view>

namespace qel::platform {
class CredentialProtector;
}

namespace qel {

inline constexpr std::string_view kProtectedPrefix = "prot1:";

std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string* bytes);  // strict: padded, no blanks

bool IsProtectedText(std::string_view stored);

// Throws Exception (with the reason, never the secret) when protection fails:
// a password is never written in the clear instead.
std::string ProtectText(const std::string& plain, platform::CredentialProtector* protector);

// False when stored is in the protected form but does not open (another
// machine's key, a damaged value, no protector); *plain is then cleared.
bool UnprotectText(const std::string& stored, platform::CredentialProtector* protector, std::string* plain,
                   std::string* problem);

}  // namespace qel
