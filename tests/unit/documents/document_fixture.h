/*
 * Assembles a host print record from items a test adds one by one. Add stores a zeroed item with
 * its link ids and keeps its address in a pointer list; Data aims the record at that list, and the
 * Ids helpers reduce an order to plain ids for comparison.
 */
#pragma once
// A host document built in memory: items and their link arrays live as long
// as the fixture.
#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

#include "documents/doc_print_helper.h"

namespace qel::test {

class HostDocument {
 public:
  HostDocument() {
    std::memset(&data_, 0, sizeof data_);
    data_.TemplateId = -1;
  }

  DocumentItem& Add(int32_t type, int32_t id, std::initializer_list<int32_t> links = {}) {
    return Add(type, id, std::vector<int32_t>(links));
  }
  DocumentItem& Add(int32_t type, int32_t id, const std::vector<int32_t>& links) {
    // A deque that grows at its end leaves earlier elements in place, so the stored addresses and
    // the references handed to tests stay valid.
    DocumentItem& item = items_.emplace_back();
    std::memset(&item, 0, sizeof item);
    item.ItemType = type;
    item.ItemID = id;
    if (!links.empty()) {
      std::vector<int32_t>& stored = links_.emplace_back(links);
      item.Links = stored.data();
      item.LinkCount = static_cast<uint32_t>(stored.size());
    }
    // A sale left at the zeroed quantity would print "0"; quantity 1 gives an empty quantity text.
    if (type == kItemSale) item.Sale.Quantity = 1.0;
    pointers_.push_back(&item);
    return item;
  }

  // The host record, pointing at the items in the order they were added.
  __QEL_DOCUMENT_PRINT_DATA& Data() {
    // A later Add can move the pointer list, so Data must be called again after it.
    data_.Items.Count = static_cast<uint32_t>(pointers_.size());
    data_.Items.Data = pointers_.empty() ? nullptr : pointers_.data();
    return data_;
  }
  std::vector<DocumentItem*>& Pointers() { return pointers_; }

 private:
  __QEL_DOCUMENT_PRINT_DATA data_;
  std::deque<DocumentItem> items_;
  std::deque<std::vector<int32_t>> links_;
  std::vector<DocumentItem*> pointers_;
};

inline std::vector<int32_t> Ids(const std::vector<DocumentItem*>& items) {
  std::vector<int32_t> ids;
  for (const DocumentItem* item : items) ids.push_back(item->ItemID);
  return ids;
}

inline std::vector<int32_t> Ids(const CDocPrintData& copy) {
  std::vector<int32_t> ids;
  for (int32_t p = 0; p < copy.Count(); ++p) ids.push_back(copy.Item(p)->ItemID);
  return ids;
}

}  // namespace qel::test
