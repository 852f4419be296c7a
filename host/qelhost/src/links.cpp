/*
 * Forwards the host's data and text calls to the libraries' C functions, turning strings into char
 * pointers and row callbacks into vectors.
 */
#include "links.h"

#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"

namespace qel::host {

bool DataOpen(const std::string& path, std::string* error) {
  if (QelDbOpen(path.c_str())) return true;
  if (error) {
    // The library's reason is appended only when there is one, since building a string from null
    // is undefined.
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

bool DataSeedDemo() { return QelDbSeedDemoShop(); }

namespace {
// Appends to the caller's vector passed through data; a null name is stored as empty text.
bool CollectRow(void* data, int32_t id, const char* name, double value) {
  static_cast<std::vector<DataRow>*>(data)->push_back(DataRow{id, name ? name : "", value});
  return true;
}
}  // namespace

std::vector<DataRow> DataTenders() {
  std::vector<DataRow> rows;
  QelDbListTenders(&CollectRow, &rows);
  return rows;
}

std::vector<DataRow> DataTaxes() {
  std::vector<DataRow> rows;
  QelDbListTaxes(&CollectRow, &rows);
  return rows;
}

void TextsSetInfDir(const std::string& directory) { QelXSetInfDir(directory.c_str()); }

}  // namespace qel::host
