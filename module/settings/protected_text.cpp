/*
 * Turns the false result of the platform's ProtectText into an Exception carrying the reason, so
 * callers get sealed text or nothing.
 */
#include "settings/protected_text.h"

#include "framework/errors.h"

namespace qel {

std::string ProtectText(const std::string& plain, platform::CredentialProtector* protector) {
  std::string stored, problem = "no credential protector";
  if (!platform::ProtectText(plain, protector, &stored, &problem))
    throw Exception("The printer password cannot be stored protected: " + problem);
  return stored;
}

}  // namespace qel
