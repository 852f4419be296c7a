/*
 * Turns a run of fuzz bytes into a host print document. The constructor reads the header and then
 * calls ReadItem for the items that are not null, both drawing on the same input, so the order of
 * the reads is the input format: moving one changes what existing inputs mean. The record holds
 * raw pointers into blocks this object owns, so it must not be used after the object is gone.
 */
#include "fuzz_document.h"

#include <cstring>

namespace qel::fuzz {

namespace {

constexpr int32_t kDocTypes[8] = {1, 1, 3, 5, 4, 7, 2, 6};
constexpr int32_t kItemTypes[14] = {2, 2, 2, 3, 3, 5, 5, 4, 1, 6, 2, 3, 5, 0};
constexpr int kRawItemType = 14, kNullItem = 15;
constexpr uint32_t kMaxItems = 63, kMaxLinks = 7;

}  // namespace

FuzzDocument::FuzzDocument(FuzzInput& in) : record_(new __QEL_DOCUMENT_PRINT_DATA) {
  __QEL_DOCUMENT_PRINT_DATA& r = *record_;
  const uint8_t type = in.Byte();
  const int32_t docType = type < 0xF0 ? kDocTypes[type & 7] : in.I32();
  const int32_t templateId = in.Byte() < 0xF0 ? -1 : in.I32();
  // The fill covers the whole record, so the type and template read earlier wait in locals and are
  // stored after it.
  std::memset(&r, in.Byte(), sizeof r);
  r.Document.DocType = docType;
  r.TemplateId = templateId;
  r.Document.PK.DocID = in.I32();
  in.Text(r.Document.ForeignID);
  const uint8_t flags = in.Byte();
  // Two bits each, so values beyond 0 and 1 occur: flags 0xF6 gives Fiscalized 2, Annulled 1 and a
  // null item array.
  r.Document.Fiscalized = flags & 3;
  r.Document.Annulled = (flags >> 2) & 3;
  const bool nullArray = (flags & 0xF0) == 0xF0;
  r.Document.Total = in.Amount();

  const uint32_t count = in.Byte() & kMaxItems;
  pointers_.reset(new __QEL_DOCUMENT_ITEM*[count > 0 ? count : 1]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = in.Byte() & 15;
    if (kind == kNullItem) {
      pointers_[i] = nullptr;
      continue;
    }
    const int32_t itemType = kind == kRawItemType ? in.I32() : kItemTypes[kind];
    items_.push_back(ReadItem(in, itemType));
    // The vector may move its unique_ptrs as it grows, but the items themselves stay put, so this
    // address remains valid.
    pointers_[i] = items_.back().get();
  }
  r.Items.Count = count;
  // Count stays as read even when the array is withheld.
  r.Items.Data = nullArray || count == 0 ? nullptr : pointers_.get();
}

std::unique_ptr<__QEL_DOCUMENT_ITEM> FuzzDocument::ReadItem(FuzzInput& in, int32_t type) {
  std::unique_ptr<__QEL_DOCUMENT_ITEM> item(new __QEL_DOCUMENT_ITEM);
  __QEL_DOCUMENT_ITEM& it = *item;
  std::memset(&it, in.Byte(), sizeof it);
  it.ItemType = type;
  it.ItemID = in.SmallId();
  const uint32_t links = in.Byte() & kMaxLinks;
  it.LinkCount = links;
  it.Links = nullptr;
  if (links > 0) {
    links_.emplace_back(new int32_t[links]);
    for (uint32_t i = 0; i < links; ++i) links_.back()[i] = in.SmallId();
    it.Links = links_.back().get();
  }
  switch (type) {
    case 1:
      it.TextFlags = in.Byte();
      in.Text(it.TextLine.Text);
      break;
    case 2:
      it.Sale.Quantity = in.Amount();
      it.Sale.Price = in.Amount();
      it.Sale.Subtotal = in.Amount();
      it.Sale.Total = in.Amount();
      in.Text(it.Sale.Name);
      in.Text(it.Sale.Unit);
      in.Text(it.Sale.Barcode);
      it.Sale.OrderFlag1 = in.Byte();
      it.Sale.OrderFlag2 = in.Byte();
      it.OrderKey = in.Byte();
      break;
    case 3:
      it.Tender.TenderID = in.SmallId();
      it.Tender.Amount = in.Amount();
      break;
    case 4:
      it.Client.ClientID = in.SmallId();
      break;
    case 5:
      it.Discount.DiscountAmount = in.Amount();
      it.Discount.DiscountPercent = in.Amount();
      it.PolicyID = in.SmallId();
      break;
    // Types without a case, such as 0 and 6, read nothing more and keep the fill byte in their
    // remaining fields.
    default:
      break;
  }
  return item;
}

}  // namespace qel::fuzz
