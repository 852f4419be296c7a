/*
 * Registers nothing and reports success, leaving both arguments untouched.
 */
#include "com_register.h"

namespace qel::host {

bool EnsureComServerRegistered(const std::string&, std::string*) { return true; }

}  // namespace qel::host
