// Any item list a host can hand over, put in print order: the working copy's
// order must be the literal selection loop's, item for item.
//
// Input layout: a document as FuzzDocument reads it (up to 63 items with
// links, repeated IDs, every type and flag); documents with a null item
// pointer are refused before any order is made, so they are skipped here.
#include <cstdio>
#include <cstdlib>

#include "documents/doc_print_helper.h"
#include "fuzz_document.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::fuzz::FuzzInput in(data, size);
  qel::fuzz::FuzzDocument document(in);
  const auto& items = document.Record().Items;
  if (items.Data == nullptr) return 0;
  for (uint32_t i = 0; i < items.Count; ++i) {
    if (items.Data[i] == nullptr) return 0;
  }
  if (qel::PrintOrder(items.Data, items.Count) != qel::PrintOrderLiteral(items.Data, items.Count)) {
    std::fprintf(stderr, "the print order of %u items differs from the selection loop's\n", items.Count);
    std::abort();
  }
  return 0;
}
