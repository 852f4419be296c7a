#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "document_fixture.h"
#include "documents/doc_print_helper.h"

namespace qel {
namespace {

using test::HostDocument;
using test::Ids;
using Ids_t = std::vector<int32_t>;

// Orders through the working copy and checks that the literal selection loop
// agrees on the same document.
Ids_t Ordered(HostDocument& doc) {
  // Assign does the ordering; the copy's items are already in print order when Ids reads them.
  CDocPrintHelper copy;
  copy.Assign(doc.Data());
  const Ids_t ids = Ids(copy);
  // A mismatch is recorded without stopping, so the caller still compares the ids with its own
  // expected list.
  EXPECT_EQ(ids, Ids(PrintOrderLiteral(doc.Pointers().data(), static_cast<uint32_t>(doc.Pointers().size()))));
  return ids;
}

struct OrderCase {
  const char* name;
  // Fills the document when the test runs. The order of the Add calls is part of the case, as it
  // is the order the host hands over.
  std::function<void(HostDocument&)> build;
  Ids_t expected;
};

class PrintOrderCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PrintOrderCases, ItemsComeOutInPrintOrder) {
  HostDocument doc;
  GetParam().build(doc);
  EXPECT_EQ(Ordered(doc), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PrintOrderCases,
    ::testing::Values(
        OrderCase{"DiscountFollowsTheSaleItLinksTo",
                  [](HostDocument& d) {
                    // The discount arrives before both sales and still ends up behind sale 2, its
                    // owner, not behind sale 1.
                    d.Add(kItemDiscount, 3, {2});
                    d.Add(kItemSale, 1);
                    d.Add(kItemSale, 2);
                  },
                  {1, 2, 3}},
        OrderCase{"SaleThenClientThenTender",
                  [](HostDocument& d) {
                    d.Add(kItemTender, 1);
                    d.Add(kItemClient, 2);
                    d.Add(kItemSale, 3);
                  },
                  {3, 2, 1}},
        OrderCase{"EqualKeysByItemIdAsUnsigned",
                  [](HostDocument& d) {
                    d.Add(kItemSale, -1);  // 0xFFFFFFFF: the largest ID
                    d.Add(kItemSale, 7);
                    d.Add(kItemSale, 3);
                    d.Add(kItemSale, 5);
                  },
                  {3, 5, 7, -1}},
        OrderCase{"FlaggedSalesAfterPlainOnesByOrderKey",
                  [](HostDocument& d) {
                    DocumentItem& b = d.Add(kItemSale, 1);
                    b.Sale.OrderFlag1 = 1;
                    b.OrderKey = 0x80000000u;  // unsigned: after 2
                    DocumentItem& c = d.Add(kItemSale, 2);
                    c.Sale.OrderFlag1 = 1;
                    c.OrderKey = 2;
                    DocumentItem& e = d.Add(kItemSale, 3);
                    e.Sale.OrderFlag2 = 1;
                    // Key 9 is larger than key 2, yet item 3 goes before item 2: which flag is set
                    // counts before OrderKey does. OrderKey decides between items 2 and 1, which
                    // have the same flag.
                    e.OrderKey = 9;
                    d.Add(kItemSale, 10);
                    d.Add(kItemOther, 4);  // same base key as a plain sale, lower ID
                  },
                  {4, 10, 3, 2, 1}},
        OrderCase{"OrderKeyNotUsedWithoutFlags",
                  [](HostDocument& d) {
                    // If OrderKey counted here, item 2 with the smaller key would come first; the
                    // ids decide instead.
                    d.Add(kItemSale, 2).OrderKey = 1;
                    d.Add(kItemSale, 1).OrderKey = 5;
                  },
                  {1, 2}},
        OrderCase{"TextFlagsMoveTextLines",
                  [](HostDocument& d) {
                    // Given tender first, the lines come out in nearly reverse order. Text 3 has
                    // no flags and still goes before the sale, while the flagged lines go before
                    // text 3.
                    d.Add(kItemTender, 1);
                    d.Add(kItemSale, 2);
                    d.Add(kItemText, 3);                    // bit 15
                    d.Add(kItemText, 4).TextFlags = 0x01;   // bit 27: first of all
                    d.Add(kItemText, 5).TextFlags = 0x10;   // bits 25, 9
                    d.Add(kItemText, 6).TextFlags = 0x02;   // bit 8
                    d.Add(kItemText, 7).TextFlags = 0x04;   // bits 25, 14: before 5
                  },
                  {4, 7, 5, 6, 3, 2, 1}},
        OrderCase{"NestedLinksDeepestChainFirst",
                  [](HostDocument& d) {
                    d.Add(kItemSale, 1);
                    d.Add(kItemSale, 2);
                    d.Add(kItemDiscount, 3, {1});
                    d.Add(kItemDiscount, 4, {2});
                    // Item 5 has to stand between 3 and 6: it follows its own owner, discount 3,
                    // before the next discount of sale 1 gets its turn.
                    d.Add(kItemDiscount, 5, {3});  // belongs to discount 3
                    d.Add(kItemDiscount, 6, {1});
                  },
                  {1, 3, 5, 6, 2, 4}},
        OrderCase{"ClientDiscountFollowsClient",
                  [](HostDocument& d) {
                    d.Add(kItemDiscount, 9, {4});
                    d.Add(kItemTender, 1);
                    d.Add(kItemClient, 4);
                    d.Add(kItemSale, 2);
                    d.Add(kItemDiscount, 8);  // receipt-wide
                  },
                  {2, 8, 4, 9, 1}},  // a receipt-wide discount (bit 13) before the client (bit 10)
        OrderCase{"LinkToMissingItemOrdersAsLinked",
                  [](HostDocument& d) {
                    // The link alone changes the order. A discount without links goes before a
                    // tender, as item 8 does in the case above, but this one goes after it
                    // although item 77 doesn't exist.
                    d.Add(kItemDiscount, 1, {77});
                    d.Add(kItemTender, 2);
                  },
                  {2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintOrder, ChainDeeperThan256Grows) {
  // Each discount belongs to the one before it, handed over in reverse.
  HostDocument doc;
  // The 300 items are one sale and 299 discounts, each linked to the id below its own, so the
  // depth passes 256. The result must count up from 1 to 300.
  constexpr int32_t kDepth = 300;
  for (int32_t id = kDepth; id >= 2; --id) doc.Add(kItemDiscount, id, {id - 1});
  doc.Add(kItemSale, 1);
  Ids_t expected(kDepth);
  for (int32_t i = 0; i < kDepth; ++i) expected[i] = i + 1;
  EXPECT_EQ(Ordered(doc), expected);
}

TEST(PrintOrder, ChainEntriesBeyond255WeighAlike) {
  // Past position 255 every entry weighs as 255: a tie, which the lower ID wins.
  HostDocument doc;
  constexpr int32_t kDepth = 300;
  doc.Add(kItemDiscount, 1000, {kDepth});  // newest entry, position 299
  doc.Add(kItemDiscount, 999, {271});      // position 270
  for (int32_t id = kDepth; id >= 2; --id) doc.Add(kItemDiscount, id, {id - 1});
  doc.Add(kItemSale, 1);
  Ids_t expected(kDepth);
  for (int32_t i = 0; i < kDepth; ++i) expected[i] = i + 1;
  expected.push_back(999);
  expected.push_back(1000);
  EXPECT_EQ(Ordered(doc), expected);
}

// Random documents: sales, clients and tenders that belong to nothing,
// discounts that belong to one or two of the sales or the client.
class RandomDocument {
 public:
  // The same seed gives the same document for a given build. Other standard libraries may draw
  // different numbers, because the distribution and shuffle algorithms aren't fixed by the
  // standard.
  explicit RandomDocument(uint32_t seed) : rng_(seed) {}

  void BuildReceipt(HostDocument& doc, int32_t size) {
    std::vector<int32_t> owners;
    int32_t id = 1;
    for (int32_t i = 0; i < size; ++i) {
      const int kind = Uniform(0, 9);
      if (kind < 4 || owners.empty()) {
        DocumentItem& sale = doc.Add(kItemSale, id);
        sale.Sale.OrderFlag1 = Uniform(0, 5) == 0;
        sale.OrderKey = static_cast<uint32_t>(Uniform(0, 3));
        owners.push_back(id);
      } else if (kind < 8) {
        std::vector<int32_t> links{Pick(owners)};
        if (Uniform(0, 4) == 0) links.push_back(Pick(owners));
        doc.Add(kItemDiscount, id, links);
      } else if (kind == 8) {
        doc.Add(kItemTender, id);
      } else {
        doc.Add(kItemClient, id);
        owners.push_back(id);
      }
      ++id;
    }
    Shuffle(doc);
  }

  // Deep chains: each discount or text belongs to an item placed shortly
  // before it (mostly the last one), flagged sales tie on their order keys,
  // texts with every flag (bit 0 outranks any chain), and the host's order
  // shuffled, reversed or kept.
  void BuildChains(HostDocument& doc, int32_t size) {
    std::vector<int32_t> made;
    for (int32_t id = 1; id <= size; ++id) {
      const int kind = made.empty() ? 0 : Uniform(0, 9);
      if (kind < 2) {
        DocumentItem& sale = doc.Add(kItemSale, id);
        sale.Sale.OrderFlag1 = Uniform(0, 2) == 0;
        sale.Sale.OrderFlag2 = Uniform(0, 3) == 0;
        sale.OrderKey = static_cast<uint32_t>(Uniform(0, 1));
      } else {
        const int back = std::min(static_cast<int>(made.size()), Uniform(0, 3) == 0 ? Uniform(1, 8) : 1);
        std::vector<int32_t> links{made[made.size() - static_cast<size_t>(back)]};
        if (Uniform(0, 5) == 0)
          links.push_back(Pick(made));
        DocumentItem& item = doc.Add(kind < 8 ? kItemDiscount : kItemText, id, links);
        item.TextFlags = static_cast<uint8_t>(Uniform(0, 63));
      }
      made.push_back(id);
    }
    switch (Uniform(0, 2)) {
      case 0: Shuffle(doc); break;
      case 1: std::reverse(doc.Pointers().begin(), doc.Pointers().end()); break;
      default: break;
    }
  }

  // One chain far deeper than 256, with items tied on their key that link to
  // entries beyond position 255 (all weigh as 255 there) and entries before,
  // and some that are linked to nothing yet placed; host order shuffled.
  void BuildDeep(HostDocument& doc, int32_t size) {
    // IDs in random order along the chain, so that ID ties do not follow depth.
    std::vector<int32_t> id(static_cast<size_t>(std::max(size, 1)) + 1);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<int32_t>(i);
    std::shuffle(id.begin() + 1, id.end(), rng_);
    doc.Add(kItemSale, id[1]);
    for (int32_t i = 2; i <= size; ++i) {
      // Mostly a line; some items hang from an earlier one, so that when a
      // line ends the next item comes from an older, deep entry.
      const int kind = Uniform(0, 399);
      std::vector<int32_t> links{id[i - 1]};
      if (kind < 40) links = {id[Uniform(1, i - 1)]};
      if (kind < 8) links.push_back(id[Uniform(1, i)]);
      DocumentItem& item = doc.Add(kind < 20 || kind >= 360 ? kItemText : kItemDiscount, id[i], links);
      item.TextFlags = static_cast<uint8_t>(Uniform(0, 63) & (kind == 1 ? 63 : 62));
    }
    if (Uniform(0, 1) == 0)
      Shuffle(doc);
    else
      std::reverse(doc.Pointers().begin(), doc.Pointers().end());
  }

  // Flagged goods that tie on a few order keys, each followed by discounts
  // that wait for it (and jump above everything once it is printed), some
  // of two goods or of a discount, client discounts, goods that repeat an
  // ID, unlinked texts and tenders; host order kept or shuffled.
  void BuildTieGroups(HostDocument& doc, int32_t size) {
    const auto orderKeys = static_cast<uint32_t>(Uniform(1, 4));
    std::vector<int32_t> sales, made;
    doc.Add(kItemClient, 1);
    made.push_back(1);
    for (int32_t id = 2; id <= size; ++id) {
      const int kind = sales.empty() ? 0 : Uniform(0, 9);
      if (kind < 4) {
        DocumentItem& sale = doc.Add(kItemSale, !sales.empty() && Uniform(0, 9) == 0 ? sales.back() : id);
        sale.Sale.OrderFlag1 = Uniform(0, 2) > 0;
        sale.Sale.OrderFlag2 = Uniform(0, 5) == 0;
        sale.OrderKey = static_cast<uint32_t>(Uniform(0, 9)) % orderKeys;
        sales.push_back(sale.ItemID);
      } else if (kind < 8) {
        std::vector<int32_t> links{Uniform(0, 3) > 0 ? sales.back() : Pick(sales)};
        if (kind == 7) links.push_back(Pick(made));
        doc.Add(kItemDiscount, id, links);
      } else if (kind == 8) {
        doc.Add(kItemDiscount, id, {1});
      } else {
        doc.Add(Uniform(0, 1) ? kItemTender : kItemText, id).TextFlags = static_cast<uint8_t>(Uniform(0, 63));
      }
      made.push_back(id);
    }
    if (Uniform(0, 1) == 0) Shuffle(doc);
  }

  // Anything the record allows: every type and flag, repeated IDs and order
  // keys, links to anything (themselves, missing IDs, discounts of discounts).
  void BuildAnything(HostDocument& doc, int32_t size) {
    // Ids are drawn from -1 up to about the number of items, which makes repeated ids and links to
    // missing ones likely.
    const int32_t idRange = std::max(1, size + Uniform(-2, 3));
    for (int32_t i = 0; i < size; ++i) {
      std::vector<int32_t> links;
      // Draws of -2, -1 and 0 all mean no links, so about half of the items are unlinked and the
      // others have one to three.
      for (int n = Uniform(-2, 3); n > 0; --n) links.push_back(Uniform(-1, idRange));
      DocumentItem& item = doc.Add(Uniform(0, 7), Uniform(-1, idRange), links);
      // Flags and keys are set whatever the item type is, to show that both implementations treat
      // them alike where a receipt wouldn't have them.
      item.TextFlags = static_cast<uint8_t>(Uniform(0, 255));
      item.Sale.OrderFlag1 = Uniform(0, 2) == 0;
      item.Sale.OrderFlag2 = Uniform(0, 2) == 0;
      // The large value would be negative as a signed number, so a signed comparison in one
      // implementation would show up.
      item.OrderKey = Uniform(0, 4) == 0 ? 0xFFFFFFF0u : static_cast<uint32_t>(Uniform(0, 3));
    }
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  int32_t Pick(const std::vector<int32_t>& from) {
    return from[static_cast<size_t>(Uniform(0, static_cast<int>(from.size()) - 1))];
  }
  void Shuffle(HostDocument& doc) { std::shuffle(doc.Pointers().begin(), doc.Pointers().end(), rng_); }
  std::mt19937 rng_;
};

TEST(PrintOrder, RandomReceiptsKeepDiscountsWithTheirOwner) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HostDocument doc;
    // Sizes run from 1 to 40, so no receipt is empty.
    RandomDocument(seed).BuildReceipt(doc, 1 + static_cast<int32_t>(seed % 40));
    CDocPrintHelper copy;
    copy.Assign(doc.Data());

    // A permutation of the host's items.
    std::vector<DocumentItem*> placed(copy.Items.Data, copy.Items.Data + copy.Count());
    std::vector<DocumentItem*> host = doc.Pointers();
    std::sort(placed.begin(), placed.end());
    std::sort(host.begin(), host.end());
    ASSERT_EQ(placed, host);

    // A discount follows one of its owners, with only that owner's other
    // discounts in between.
    for (int32_t k = 0; k < copy.Count(); ++k) {
      const DocumentItem& item = *copy.Item(k);
      // In these receipts the items with links are exactly the discounts.
      if (item.LinkCount == 0) continue;
      // Walk back to the nearest owner: everything in between belongs to it.
      int32_t o = k - 1;
      while (o >= 0 && !LinksTo(item, copy.Item(o)->ItemID)) --o;
      ASSERT_GE(o, 0) << "discount " << item.ItemID << " placed before all its owners";
      const int32_t owner = copy.Item(o)->ItemID;
      // With the order 1, 3, 4, where both discounts link to sale 1, the walk back from 4 passes 3
      // and stops at 1; item 3 must link to 1 too. This holds because no discount here owns
      // another one.
      for (int32_t m = o + 1; m < k; ++m)
        EXPECT_TRUE(LinksTo(*copy.Item(m), owner)) << "item " << copy.Item(m)->ItemID << " between " << owner
                                                   << " and its discount " << item.ItemID;
    }
  }
}

TEST(PrintOrder, FastOrderEqualsTheLiteralLoop) {
  for (uint32_t seed = 1; seed <= 750; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HostDocument doc;
    RandomDocument random(seed);
    const int32_t size = seed % 50 == 0 ? 400 : seed % 97 == 0 ? 1500 : static_cast<int32_t>(seed % 60);
    switch (seed % 5) {
      case 0: random.BuildAnything(doc, size); break;
      case 1: random.BuildReceipt(doc, size); break;
      case 2: random.BuildChains(doc, size); break;
      case 3: random.BuildDeep(doc, seed % 10 == 3 ? 260 + static_cast<int32_t>(seed % 300) : size); break;
      default: random.BuildTieGroups(doc, seed % 25 == 4 ? 100 + static_cast<int32_t>(seed % 200) : size); break;
    }
    const auto count = static_cast<uint32_t>(doc.Pointers().size());
    // Pointers, not IDs: repeated IDs must land the same way.
    ASSERT_EQ(PrintOrder(doc.Pointers().data(), count), PrintOrderLiteral(doc.Pointers().data(), count));
  }
}

// ---- the working copy ----

TEST(DocPrintHelper, LinkIndexWalksAsTheLinkedQuery) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HostDocument doc;
    RandomDocument random(seed);
    if (seed % 2)
      random.BuildAnything(doc, static_cast<int32_t>(seed % 40));
    else
      random.BuildChains(doc, static_cast<int32_t>(seed % 40));
    // Every third document numbers its items far apart: no table of IDs then.
    if (seed % 3 == 0) {
      for (DocumentItem* item : doc.Pointers()) {
        item->ItemID *= 1000003;
        for (uint32_t l = 0; item->Links && l < item->LinkCount; ++l) item->Links[l] *= 1000003;
      }
    }
    CDocPrintHelper copy;
    copy.Assign(doc.Data());
    const LinkedItems links(copy);
    for (int32_t owner = -1; owner <= copy.Count(); ++owner) {
      for (int32_t type = 0; type <= 7; ++type) {
        for (int32_t after = -2; after < copy.Count(); ++after)
          ASSERT_EQ(links.Next(owner, after, type), copy.NextLinkedOfType(owner, after, type))
              << "owner " << owner << " after " << after << " type " << type;
      }
    }
  }
}

TEST(DocPrintHelper, ClearedCopy) {
  // Clear isn't called here: a newly constructed copy must already be in this state, with
  // references at -1 and plain values at zero.
  CDocPrintHelper copy;
  const __QEL_DOCUMENT& d = copy.Document;
  EXPECT_EQ(copy.TemplateId, -1);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.Items.Data, nullptr);
  EXPECT_EQ(d.PK.KeyPart1, -1);
  EXPECT_EQ(d.PK.DocID, -1);
  EXPECT_EQ(d.PK.KeyPart3, -1);
  for (int32_t r : d.HostRefs12) EXPECT_EQ(r, -1);
  for (int32_t r : d.HostRefs60) EXPECT_EQ(r, -1);
  for (int32_t r : d.HostRefs256) EXPECT_EQ(r, -1);
  for (int32_t r : d.HostRefs368) EXPECT_EQ(r, -1);
  EXPECT_EQ(d.HostRef120, -1);
  EXPECT_EQ(d.HostValue264, 0);
  EXPECT_EQ(d.DocType, 0);
  EXPECT_STREQ(d.ForeignID, "");
  EXPECT_EQ(d.Fiscalized, 0);
  EXPECT_EQ(d.Annulled, 0);
  EXPECT_EQ(d.FiscalizeDateTime, 0.0);
  EXPECT_EQ(d.Total, 0.0);
  EXPECT_EQ(copy.NextOfType(-1, kItemSale), -1);
}

TEST(DocPrintHelper, AssignCopiesHeaderAndSharesItems) {
  HostDocument doc;
  doc.Add(kItemTender, 1).Tender.Amount = 100.0;
  doc.Add(kItemSale, 2);
  __QEL_DOCUMENT_PRINT_DATA& host = doc.Data();
  host.TemplateId = 5;
  host.Document.PK.DocID = 42;
  host.Document.DocType = 3;
  host.Document.Total = 99.5;
  std::strcpy(host.Document.ForeignID, "17");
  std::memset(host.Document.Text268, 'x', 99);

  CDocPrintHelper copy;
  copy.Assign(host);
  // Compares the whole header byte by byte, so fields that aren't checked by name are covered as
  // well.
  EXPECT_EQ(std::memcmp(&copy.Document, &host.Document, sizeof(__QEL_DOCUMENT)), 0);
  EXPECT_EQ(copy.TemplateId, 5);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(copy.Items.Data, host.Items.Data);  // own array...
  // The host added the tender first; in the copy the sale takes position 0 and the tender moves to
  // 1.
  EXPECT_EQ(copy.Item(1), host.Items.Data[0]);  // ...of the host's items
  // The array belongs to the copy but the items don't, so a change made through the copy reaches
  // the host's document.
  copy.Item(1)->Tender.Amount = 380.0;
  EXPECT_EQ(double{host.Items.Data[0]->Tender.Amount}, 380.0);  // by value: packed field

  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.Items.Data, nullptr);
  EXPECT_EQ(copy.TemplateId, -1);
  EXPECT_EQ(copy.Document.PK.DocID, -1);

  copy.Assign(host);  // reusable after Clear
  EXPECT_EQ(copy.Count(), 2);
}

TEST(DocPrintHelper, EmptyItemList) {
  HostDocument doc;
  CDocPrintHelper copy;
  // With no items Data supplies a null pointer and a count of 0, and the searches must return -1
  // without reading an item.
  copy.Assign(doc.Data());
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.Items.Data, nullptr);
  EXPECT_EQ(copy.NextOfType(-1, kItemSale), -1);
  EXPECT_EQ(copy.NextUnlinkedOfType(-1, kItemDiscount), -1);
  EXPECT_EQ(copy.NextLinkedOfType(0, -1, kItemDiscount), -1);
  EXPECT_EQ(copy.Item(0), nullptr);
}

TEST(DocPrintHelper, QueriesWalkThePrintOrder) {
  HostDocument doc;
  doc.Add(kItemSale, 1);
  doc.Add(kItemSale, 2);
  doc.Add(kItemDiscount, 3, {1});
  doc.Add(kItemDiscount, 4, {1, 2});
  doc.Add(kItemDiscount, 5);  // receipt-wide
  doc.Add(kItemDiscount, 6, {2});
  doc.Add(kItemTender, 7);
  CDocPrintHelper copy;
  copy.Assign(doc.Data());
  // Discount 4 links to both sales and is placed once, behind the first. Receipt-wide discount 5
  // comes after both sale groups and before the tender.
  ASSERT_EQ(Ids(copy), (Ids_t{1, 3, 4, 2, 6, 5, 7}));

  auto walk = [&](auto next) {
    Ids_t ids;
    // A search starts after the position it is given, so -1 begins at the first item and each
    // result leads to the next one until -1 ends the walk.
    for (int32_t p = next(-1); p >= 0; p = next(p)) ids.push_back(copy.Item(p)->ItemID);
    return ids;
  };
  EXPECT_EQ(walk([&](int32_t a) { return copy.NextOfType(a, kItemSale); }), (Ids_t{1, 2}));
  EXPECT_EQ(walk([&](int32_t a) { return copy.NextOfType(a, kItemDiscount); }), (Ids_t{3, 4, 6, 5}));
  EXPECT_EQ(walk([&](int32_t a) { return copy.NextUnlinkedOfType(a, kItemDiscount); }), (Ids_t{5}));
  // The first argument is the owner's position in the copy, not its id: position 0 holds sale 1.
  EXPECT_EQ(walk([&](int32_t a) { return copy.NextLinkedOfType(0, a, kItemDiscount); }), (Ids_t{3, 4}));
  // Position 3 holds sale 2. Discount 4 is found although it stands at position 2, before this
  // owner, so the search covers the whole list and not just the items after the owner.
  EXPECT_EQ(walk([&](int32_t a) { return copy.NextLinkedOfType(3, a, kItemDiscount); }), (Ids_t{4, 6}));
  EXPECT_EQ(copy.NextOfType(6, kItemTender), -1);  // nothing after the last
  // An owner position past the end finds nothing.
  EXPECT_EQ(copy.NextLinkedOfType(99, -1, kItemDiscount), -1);
}

}  // namespace
}  // namespace qel
