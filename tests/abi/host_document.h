#pragma once
// A host document laid out byte by byte as the host lays it out: the record,
// its items, their link arrays and the pointer array.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qel/platform/text.h"
#include "wire.h"

namespace qel::abitest {

namespace doc {  // __QEL_DOCUMENT_PRINT_DATA
constexpr size_t DocID = 4, ForeignID = 28, ForeignIDField = 32, DocType = 72, FiscalizeDateTime = 88,
                 AnnulDateTime = 96, Fiscalized = 105, Annulled = 106, Total = 112, TemplateId = 384,
                 ItemCount = 388, Items = 392, Size = 396 + P;
}
namespace item {  // __QEL_DOCUMENT_ITEM: one pointer (Links) before PolicyID
constexpr size_t ItemID = 12, ItemType = 24, LinkCount = 28, Links = 32, PolicyID = 32 + P, Region = 204 + P,
                 TenderID = Region, ClientID = Region, DiscountAmount = Region, Quantity = Region + 8,
                 Amount = Region + 8, DiscountPercent = Region + 8, Price = Region + 24, Subtotal = Region + 32,
                 Total = Region + 40, Name = Region + 186, Unit = Region + 318, Text = Region + 2, Size = 788 + P;
}

inline void F64(View v, size_t at, double value) { std::memcpy(v.bytes() + at, &value, 8); }
inline double F64(const View& v, size_t at) {
  double value;
  std::memcpy(&value, v.bytes() + at, 8);
  return value;
}
inline std::string Cp1251(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

// A host document: the record, its items, their link arrays and the pointer
// array, each at a fixed address for the document's life.
class Document {
 public:
  Document(int32_t type, int32_t docId) : header_(doc::Size) {
    std::memset(header_.bytes(), 0xFF, 72);  // key, references, an empty ForeignID below
    header_.U8(doc::ForeignID, 0);
    header_.I32(doc::DocID, docId);
    header_.I32(doc::DocType, type);
    header_.I32(doc::TemplateId, -1);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void Sale(int32_t id, const char* utf8Name, double quantity, double price, double subtotal, double total) {
    View v = Add(id, 2, {});
    F64(v, item::Quantity, quantity);
    F64(v, item::Price, price);
    F64(v, item::Subtotal, subtotal);
    F64(v, item::Total, total);
    v.Text(item::Name, Cp1251(utf8Name));
    v.Text(item::Unit, Cp1251("шт"));
  }
  void Tender(int32_t id, int32_t tenderId, double amount) {
    View v = Add(id, 3, {});
    v.I32(item::TenderID, tenderId);
    F64(v, item::Amount, amount);
  }
  void Client(int32_t id, int32_t clientId) { Add(id, 4, {}).I32(item::ClientID, clientId); }
  void TextLine(int32_t id, const char* utf8) { Add(id, 1, {}).Text(item::Text, Cp1251(utf8)); }
  void SetTemplateId(int32_t templateId) { header_.I32(doc::TemplateId, templateId); }
  void Discount(int32_t id, double amount, double percent, int32_t policyId, std::vector<int32_t> links) {
    View v = Add(id, 5, std::move(links));
    F64(v, item::DiscountAmount, amount);
    F64(v, item::DiscountPercent, percent);
    v.I32(item::PolicyID, policyId);
  }

  void* data() { return header_.bytes(); }
  uint32_t size() const { return static_cast<uint32_t>(doc::Size); }
  bool Fiscalized() const { return header_.bytes()[doc::Fiscalized] == 1; }
  bool Annulled() const { return header_.bytes()[doc::Annulled] == 1; }
  std::string ForeignID() const { return header_.Text(doc::ForeignID, doc::ForeignIDField); }
  double FiscalizeDateTime() const { return F64(header_, doc::FiscalizeDateTime); }
  double AnnulDateTime() const { return F64(header_, doc::AnnulDateTime); }
  void SetAnnulDateTime(double value) { F64(header_, doc::AnnulDateTime, value); }
  double TenderAmount(int32_t id) const { return F64(ItemById(id), item::Amount); }

 private:
  View Add(int32_t id, int32_t type, std::vector<int32_t> links) {
    items_.push_back(std::make_unique<Record>(item::Size));
    links_.push_back(std::make_unique<std::vector<int32_t>>(std::move(links)));
    Record& r = *items_.back();
    std::memset(r.bytes(), 0xFF, 12);
    r.I32(item::ItemID, id);
    r.I32(item::ItemType, type);
    r.U32(item::LinkCount, static_cast<uint32_t>(links_.back()->size()));
    r.Ptr(item::Links, links_.back()->empty() ? nullptr : links_.back()->data());
    pointers_.push_back(r.bytes());
    header_.U32(doc::ItemCount, static_cast<uint32_t>(pointers_.size()));
    header_.Ptr(doc::Items, pointers_.data());
    return r;
  }
  const View& ItemById(int32_t id) const {
    for (const auto& r : items_)
      if (r->I32(item::ItemID) == id) return *r;
    ADD_FAILURE() << "no item " << id;
    return *items_.front();
  }

  Record header_;
  std::vector<std::unique_ptr<Record>> items_;
  std::vector<std::unique_ptr<std::vector<int32_t>>> links_;
  std::vector<void*> pointers_;
};

// The demo shop's tenders: 1 cash, 2 Visa (a card), mapped to payment types 0 and 1.
constexpr int32_t kCash = 1, kVisa = 2;

// Bread 2 x 50 with its own discount of 10, milk 80, regular customer,
// -5 for the customer's policy, +15 for delivery: 180, paid 150 cash and 50
// by card, 20 change.
inline std::unique_ptr<Document> DemoSale(int32_t docId) {
  auto d = std::make_unique<Document>(1, docId);
  d->Discount(10, -10.0, 10.0, -1, {1});
  d->Sale(1, "Хлеб", 2.0, 50.0, 100.0, 90.0);
  d->Sale(2, "Молоко", 1.0, 80.0, 80.0, 80.0);
  d->Client(3, 1);
  d->Discount(4, -5.0, 0.0, 1, {});
  d->Discount(5, 15.0, 0.0, 2, {});
  d->Tender(6, kCash, 150.0);
  d->Tender(7, kVisa, 50.0);
  d->Tender(8, kCash, -20.0);
  return d;
}

// Milk returned: 80, the customer gave 100 cash and took 20 change.
inline std::unique_ptr<Document> DemoReturn(int32_t docId) {
  auto d = std::make_unique<Document>(3, docId);
  d->Sale(1, "Молоко", 1.0, 80.0, 80.0, 80.0);
  d->Tender(2, kCash, 100.0);
  d->Tender(3, kCash, -20.0);
  return d;
}

inline std::unique_ptr<Document> DemoCash(int32_t type, int32_t docId, double amount) {
  auto d = std::make_unique<Document>(type, docId);
  d->Tender(1, kCash, amount);
  return d;
}

}  // namespace qel::abitest
