/*
 * Fills one shared table with the global host functions' addresses, in the list macro's order.
 */
#include "framework/host_libs.h"

namespace qel {

const HostLibraries& RealHostLibraries() {
  static const HostLibraries real = {
#define QEL_HOST_LIBRARY_IMPORT(name) &::name,
      QEL_HOST_LIBRARY_FUNCTIONS(QEL_HOST_LIBRARY_IMPORT)
#undef QEL_HOST_LIBRARY_IMPORT
  };
  return real;
}

}  // namespace qel
