#pragma once
// The component's working copy of a host document: its own header bytes and
// its own pointer array, filled in print order. The items stay the host's.
#include <cstdint>
#include <utility>
#include <vector>

#include "qel/document_records.h"

namespace qel {

using DocumentItem = __QEL_DOCUMENT_ITEM;

// Item types.
constexpr int32_t kItemText = 1, kItemSale = 2, kItemTender = 3, kItemClient = 4, kItemDiscount = 5,
                  kItemOther = 6;

// Key an item has before anything is placed.
uint32_t PrintOrderBaseKey(const DocumentItem& item);

// The print order of count host items (pointers must not be null). Both give
// the same order; the literal one follows the selection loop step by step and
// is kept as the reference for the fast one.
std::vector<DocumentItem*> PrintOrder(DocumentItem* const* items, uint32_t count);
std::vector<DocumentItem*> PrintOrderLiteral(DocumentItem* const* items, uint32_t count);

// True when the item's Links name id.
bool LinksTo(const DocumentItem& item, int32_t id);

class CDocPrintData : public __QEL_DOCUMENT_PRINT_DATA {
 public:
  CDocPrintData();
  ~CDocPrintData();
  CDocPrintData(const CDocPrintData&) = delete;
  CDocPrintData& operator=(const CDocPrintData&) = delete;

  // Header to its cleared values, TemplateId -1, no items.
  void Clear();
  // Copy of the host's header and TemplateId, items in print order.
  void Assign(const __QEL_DOCUMENT_PRINT_DATA& host);

  int32_t Count() const { return static_cast<int32_t>(Items.Count); }
  // Item at a position of the ordered array; null outside it.
  DocumentItem* Item(int32_t position) const;
};
static_assert(sizeof(CDocPrintData) == sizeof(__QEL_DOCUMENT_PRINT_DATA), "working copy keeps the host layout");

class CDocPrintHelper : public CDocPrintData {
 public:
  // Smallest position after `after` whose item has the type; -1 if none.
  // A walk starts with after = -1.
  int32_t NextOfType(int32_t after, int32_t type) const;
  // The same among items that belong to no other item.
  int32_t NextUnlinkedOfType(int32_t after, int32_t type) const;
  // The same among items whose Links name the item at position owner.
  int32_t NextLinkedOfType(int32_t owner, int32_t after, int32_t type) const;
};
static_assert(sizeof(CDocPrintHelper) == sizeof(__QEL_DOCUMENT_PRINT_DATA), "working copy keeps the host layout");

// The positions of a working copy's items that link to each item ID, made
// once per document: walking one item's linked items then costs what it
// finds, not a scan of the whole list. Valid while the copy keeps its items.
class LinkedItems {
 public:
  explicit LinkedItems(const CDocPrintHelper& copy);
  // Equals copy.NextLinkedOfType(owner, after, type).
  int32_t Next(int32_t owner, int32_t after, int32_t type) const;

 private:
  // Where the entries of this ID begin in links_; links_.size() if none.
  size_t GroupOf(int32_t id) const;

  const CDocPrintHelper& copy_;
  std::vector<std::pair<int32_t, int32_t>> links_;  // (linked ID, position), ascending
  // Hosts number their items closely: then a table over the range of the
  // linked IDs finds a group at once; otherwise a binary search does.
  int32_t lowest_ = 0;
  std::vector<uint32_t> groups_;  // per ID from lowest_: the group's begin, or links_.size()
};

}  // namespace qel
