#include "links.h"

#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"

namespace qel::host {

bool DataOpen(const std::string& path, std::string* error) {
  if (QelDbOpen(path.c_str())) return true;
  if (error) {
    const char* text = QelDbLastError();
    *error = "cannot open the host database " + path + (text ? std::string(": ") + text : std::string());
  }
  return false;
}

void DataClose() { QelDbClose(); }

bool DataFindOperationId(const GUID& guid, int32_t* id) { return QelDbFindOperationId(&guid, id); }

int32_t DataDriverOperationId() { return QelDbDriverOperationId(); }

int32_t DataComponentKey(const GUID& componentGuid) {
  // The host's key of the one component kind it serves; -1 until registered.
  return QelDbComponentKnown(&componentGuid) ? 1 : -1;
}

void DataSeedDemo() { QelDbSeedDemoShop(); }

void TextsSetInfDir(const std::string& directory) { QelXSetInfDir(directory.c_str()); }

}  // namespace qel::host
