/*
 * Turns a host document into a working copy whose items stand in print order, and lets the
 * printing code walk that copy. Each item has a numeric key, and the ordering repeatedly places
 * the item with the highest one. After each placement the chain, a stack of item IDs ending in the
 * item just placed, is updated and raises the keys of items linked to it, which draws them towards
 * their owner. Assign runs the ordering once, and the Next searches rely on the resulting
 * positions. The pointer array belongs to the copy, the items to the host.
 */
#include "documents/doc_print_helper.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qel {
namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }
constexpr uint32_t kUnlinked = Bit(24);
constexpr uint32_t kChained = Bit(26);
constexpr uint32_t kOrderKeyBits = Bit(11) | Bit(12);
// Chain positions have eight bits in the key. A chain deeper than that is not
// refused: it grows, and its deeper entries all weigh as position 255.
constexpr size_t kChainPositionLimit = 255;

// Chain bits of an item: the newest chain entry that the item belongs to.
uint32_t ChainBits(const DocumentItem& item, const std::vector<int32_t>& chain) {
  if (item.LinkCount == 0 || item.Links == nullptr) return 0;
  // Searched from the newest entry, so the deepest link decides. With chain {10, 20, 30}, an item
  // linked to 10 and 30 matches at e = 2 and gets 0x04020000.
  for (size_t e = chain.size(); e-- > 0;) {
    if (LinksTo(item, chain[e])) return kChained | static_cast<uint32_t>(std::min(e, kChainPositionLimit)) << 16;
  }
  return 0;
}

// The chain keeps the line of items the placed item belongs to, then the item.
void ExtendChain(std::vector<int32_t>& chain, const DocumentItem& placed, std::vector<int32_t>* dropped) {
  // Entries are popped until one is found that the placed item links to. With chain {1, 2, 3} and
  // a new item 4 linked to 1, entries 3 and 2 go and {1, 4} remains; an item linked to none of
  // them empties the chain first.
  while (!chain.empty() && !LinksTo(placed, chain.back())) {
    if (dropped) dropped->push_back(chain.back());
    chain.pop_back();
  }
  chain.push_back(placed.ItemID);
}

// The higher key wins. Equal keys carry the same order bits, so testing one of them picks the
// tie-break field for both. ItemID is compared unsigned, which puts -1 last. On a complete tie the
// current item stays.
bool CandidateWins(const DocumentItem& candidate, uint32_t candidateKey, const DocumentItem& current,
                   uint32_t currentKey) {
  if (candidateKey != currentKey) return candidateKey > currentKey;
  if (candidateKey & kOrderKeyBits) return candidate.OrderKey < current.OrderKey;
  return static_cast<uint32_t>(candidate.ItemID) < static_cast<uint32_t>(current.ItemID);
}

// One number per item that orders exactly as CandidateWins: the key, then the
// inverted tie-break field.
uint64_t Rank(const DocumentItem& item, uint32_t key) {
  const uint32_t tie = (key & kOrderKeyBits) ? item.OrderKey : static_cast<uint32_t>(item.ItemID);
  // Inverting the field makes the smaller value rank higher: 5 becomes 0xFFFFFFFA and 7 becomes
  // 0xFFFFFFF8.
  return (uint64_t{key} << 32) | static_cast<uint32_t>(~tie);
}

}  // namespace

bool LinksTo(const DocumentItem& item, int32_t id) {
  if (item.Links == nullptr) return false;
  for (uint32_t i = 0; i < item.LinkCount; ++i) {
    if (item.Links[i] == id) return true;
  }
  return false;
}

// The higher bit outweighs all lower ones together: text flag 0 (bit 27), then chained (26), text
// flags 2 to 5 (25), unlinked (24), chain position (16 to 23), and last the type bits 8 to 15. An
// unlinked client has 0x01000400 and an unlinked tender 0x01000200, so the client goes first.
uint32_t PrintOrderBaseKey(const DocumentItem& item) {
  uint32_t key = item.LinkCount == 0 ? kUnlinked : 0;
  switch (item.ItemType) {
    case kItemText: {
      key |= Bit(15);
      const uint8_t f = item.TextFlags;
      if (f & Bit(0)) key |= Bit(27);
      if (f & Bit(1)) key |= Bit(8);
      if (f & Bit(2)) key |= Bit(25) | Bit(14);
      if (f & Bit(3)) key |= Bit(25) | Bit(10);
      if (f & Bit(4)) key |= Bit(25) | Bit(9);
      if (f & Bit(5)) key |= Bit(25) | Bit(13);
      break;
    }
    case kItemSale:
      // Sales without order flags outrank flagged ones. Among flagged sales, both flags beat flag
      // 2 alone, which beats flag 1 alone; OrderKey settles equal keys.
      if (!item.Sale.OrderFlag1 && !item.Sale.OrderFlag2) key |= Bit(14);
      if (item.Sale.OrderFlag2) key |= Bit(12);
      if (item.Sale.OrderFlag1) key |= Bit(11);
      break;
    case kItemTender: key |= Bit(9); break;
    case kItemClient: key |= Bit(10); break;
    case kItemDiscount: key |= Bit(13); break;
    case kItemOther: key |= Bit(14); break;
    default: break;
  }
  return key;
}

// The selection loop as it is defined: O(n^2) key computations, each of them
// searching the chain.
std::vector<DocumentItem*> PrintOrderLiteral(DocumentItem* const* items, uint32_t count) {
  struct Slot {
    DocumentItem* item;
    uint32_t key;
  };
  std::vector<Slot> work(count);
  for (uint32_t i = 0; i < count; ++i) work[i] = {items[i], PrintOrderBaseKey(*items[i])};

  std::vector<int32_t> chain;
  for (uint32_t p = 0; p < count; ++p) {
    DocumentItem* current = work[p].item;
    uint32_t currentKey = work[p].key | ChainBits(*current, chain);
    for (uint32_t j = p + 1; j < count; ++j) {
      const uint32_t key = work[j].key | ChainBits(*work[j].item, chain);
      if (CandidateWins(*work[j].item, key, *current, currentKey)) {
        DocumentItem* candidate = work[j].item;
        // The displaced item is stored with its chain bits of this round, and later rounds OR new
        // ones onto them: position 1 kept and position 2 added give 3. PrintOrder has to reproduce
        // this to give the same order.
        work[j] = {current, currentKey};
        current = candidate;
        currentKey = key;
      }
    }
    work[p] = {current, currentKey};
    // Changed only after the choice, so all candidates of a round are judged against the same
    // chain.
    ExtendChain(chain, *current, nullptr);
  }

  std::vector<DocumentItem*> ordered(count);
  for (uint32_t i = 0; i < count; ++i) ordered[i] = work[i].item;
  return ordered;
}

// The same loop with each item's full key kept up to date instead of
// recomputed: a chain change touches only the items that link to the IDs it
// pushed or dropped. The inner loop then compares plain numbers.
std::vector<DocumentItem*> PrintOrder(DocumentItem* const* items, uint32_t count) {
  // stored and full are indexed by item: stored is the key carried between rounds, full adds the
  // bits of the present chain. work and rank are indexed by position, and positionOf is the
  // inverse of work. A swap must update them together.
  std::vector<uint32_t> stored(count), full(count), work(count), positionOf(count);
  std::vector<uint64_t> rank(count);
  std::vector<std::pair<int32_t, uint32_t>> linkedBy;  // (linked ID, item index)
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *items[i];
    stored[i] = full[i] = PrintOrderBaseKey(item);
    work[i] = positionOf[i] = i;
    rank[i] = Rank(item, full[i]);
    if (item.Links != nullptr) {
      for (uint32_t l = 0; l < item.LinkCount; ++l) linkedBy.emplace_back(item.Links[l], i);
    }
  }
  // Sorting lets equal_range find the items linked to an ID; removing duplicates spares an item
  // that names the same ID twice a second update.
  std::sort(linkedBy.begin(), linkedBy.end());
  linkedBy.erase(std::unique(linkedBy.begin(), linkedBy.end()), linkedBy.end());

  std::vector<int32_t> chain, touched;
  for (uint32_t p = 0; p < count; ++p) {
    uint32_t current = work[p];
    uint64_t currentRank = rank[p];
    for (uint32_t j = p + 1; j < count; ++j) {
      if (rank[j] > currentRank) {
        const uint32_t candidate = work[j];
        const uint64_t candidateRank = rank[j];
        // Makes this round's chain bits permanent for a displaced item, as the literal loop does
        // when it writes currentKey back.
        stored[current] = full[current];
        work[j] = current;
        positionOf[current] = j;
        rank[j] = currentRank;
        current = candidate;
        currentRank = candidateRank;
      }
    }
    work[p] = current;
    positionOf[current] = p;

    touched.clear();
    // The chain shrinks only from its end, so surviving entries keep their positions. Only items
    // linked to a dropped or the newly pushed ID can need a new key.
    ExtendChain(chain, *items[current], &touched);
    touched.push_back(items[current]->ItemID);
    for (int32_t id : touched) {
      auto range = std::equal_range(linkedBy.begin(), linkedBy.end(), std::pair<int32_t, uint32_t>(id, 0),
                                    [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = range.first; it != range.second; ++it) {
        const uint32_t i = it->second;
        if (positionOf[i] <= p) continue;  // already placed
        // Built from stored, not from the old full key, so that bits of a dropped entry disappear
        // unless a displacement made them permanent.
        full[i] = stored[i] | ChainBits(*items[i], chain);
        rank[positionOf[i]] = Rank(*items[i], full[i]);
      }
    }
  }

  std::vector<DocumentItem*> ordered(count);
  for (uint32_t i = 0; i < count; ++i) ordered[i] = items[work[i]];
  return ordered;
}

CDocPrintData::CDocPrintData() {
  // Must come before Clear, which deletes Items.Data and so needs it to be null here.
  std::memset(static_cast<__QEL_DOCUMENT_PRINT_DATA*>(this), 0, sizeof(__QEL_DOCUMENT_PRINT_DATA));
  Clear();
}

CDocPrintData::~CDocPrintData() { delete[] Items.Data; }

void CDocPrintData::Clear() {
  __QEL_DOCUMENT& d = Document;
  d.PK = {-1, -1, -1};
  std::fill(std::begin(d.HostRefs12), std::end(d.HostRefs12), -1);
  std::memset(d.ForeignID, 0, sizeof d.ForeignID);
  std::fill(std::begin(d.HostRefs60), std::end(d.HostRefs60), -1);
  d.DocType = 0;
  d.CreateDateTime = d.FiscalizeDateTime = d.AnnulDateTime = 0.0;
  d.Flag104 = d.Fiscalized = d.Annulled = d.Flag107 = 0;
  d.Total = 0.0;
  d.HostRef120 = -1;
  d.Language124 = 0;
  std::memset(d.Text126, 0, sizeof d.Text126);
  std::fill(std::begin(d.HostRefs256), std::end(d.HostRefs256), -1);
  d.HostValue264 = 0;
  std::memset(d.Text268, 0, sizeof d.Text268);
  std::fill(std::begin(d.HostRefs368), std::end(d.HostRefs368), -1);
  TemplateId = -1;
  delete[] Items.Data;
  Items.Data = nullptr;
  Items.Count = 0;
}

void CDocPrintData::Assign(const __QEL_DOCUMENT_PRINT_DATA& host) {
  // Frees the present array and resets the header, so host must not be this same object: its items
  // would be lost before they are read.
  Clear();
  TemplateId = host.TemplateId;
  std::memcpy(&Document, &host.Document, sizeof(__QEL_DOCUMENT));
  if (host.Items.Count == 0 || host.Items.Data == nullptr) return;
  std::vector<DocumentItem*> ordered = PrintOrder(host.Items.Data, host.Items.Count);
  // A raw array, because the host layout leaves no room for an owning member. Count is set last,
  // so a failed allocation leaves an empty copy.
  Items.Data = new DocumentItem*[ordered.size()];
  std::copy(ordered.begin(), ordered.end(), Items.Data);
  Items.Count = static_cast<uint32_t>(ordered.size());
}

DocumentItem* CDocPrintData::Item(int32_t position) const {
  if (position < 0 || position >= Count()) return nullptr;
  return Items.Data[position];
}

int32_t CDocPrintHelper::NextOfType(int32_t after, int32_t type) const {
  for (int32_t p = std::max(after + 1, 0); p < Count(); ++p) {
    if (Items.Data[p]->ItemType == type) return p;
  }
  return -1;
}

int32_t CDocPrintHelper::NextUnlinkedOfType(int32_t after, int32_t type) const {
  for (int32_t p = std::max(after + 1, 0); p < Count(); ++p) {
    if (Items.Data[p]->ItemType == type && Items.Data[p]->LinkCount == 0) return p;
  }
  return -1;
}

int32_t CDocPrintHelper::NextLinkedOfType(int32_t owner, int32_t after, int32_t type) const {
  const DocumentItem* ownerItem = Item(owner);
  if (ownerItem == nullptr) return -1;
  // owner is a position, while links hold IDs, hence the lookup above. The search starts from
  // after and not from the owner, so linked items placed before the owner are found too.
  for (int32_t p = std::max(after + 1, 0); p < Count(); ++p) {
    if (Items.Data[p]->ItemType == type && LinksTo(*Items.Data[p], ownerItem->ItemID)) return p;
  }
  return -1;
}

}  // namespace qel
