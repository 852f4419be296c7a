// A build without Qt (the Windows one) draws no tape pictures.
#include "tape_picture.h"

namespace qel::host {

bool WriteTapePicture(const std::vector<TapeLines>&, const std::string&, std::string* error) {
  *error = "this qelhost was built without Qt and draws no pictures; tape --png needs the Linux build";
  return false;
}

}  // namespace qel::host
