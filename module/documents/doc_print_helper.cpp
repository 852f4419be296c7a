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
  for (size_t e = chain.size(); e-- > 0;) {
    if (LinksTo(item, chain[e])) return kChained | static_cast<uint32_t>(std::min(e, kChainPositionLimit)) << 16;
  }
  return 0;
}

// The chain keeps the line of items the placed item belongs to, then the item.
void ExtendChain(std::vector<int32_t>& chain, const DocumentItem& placed, std::vector<int32_t>* dropped) {
  while (!chain.empty() && !LinksTo(placed, chain.back())) {
    if (dropped) dropped->push_back(chain.back());
    chain.pop_back();
  }
  chain.push_back(placed.ItemID);
}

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
        work[j] = {current, currentKey};
        current = candidate;
        currentKey = key;
      }
    }
    work[p] = {current, currentKey};
    ExtendChain(chain, *current, nullptr);
  }

  std::vector<DocumentItem*> ordered(count);
  for (uint32_t i = 0; i < count; ++i) ordered[i] = work[i].item;
  return ordered;
}

namespace {

// Largest rank over positions of the working array; a question "first
// position from here that outranks this" descends it in O(log n).
class RankTree {
 public:
  explicit RankTree(size_t count) {
    while (size_ < count) size_ *= 2;
    tree_.assign(2 * size_, 0);
  }
  void Set(size_t position, uint64_t rank) {
    size_t x = position + size_;
    tree_[x] = rank;
    for (x /= 2; x >= 1; x /= 2) tree_[x] = std::max(tree_[2 * x], tree_[2 * x + 1]);
  }
  // Built in O(n) once the leaves are set.
  void SetLeaf(size_t position, uint64_t rank) { tree_[position + size_] = rank; }
  void Build() {
    for (size_t x = size_ - 1; x >= 1; --x) tree_[x] = std::max(tree_[2 * x], tree_[2 * x + 1]);
  }
  // The first position from `from` on whose rank is above `value`; -1 if none.
  int64_t FirstAbove(size_t from, uint64_t value) const {
    if (from >= size_) return -1;
    size_t x = from + size_;
    while (tree_[x] <= value) {
      // Next subtree to the right: climb while a right child.
      while (x & 1) {
        x /= 2;
        if (x == 0) return -1;
      }
      ++x;
    }
    while (x < size_) x = tree_[2 * x] > value ? 2 * x : 2 * x + 1;
    return static_cast<int64_t>(x - size_);
  }

 private:
  size_t size_ = 1;
  std::vector<uint64_t> tree_;  // unused leaves hold 0: they outrank nothing
};

}  // namespace

// The same loop, step for step, without comparing every pair. The current
// item of a step changes exactly at each later item that outranks it, so the
// step walks from winner to winner by asking the tree for the first later
// position above the current rank. Each winner but the last moves to the
// place of the next, its full key becoming its stored one; its rank does not
// change, since the chain holds still within a step. Full keys are kept up
// to date instead of recomputed: a chain push or pop touches only the items
// that link to that ID, found by a dense index of the item IDs.
std::vector<DocumentItem*> PrintOrder(DocumentItem* const* items, uint32_t count) {
  if (count == 0) return {};
  // Dense index of the item IDs: only those can be on the chain.
  std::vector<int32_t> ids(count);
  for (uint32_t i = 0; i < count; ++i) ids[i] = items[i]->ItemID;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto dense = [&](int32_t id) -> int32_t {
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<int32_t>(found - ids.begin()) : -1;
  };

  // Each item's links as dense IDs (links to no item dropped), and for each
  // ID the items that link to it.
  std::vector<uint32_t> linkBegin(count + 1, 0);
  std::vector<int32_t> links;
  std::vector<std::pair<int32_t, uint32_t>> linkedBy;  // (dense ID, item)
  std::vector<int32_t> selfId(count);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *items[i];
    selfId[i] = dense(item.ItemID);
    linkBegin[i] = static_cast<uint32_t>(links.size());
    if (item.Links == nullptr) continue;
    for (uint32_t l = 0; l < item.LinkCount; ++l) {
      const int32_t d = dense(item.Links[l]);
      if (d < 0) continue;
      links.push_back(d);
      linkedBy.emplace_back(d, i);
    }
  }
  linkBegin[count] = static_cast<uint32_t>(links.size());
  std::sort(linkedBy.begin(), linkedBy.end());
  linkedBy.erase(std::unique(linkedBy.begin(), linkedBy.end()), linkedBy.end());
  std::vector<uint32_t> byBegin(ids.size() + 1, 0);
  for (const auto& entry : linkedBy) ++byBegin[static_cast<size_t>(entry.first) + 1];
  for (size_t d = 0; d < ids.size(); ++d) byBegin[d + 1] += byBegin[d];

  // The chain, with the newest position of each ID on it.
  std::vector<int32_t> chain;         // dense IDs, oldest first
  std::vector<int32_t> samePrevious;  // per chain position: the one before with the same ID
  std::vector<int32_t> newest(ids.size(), -1);
  // The newest chain position that the item's links name; -1 if none.
  auto newestLinked = [&](uint32_t i) {
    int32_t found = -1;
    for (uint32_t l = linkBegin[i]; l < linkBegin[i + 1]; ++l) found = std::max(found, newest[links[l]]);
    return found;
  };
  auto chainBits = [&](uint32_t i) -> uint32_t {
    if (items[i]->LinkCount == 0 || items[i]->Links == nullptr) return 0;
    const int32_t e = newestLinked(i);
    if (e < 0) return 0;
    return kChained | static_cast<uint32_t>(std::min(static_cast<size_t>(e), kChainPositionLimit)) << 16;
  };

  // Working array: item at each position, and each item's position.
  std::vector<uint32_t> work(count), positionOf(count);
  std::vector<uint32_t> stored(count), full(count);
  std::vector<uint64_t> rank(count);
  std::vector<bool> placed(count, false);
  RankTree tree(count);
  for (uint32_t i = 0; i < count; ++i) {
    work[i] = positionOf[i] = i;
    stored[i] = full[i] = PrintOrderBaseKey(*items[i]);
    rank[i] = Rank(*items[i], full[i]);
    tree.SetLeaf(i, rank[i]);
  }
  tree.Build();

  std::vector<DocumentItem*> ordered;
  ordered.reserve(count);
  std::vector<int32_t> touched;
  for (uint32_t p = 0; p < count; ++p) {
    uint32_t current = work[p];
    size_t at = p;
    for (int64_t q; (q = tree.FirstAbove(at + 1, rank[current])) >= 0;) {
      const auto next = static_cast<size_t>(q);
      const uint32_t winner = work[next];
      stored[current] = full[current];
      work[next] = current;
      positionOf[current] = static_cast<uint32_t>(next);
      tree.Set(next, rank[current]);
      current = winner;
      at = next;
    }
    work[p] = current;
    positionOf[current] = p;
    // Positions before the next step's are never asked about again.
    tree.Set(p, 0);
    ordered.push_back(items[current]);
    placed[current] = true;

    // The chain keeps the line of items the placed item belongs to, then the item.
    touched.clear();
    const int32_t keep = newestLinked(current);
    while (static_cast<int32_t>(chain.size()) > keep + 1) {
      const int32_t d = chain.back();
      newest[d] = samePrevious.back();
      chain.pop_back();
      samePrevious.pop_back();
      touched.push_back(d);
    }
    if (selfId[current] >= 0) {
      const int32_t d = selfId[current];
      samePrevious.push_back(newest[d]);
      newest[d] = static_cast<int32_t>(chain.size());
      chain.push_back(d);
      touched.push_back(d);
    }
    for (const int32_t d : touched) {
      for (uint32_t e = byBegin[d]; e < byBegin[d + 1]; ++e) {
        const uint32_t i = linkedBy[e].second;
        if (placed[i]) continue;
        const uint32_t key = stored[i] | chainBits(i);
        if (key == full[i]) continue;
        full[i] = key;
        rank[i] = Rank(*items[i], key);
        tree.Set(positionOf[i], rank[i]);
      }
    }
  }
  return ordered;
}

CDocPrintData::CDocPrintData() {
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
  Clear();
  TemplateId = host.TemplateId;
  std::memcpy(&Document, &host.Document, sizeof(__QEL_DOCUMENT));
  if (host.Items.Count == 0 || host.Items.Data == nullptr) return;
  std::vector<DocumentItem*> ordered = PrintOrder(host.Items.Data, host.Items.Count);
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
  for (int32_t p = std::max(after + 1, 0); p < Count(); ++p) {
    if (Items.Data[p]->ItemType == type && LinksTo(*Items.Data[p], ownerItem->ItemID)) return p;
  }
  return -1;
}

LinkedItems::LinkedItems(const CDocPrintHelper& copy) : copy_(copy) {
  for (int32_t p = 0; p < copy.Count(); ++p) {
    const DocumentItem& item = *copy.Item(p);
    if (item.Links == nullptr) continue;
    for (uint32_t l = 0; l < item.LinkCount; ++l) links_.emplace_back(item.Links[l], p);
  }
  std::sort(links_.begin(), links_.end());
  links_.erase(std::unique(links_.begin(), links_.end()), links_.end());
}

int32_t LinkedItems::Next(int32_t owner, int32_t after, int32_t type) const {
  const DocumentItem* ownerItem = copy_.Item(owner);
  if (ownerItem == nullptr) return -1;
  const int32_t id = ownerItem->ItemID;
  for (auto it = std::upper_bound(links_.begin(), links_.end(), std::make_pair(id, std::max(after, -1)));
       it != links_.end() && it->first == id; ++it) {
    if (copy_.Item(it->second)->ItemType == type) return it->second;
  }
  return -1;
}

}  // namespace qel
