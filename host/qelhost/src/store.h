#pragma once
// The host's own tables (configuration blocks, operation log), kept in the
// same SQLite file as the host library's data through a connection of ours.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace qel::host {

struct LogEntry {
  int64_t id = 0;
  std::string at;         // local time the host received it, "YYYY-MM-DD HH:MM:SS"
  std::string component;  // component class GUID, braced
  std::string line;       // as the module sent it (cp1251)
};

class HostStore {
 public:
  HostStore() = default;
  ~HostStore();
  HostStore(const HostStore&) = delete;
  HostStore& operator=(const HostStore&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Close();

  // Configuration block of one component instance; nullopt when none is stored.
  std::optional<std::string> LoadConfig(int32_t objectId);
  bool SaveConfig(int32_t objectId, const std::string& bytes);

  // FiscalSessionID of the component's last shift opening, handed back to
  // the shift close; nullopt before the first opening.
  std::optional<int32_t> LoadShiftId(int32_t objectId);
  bool SaveShiftId(int32_t objectId, int32_t fiscalSessionId, const std::string& at);

  bool AppendLog(const std::string& component, const std::string& line, const std::string& at);
  std::vector<LogEntry> ReadLog();

 private:
  bool Exec(const char* sql);
  sqlite3* db_ = nullptr;
};

}  // namespace qel::host
