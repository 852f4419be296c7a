/*
 * Matches documents left in mid-print or mid-annulment against what the printer closed, and stores
 * the verdict. Each pending document is turned into the types and kopeck totals it should have
 * produced, which Find looks for in order among the printer's unclaimed closed documents. Numbers
 * held by already fiscalised documents are excluded first, and each receipt number settled here
 * joins them, so that it cannot be matched again.
 */
#include "reconciliation.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "documents.h"
#include "host.h"

namespace qel::host {
namespace {

// Totals are compared as whole kopecks, rounded: 0.29 * 100 is 28.999999999999996 in binary
// floating point and becomes 29, where truncation would give 28.
int64_t Kopecks(double roubles) { return std::llround(roubles * 100.0); }

// A printer document a host document needs: its type and total.
struct Wanted {
  int32_t type = 0;
  int64_t kopecks = 0;
};

std::vector<Wanted> PrintedDocuments(const StoredDocument& document) {
  switch (document.docType) {
    case kDocSale:
      return {{kClosedSale, Kopecks(document.total)}};
    case kDocReturn:
      return {{kClosedReturn, Kopecks(document.total)}};
    case kDocCashIn:
    case kDocCashOut: {
      // One record per tender with an amount, in the host's order, as the
      // module prints them.
      const int32_t type = document.docType == kDocCashIn ? kClosedCashIn : kClosedCashOut;
      std::vector<Wanted> records;
      try {
        // Only tender lines with a positive amount count: tenders of 100 and 0 roubles want one
        // record of 10000 kopecks.
        for (const LineSpec& line : LinesFromJson(nlohmann::json::parse(document.itemsJson)))
          if (line.kind == LineSpec::Kind::Tender && line.amount && *line.amount > 0)
            records.push_back({type, Kopecks(*line.amount)});
      } catch (const std::exception&) {
        return {};  // items the host cannot read: nothing to find, so not printed
      }
      return records;
    }
    default:
      return {};
  }
}

// Every wanted document, in order, among the candidates. Nothing wanted is
// nothing found: a document is never taken as printed without the printer
// having closed something for it.
Settlement Find(const std::vector<Wanted>& wanted, const std::vector<ClosedDocument>& candidates, bool receipt) {
  if (wanted.empty()) return {};
  size_t at = 0;
  const ClosedDocument* last = nullptr;
  for (const Wanted& w : wanted) {
    // The position never moves back, so two equal amounts need two printer documents. Wanted 500
    // and 300 among 500, 200, 300 match at indexes 0 and 2; the 200 is skipped.
    while (at < candidates.size() &&
           !(candidates[at].type == w.type && Kopecks(candidates[at].total) == w.kopecks))
      ++at;
    if (at == candidates.size()) return {};
    last = &candidates[at++];
  }
  Settlement found;
  found.closed = true;
  found.closedAt = last->closedAt;
  // Left empty for cash records and annulments, which are searched with receipt false.
  if (receipt) found.foreignId = std::to_string(last->number);
  return found;
}

// The printer's document numbers that settled documents already hold.
using Claimed = std::set<std::pair<int32_t, int32_t>>;  // printer, number

Claimed ClaimedNumbers(const std::vector<StoredDocument>& documents) {
  Claimed claimed;
  for (const StoredDocument& d : documents) {
    if (!d.fiscalized || d.foreignId.empty()) continue;
    try {
      // The printer is part of the key because two printers may use the same number.
      claimed.insert({d.printer, std::stoi(d.foreignId)});
    } catch (const std::exception&) {
      // not a number the printer gave
    }
  }
  return claimed;
}

std::vector<ClosedDocument> Candidates(const StoredDocument& document, const Claimed& claimed) {
  std::vector<ClosedDocument> candidates = EmulatorClosedDocuments(document.printer, document.printerLastDocument);
  std::erase_if(candidates,
                [&](const ClosedDocument& c) { return claimed.count({document.printer, c.number}) > 0; });
  return candidates;
}

std::string Name(const StoredDocument& d) {
  return "document " + std::to_string(d.docId) + " (" + DocTypeName(d.docType) + ")";
}

}  // namespace

Settlement SettlePrint(const StoredDocument& document, const std::vector<ClosedDocument>& candidates) {
  const bool receipt = document.docType == kDocSale || document.docType == kDocReturn;
  return Find(PrintedDocuments(document), candidates, receipt);
}

Settlement SettleAnnulment(const StoredDocument& document, const std::vector<ClosedDocument>& candidates) {
  return Find({{kClosedAnnulment, Kopecks(document.total)}}, candidates, false);
}

bool SettleInterruptedDocuments(Host& host, std::string* error) {
  std::vector<StoredDocument> documents = host.store().ListDocuments();
  Claimed claimed = ClaimedNumbers(documents);
  std::vector<StoredDocument> pending;
  for (const StoredDocument& d : documents)
    if (d.state == PrintState::Printing || d.annulling) pending.push_back(d);
  // In the order the operations began.
  std::stable_sort(pending.begin(), pending.end(), [](const StoredDocument& a, const StoredDocument& b) {
    return a.printerLastDocument < b.printerLastDocument;
  });
  for (StoredDocument& d : pending) {
    // Taken afresh for each document, since claimed may have grown in the previous pass.
    const std::vector<ClosedDocument> candidates = Candidates(d, claimed);
    if (d.state == PrintState::Printing) {
      const Settlement s = SettlePrint(d, candidates);
      std::string outcome;
      if (s.closed) {
        d.state = PrintState::Settled;
        d.fiscalized = true;
        d.fiscalizedAt = s.closedAt;
        d.foreignId = s.foreignId;
        // Claimed at once, so a later pending sale of the same total cannot take this number too;
        // std::stoi cannot fail here, as Find made the text from an integer.
        if (!s.foreignId.empty()) claimed.insert({d.printer, std::stoi(s.foreignId)});
        outcome = s.foreignId.empty() ? "the printer printed it; settled as fiscalised"
                                      : "the printer closed it as document " + s.foreignId + "; settled as fiscalised";
      } else {
        d.state = PrintState::NotPrinted;
        outcome = "the printer did not close it; not printed";
      }
      host.Print("host: " + Name(d) + " was left printing when the host stopped: " + outcome);
    }
    // Tested separately because one document may carry both marks: the print is then settled first
    // and the annulment after it, with a single update for both.
    if (d.annulling) {
      const Settlement s = SettleAnnulment(d, candidates);
      d.annulling = false;
      if (s.closed) {
        d.annulled = true;
        d.annulledAt = s.closedAt;
      }
      host.Print("host: the annulment of " + Name(d) + " was left running when the host stopped: " +
                 (s.closed ? "the printer closed it; annulled" : "the printer did not close it; not annulled"));
    }
    // Stored one by one: a failure stops the loop, leaving earlier settlements stored and later
    // documents still marked. The error pointer must not be null.
    if (!host.store().UpdateDocument(d)) {
      *error = "the settlement of " + Name(d) + " could not be stored";
      return false;
    }
  }
  return true;
}

}  // namespace qel::host
