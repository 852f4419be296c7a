#pragma once
// A host document (__QEL_DOCUMENT_PRINT_DATA with its items) built from fuzz
// input. The record, every item, every link array and the pointer array each
// get a heap block of exactly their size, so that a read past any of them is
// caught; what the document declares always stays inside what was built.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "qel/document_records.h"

namespace qel::fuzz {

class FuzzDocument {
 public:
  // Input layout, in order (FuzzInput reads each field):
  //   DocType      byte: below 0xF0 picks 1, 1, 3, 5, 4, 7, 2, 6 (by the low 3 bits); else an int32
  //   TemplateId   byte: below 0xF0 -1; else an int32
  //   header fill  byte written into every header byte nobody reads
  //   DocID        int32
  //   ForeignID    text
  //   flags        byte: bits 0-1 Fiscalized, bits 2-3 Annulled (raw byte values 0..3);
  //                bit 4 with bits 5-7 all set: the item array pointer is null
  //   Total        amount
  //   item count   byte, low 6 bits (0..63)
  //   each item:   type byte (low 4 bits: 2 2 2 3 3 5 5 4 1 6 2 3 5 0, 14 an int32,
  //                15 a null item pointer), fill byte for the item's bytes, ItemID
  //                (small id), link count (byte, low 3 bits) and that many small
  //                ids, then the fields of its type (see ReadItem).
  explicit FuzzDocument(FuzzInput& in);
  FuzzDocument(const FuzzDocument&) = delete;
  FuzzDocument& operator=(const FuzzDocument&) = delete;

  __QEL_DOCUMENT_PRINT_DATA& Record() { return *record_; }
  void* Data() { return record_.get(); }
  static constexpr uint32_t kSize = sizeof(__QEL_DOCUMENT_PRINT_DATA);

 private:
  std::unique_ptr<__QEL_DOCUMENT_ITEM> ReadItem(FuzzInput& in, int32_t type);

  std::unique_ptr<__QEL_DOCUMENT_PRINT_DATA> record_;
  std::vector<std::unique_ptr<__QEL_DOCUMENT_ITEM>> items_;
  std::vector<std::unique_ptr<int32_t[]>> links_;
  std::unique_ptr<__QEL_DOCUMENT_ITEM*[]> pointers_;
};

}  // namespace qel::fuzz
