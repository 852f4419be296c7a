#pragma once
// The module's side of the stored password form of the platform layer
// (qel/platform/credentials.h): a password that cannot be protected stops the
// save with the module's exception.
#include <string>

#include "qel/platform/credentials.h"

namespace qel {

using platform::IsProtectedText;
using platform::UnprotectText;

// Throws Exception (with the reason, never the secret) when protection fails:
// a password is never written in the clear instead.
std::string ProtectText(const std::string& plain, platform::CredentialProtector* protector);

}  // namespace qel
