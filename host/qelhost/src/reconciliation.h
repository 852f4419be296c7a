#pragma once
// Settling the documents a stopped host left half done. The host stores a
// document as printing (or marks it annulling) before the module is asked to
// print it, with the printer's last document number at that moment; a host
// killed before the outcome came back leaves the mark. At its next start the
// host looks in the printer's journal at what the printer closed after that
// number: a receipt or cash document the printer closed is settled as
// fiscalised (a receipt with its number as ForeignID, as the module would
// have written it), one it did not close as not printed; an annulment the
// printer closed marks the document annulled. A receipt the printer still
// holds open is cancelled by the module at its next activation.
#include <string>
#include <vector>

#include "emulator_control.h"
#include "store.h"

namespace qel::host {

class Host;

// What the printer did with one document, from the closed documents that may
// be its own (numbered after the one noted when its operation began, and
// claimed by no other document).
struct Settlement {
  bool closed = false;
  std::string foreignId;  // receipts: the printer's document number
  double closedAt = 0;    // printer clock of the last of its documents
};
// A print: a sale or return is one receipt of its type and total; a cash
// document one record of its direction per tender with an amount, all of
// which must be there.
Settlement SettlePrint(const StoredDocument& document, const std::vector<ClosedDocument>& candidates);
// An annulment: one annulment receipt of the document's total.
Settlement SettleAnnulment(const StoredDocument& document, const std::vector<ClosedDocument>& candidates);

// Settles every document left printing or annulling and writes it back,
// saying so on the host's output. False with a message when a settlement
// could not be stored: the host must not print while one is pending.
bool SettleInterruptedDocuments(Host& host, std::string* error);

}  // namespace qel::host
