/*
 * Wraps the C functions of the host's data and text libraries so that callers deal in strings,
 * vectors and std::function. Lists arrive by callback: a collector gets the address of the result
 * vector as its context pointer and appends what the library hands it. Tax schemas take two
 * stages, first the keys and then the details of each key.
 */
#include "data_and_texts.h"

#include <cstring>
#include <utility>

#include "qel/host_libraries.h"
#include "qel/reference_records.h"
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
  int32_t key = -1;
  return QelDbComponentKey(&componentGuid, &key) ? key : -1;
}

bool DataSeedDemo() { return QelDbSeedDemoShop(); }

namespace {
// The context pointer must be a vector of DataRow, since the cast cannot check it. A null name
// becomes an empty string because std::string must not be built from null.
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

namespace {
bool QEL_CALL CollectKey(void* data, const void* key, uint32_t size) {
  int32_t id = 0;
  // The key comes as raw bytes, so its size is checked before copying; memcpy also makes no demand
  // on the alignment of the source.
  if (size != sizeof id) return false;
  std::memcpy(&id, key, sizeof id);
  static_cast<std::vector<int32_t>*>(data)->push_back(id);
  return true;
}
bool QEL_CALL CollectPair(void* data, const void* pair, uint32_t size) {
  QEL_TAX_SCHEMA_PAIR p{};
  if (size != sizeof p) return false;
  std::memcpy(&p, pair, sizeof p);
  auto& groups = *static_cast<std::vector<std::vector<int32_t>>*>(data);
  // Group numbers start at 1. A pair for group 3 grows the vector to three entries and lands in
  // groups[2], with skipped numbers left as empty groups. A number below 1 has no place and would
  // wrap as an unsigned index.
  if (p.GroupNumber < 1) return false;
  if (groups.size() < static_cast<size_t>(p.GroupNumber)) groups.resize(static_cast<size_t>(p.GroupNumber));
  groups[static_cast<size_t>(p.GroupNumber) - 1].push_back(p.TaxID);
  return true;
}
}  // namespace

// Through the same functions the module uses, as a host's own screens would.
std::vector<DataTaxSchema> DataTaxSchemas() {
  std::vector<DataTaxSchema> schemas;
  __QEL_ERROR_INFO status{};
  std::vector<int32_t> keys;
  if (!EnumTaxSchemas(&status, 1, &CollectKey, &keys)) return schemas;
  for (int32_t key : keys) {
    DataTaxSchema schema;
    schema.id = key;
    __QEL_TAX_SCHEMA_EX record{};
    // The status is cleared before each call so that an error from the previous one is not carried
    // over.
    status = __QEL_ERROR_INFO{};
    // A schema whose details cannot be read stays in the list with an empty name, which PrintShop
    // shows as "(no name)".
    if (GetTaxSchemaInfo(&status, 1, key, &record, 0)) schema.name = record.Info.Name;
    status = __QEL_ERROR_INFO{};
    GetTaxSchema(&status, 1, key, &CollectPair, &schema.groups);
    schemas.push_back(std::move(schema));
  }
  return schemas;
}

void TextsSetInfDir(const std::string& directory) { QelXSetInfDir(directory.c_str()); }

const char* TextsSettingsFileName() { return kDialogSettingsFileName; }

void TextsSetDisplay(int32_t shellWidth, int32_t bitsPerPixel, bool touchScreen) {
  QelXSetDisplay(shellWidth, bitsPerPixel, touchScreen);
}

namespace {
void ModalNotice(void* data, void*, bool shown) { (*static_cast<std::function<void(bool)>*>(data))(shown); }
}  // namespace

void TextsOnModal(std::function<void(bool shown)> notice) {
  static std::function<void(bool)> current;
  // The library is detached before the function object is replaced, so it holds no callback into
  // an object being assigned. The object is static because the library keeps its address after
  // this function returns.
  QelXSetModalCallback(nullptr, nullptr);
  current = std::move(notice);
  if (current) QelXSetModalCallback(&ModalNotice, &current);
}

}  // namespace qel::host
