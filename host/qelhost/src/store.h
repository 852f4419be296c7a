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

// How far the printing of a stored document got. A document is stored as
// printing before the module is asked to print it; a host stopped before the
// outcome came back leaves it so, and its next start settles it against what
// the printer closed (reconciliation.h).
enum class PrintState {
  Printing,    // the operation is running, or the host stopped during it
  Fiscalised,  // the module reported it printed
  Failed,      // the module reported a failure
  Settled,     // found closed on the printer at the next start
  NotPrinted,  // found not closed on the printer at the next start
  Printed,     // a slip printed by a template: printed, nothing fiscal
};
// The stored name ("printing", "fiscalised", "failed", "settled", "not printed", "printed").
const char* PrintStateName(PrintState state);

// A document the host had printed (or tried to): what it sent and what the
// module wrote back. Date-times are OLE dates (days since 1899-12-30), 0 = none.
struct StoredDocument {
  int32_t docId = -1;
  int32_t docType = 0;
  double createdAt = 0;
  double fiscalizedAt = 0;
  double annulledAt = 0;
  bool fiscalized = false;
  bool annulled = false;
  std::string foreignId;
  double total = 0;
  std::string itemsJson;  // the items as the host built them
  PrintState state = PrintState::Printing;
  bool annulling = false;  // its annulment is running, or the host stopped during it
  // The printer of the last operation on the document and that printer's
  // last document number when the operation began: what it closes after
  // that number is the document's.
  int32_t printer = 0;
  int32_t printerLastDocument = 0;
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

  // A new document row; its DocID (> 0), or -1 on a failure.
  int32_t AddDocument(const StoredDocument& document);
  // Writes every field but the DocID back to the row of document.docId.
  bool UpdateDocument(const StoredDocument& document);
  std::optional<StoredDocument> LoadDocument(int32_t docId);
  // The newest document, or nullopt when none is stored.
  std::optional<int32_t> LastDocumentId();
  std::vector<StoredDocument> ListDocuments();

  bool AppendLog(const std::string& component, const std::string& line, const std::string& at);
  std::vector<LogEntry> ReadLog();

 private:
  bool Exec(const char* sql);
  // Adds the columns of the print state to a table made before them.
  bool AddPrintStateColumns();
  sqlite3* db_ = nullptr;
};

}  // namespace qel::host
