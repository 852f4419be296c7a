#include "documents/doc_print_helper.h"

#include <algorithm>
#include <cstdint>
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

// Largest value over the positions of the working array, 0 where nothing is
// to be asked about; answers "first position from here above this" and
// "largest in a range" in O(log n).
class MaxTree {
 public:
  explicit MaxTree(size_t count) {
    while (size_ < count) size_ *= 2;
    tree_.assign(2 * size_, 0);
  }
  void SetLeaf(size_t position, uint64_t value) { tree_[position + size_] = value; }
  void Build() {
    for (size_t x = size_ - 1; x >= 1; --x) tree_[x] = std::max(tree_[2 * x], tree_[2 * x + 1]);
  }
  void Set(size_t position, uint64_t value) {
    size_t x = position + size_;
    tree_[x] = value;
    for (x /= 2; x >= 1; x /= 2) {
      const uint64_t largest = std::max(tree_[2 * x], tree_[2 * x + 1]);
      if (tree_[x] == largest) break;  // nothing above changes either
      tree_[x] = largest;
    }
  }
  // The first position in [from, end) whose value is above `value`; end if none.
  size_t FirstAbove(size_t from, size_t end, uint64_t value) const {
    if (from >= end) return end;
    size_t x = from + size_;
    while (tree_[x] <= value) {
      // Next subtree to the right: climb while a right child.
      while (x & 1) {
        x /= 2;
        if (x == 0) return end;
      }
      ++x;
    }
    while (x < size_) x = tree_[2 * x] > value ? 2 * x : 2 * x + 1;
    return std::min(x - size_, end);
  }
  // The largest value of all positions.
  uint64_t All() const { return tree_[1]; }
  // The largest value in [from, end).
  uint64_t Max(size_t from, size_t end) const {
    uint64_t largest = 0;
    for (size_t l = from + size_, r = end + size_; l < r; l /= 2, r /= 2) {
      if (l & 1) largest = std::max(largest, tree_[l++]);
      if (r & 1) largest = std::max(largest, tree_[--r]);
    }
    return largest;
  }

 private:
  size_t size_ = 1;
  std::vector<uint64_t> tree_;
};

// The records of a step, lowest first: the positions of the working array
// whose items outrank everything before them, from the step's own position
// on. Record j holds items[j]. A step moves every record but the last to the
// place of the next one and puts the last at the step's position; that is
// the same pairing once the first place and the last item are dropped, so a
// step costs nothing here. Each record also keeps the largest value among the
// items that stay in place between it and the next record (`gap`).
class Records {
 public:
  size_t size() const { return items_.size(); }
  uint32_t Slot(size_t j) const { return slots_[head_ + j]; }
  uint64_t& Gap(size_t j) { return gaps_[head_ + j]; }
  uint32_t Item(size_t j) const { return items_[j]; }
  uint64_t Value(size_t j) const { return values_[j]; }
  // The record whose item has this value (values rise strictly).
  size_t Find(uint64_t value) const {
    return static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), value) - values_.begin());
  }
  void Insert(size_t j, uint32_t slot, uint64_t gap, uint32_t item, uint64_t value) {
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(head_ + j), slot);
    gaps_.insert(gaps_.begin() + static_cast<std::ptrdiff_t>(head_ + j), gap);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(j), item);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(j), value);
  }
  void Replace(size_t j, uint32_t slot, uint64_t gap, uint32_t item, uint64_t value) {
    slots_[head_ + j] = slot;
    gaps_[head_ + j] = gap;
    items_[j] = item;
    values_[j] = value;
  }
  // The first record from j on with an item left in place after it that
  // outranks it; size() if none. Every step asks this of all records, so it
  // looks at eight at a time without branching.
  size_t FirstOutranked(size_t j) const {
    const uint64_t* gap = gaps_.data() + head_;
    const uint64_t* value = values_.data();
    const size_t n = size();
    for (; j + 8 <= n; j += 8) {
      unsigned any = 0;
      for (size_t k = 0; k < 8; ++k) any |= static_cast<unsigned>(gap[j + k] > value[j + k]);
      if (any) break;
    }
    for (; j < n; ++j) {
      if (gap[j] > value[j]) return j;
    }
    return n;
  }
  void Erase(size_t j) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(head_ + j));
    gaps_.erase(gaps_.begin() + static_cast<std::ptrdiff_t>(head_ + j));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(j));
  }
  // The step: its position leaves the slots, its item (the last) the items.
  void Step() {
    items_.pop_back();
    values_.pop_back();
    if (++head_ >= 64 && head_ > size()) {
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
      gaps_.erase(gaps_.begin(), gaps_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }
  // The record whose slot is the last one before `position`; -1 if none.
  int64_t Before(uint32_t position) const {
    const auto begin = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
    return static_cast<int64_t>(std::upper_bound(begin, slots_.end(), position) - begin) - 1;
  }

 private:
  std::vector<uint32_t> slots_, items_;
  std::vector<uint64_t> gaps_, values_;
  size_t head_ = 0;
};

}  // namespace

// The same loop without walking every step's records. A step's records form
// a rising staircase that outlives the step: moving each record one record's
// place on keeps every one of them a record, so the staircase is kept from
// step to step and only changes where items join it (an item left in place
// now outranks the record before it), leave it (a tie, or a key the chain
// changed), or the step takes its last one. Items keep their full key up to
// date instead of recomputing it: a chain push or pop touches only the items
// that link to that ID, found by a dense index of the item IDs. Values in the
// trees are rank + 1, so that 0 can mean "no item".
std::vector<DocumentItem*> PrintOrder(DocumentItem* const* items, uint32_t count) {
  if (count == 0) return {};
  // Dense index of the item IDs: only those can be on the chain. Hosts number
  // their items closely, so a table over the range of IDs does; otherwise
  // the sorted IDs.
  int32_t lowest = items[0]->ItemID, highest = lowest;
  for (uint32_t i = 1; i < count; ++i) {
    lowest = std::min(lowest, items[i]->ItemID);
    highest = std::max(highest, items[i]->ItemID);
  }
  const uint64_t range = static_cast<uint64_t>(int64_t{highest} - lowest) + 1;
  std::vector<int32_t> table, ids;
  size_t idCount = 0;
  if (range <= uint64_t{4} * count) {
    table.assign(static_cast<size_t>(range), -1);
    for (uint32_t i = 0; i < count; ++i) {
      int32_t& d = table[static_cast<size_t>(int64_t{items[i]->ItemID} - lowest)];
      if (d < 0) d = static_cast<int32_t>(idCount++);
    }
  } else {
    ids.resize(count);
    for (uint32_t i = 0; i < count; ++i) ids[i] = items[i]->ItemID;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    idCount = ids.size();
  }
  auto dense = [&](int32_t id) -> int32_t {
    if (!table.empty()) {
      const int64_t at = int64_t{id} - lowest;
      return at >= 0 && static_cast<uint64_t>(at) < range ? table[static_cast<size_t>(at)] : -1;
    }
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<int32_t>(found - ids.begin()) : -1;
  };

  // Each item's links as dense IDs (links to no item dropped), and for each
  // ID the items that link to it, each once and in item order: linkers
  // byBegin[d] up to byEnd[d].
  std::vector<uint32_t> linkBegin(count + 1, 0);
  std::vector<int32_t> links;
  std::vector<int32_t> selfId(count);
  std::vector<uint32_t> byBegin(idCount + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *items[i];
    selfId[i] = dense(item.ItemID);
    linkBegin[i] = static_cast<uint32_t>(links.size());
    if (item.Links == nullptr) continue;
    for (uint32_t l = 0; l < item.LinkCount; ++l) {
      const int32_t d = dense(item.Links[l]);
      if (d < 0) continue;
      links.push_back(d);
      ++byBegin[static_cast<size_t>(d) + 1];
    }
  }
  linkBegin[count] = static_cast<uint32_t>(links.size());
  for (size_t d = 0; d < idCount; ++d) byBegin[d + 1] += byBegin[d];
  std::vector<uint32_t> linkers(links.size());
  std::vector<uint32_t> byEnd(byBegin.begin(), byBegin.end() - 1);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t l = linkBegin[i]; l < linkBegin[i + 1]; ++l) {
      uint32_t& end = byEnd[static_cast<size_t>(links[l])];
      // An item that names an ID twice links to it once.
      if (end > byBegin[static_cast<size_t>(links[l])] && linkers[end - 1] == i) continue;
      linkers[end++] = i;
    }
  }

  // The chain, with the newest position of each ID on it.
  std::vector<int32_t> chain;         // dense IDs, oldest first
  std::vector<int32_t> samePrevious;  // per chain position: the one before with the same ID
  std::vector<int32_t> newest(idCount, -1);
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

  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> stored(count), full(count);
  std::vector<uint64_t> rank(count);
  // Items left in place: the item at each such position, and its position.
  std::vector<uint32_t> staticAt(count), positionOf(count);
  std::vector<uint8_t> inRecords(count, 0), placed(count, 0);
  MaxTree tree(count);
  for (uint32_t i = 0; i < count; ++i) {
    staticAt[i] = positionOf[i] = i;
    stored[i] = full[i] = PrintOrderBaseKey(*items[i]);
    rank[i] = Rank(*items[i], full[i]);
    tree.SetLeaf(i, rank[i] + 1);
  }
  tree.Build();

  Records records;
  std::vector<uint32_t> extended;  // records whose full key may differ from the stored one
  auto gapEnd = [&](size_t j) { return j + 1 < records.size() ? records.Slot(j + 1) : count; };
  // A record's item stays where the record is, left in place.
  auto stayAt = [&](uint32_t i, uint32_t slot) {
    inRecords[i] = 0;
    staticAt[slot] = i;
    positionOf[i] = slot;
    tree.Set(slot, rank[i] + 1);
  };
  // A record must outrank everything before it: the records after j that do
  // not stay where they are.
  auto settleAfter = [&](size_t j) {
    while (j + 1 < records.size() && std::max(records.Value(j), records.Gap(j)) >= records.Value(j + 1)) {
      const uint32_t i = records.Item(j + 1);
      stayAt(i, records.Slot(j + 1));
      const uint64_t merged = std::max({records.Gap(j), records.Gap(j + 1), rank[i] + 1});
      records.Erase(j + 1);
      records.Gap(j) = merged;
    }
  };
  uint32_t stepPosition = 0;
  // The item left in place at `position` becomes record j.
  auto join = [&](size_t j, uint32_t position) {
    const uint32_t i = staticAt[position];
    staticAt[position] = kNone;
    tree.Set(position, 0);
    inRecords[i] = 1;
    if (full[i] != stored[i]) extended.push_back(i);
    const uint64_t value = rank[i] + 1;
    const uint32_t end = j < records.size() ? records.Slot(j) : count;
    // Before the step's own position the tree holds nothing.
    const uint64_t gap = end == count && position == stepPosition ? tree.All() : tree.Max(position + 1, end);
    if (j < records.size() && std::max(value, gap) >= records.Value(j)) {
      // The record it comes before no longer outranks what lies before it
      // (mostly a tie): it stays where it is, and this one takes its record.
      stayAt(records.Item(j), end);
      records.Replace(j, position, std::max({gap, records.Value(j), records.Gap(j)}), i, value);
    } else {
      records.Insert(j, position, gap, i, value);
    }
    if (j > 0) records.Gap(j - 1) = tree.Max(records.Slot(j - 1) + 1, position);
    settleAfter(j);
  };
  // A record whose rank changed stays where it is, left in place.
  auto leave = [&](size_t j) {
    const uint32_t i = records.Item(j);
    stayAt(i, records.Slot(j));
    const uint64_t merged = std::max(records.Gap(j), rank[i] + 1);
    records.Erase(j);
    // The first record's items join the front, which every step reads afresh.
    if (j > 0) {
      records.Gap(j - 1) = std::max(records.Gap(j - 1), merged);
      settleAfter(j - 1);
    }
  };

  std::vector<DocumentItem*> ordered;
  ordered.reserve(count);
  std::vector<int32_t> touched;
  for (uint32_t p = 0; p < count; ++p) {
    stepPosition = p;
    // The item at the step's position always opens its records.
    if (records.size() == 0 || records.Slot(0) != p) join(0, p);
    // Items left in place that now outrank the record before them.
    for (size_t j = records.FirstOutranked(0); j < records.size(); j = records.FirstOutranked(j + 1))
      join(j + 1, static_cast<uint32_t>(tree.FirstAbove(records.Slot(j) + 1, gapEnd(j), records.Value(j))));
    const uint32_t current = records.Item(records.size() - 1);
    // Every record but the last moves on, its full key becoming its stored one.
    for (const uint32_t i : extended) {
      if (inRecords[i] && i != current) stored[i] = full[i];
    }
    extended.clear();
    records.Step();
    inRecords[current] = 0;
    placed[current] = 1;
    ordered.push_back(items[current]);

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
      for (uint32_t e = byBegin[d]; e < byEnd[d]; ++e) {
        const uint32_t i = linkers[e];
        if (placed[i]) continue;
        const uint32_t key = stored[i] | chainBits(i);
        if (key == full[i]) continue;
        const uint64_t oldValue = rank[i] + 1;
        full[i] = key;
        rank[i] = Rank(*items[i], key);
        if (inRecords[i]) {
          leave(records.Find(oldValue));
          continue;
        }
        const uint32_t position = positionOf[i];
        tree.Set(position, rank[i] + 1);
        const int64_t j = records.Before(position);
        if (j < 0) continue;  // in front of the records: the next step reads it
        const auto g = static_cast<size_t>(j);
        records.Gap(g) = rank[i] + 1 > oldValue ? std::max(records.Gap(g), rank[i] + 1)
                                                : tree.Max(records.Slot(g) + 1, gapEnd(g));
        settleAfter(g);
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
  if (links_.empty()) return;
  lowest_ = links_.front().first;
  const uint64_t range = static_cast<uint64_t>(int64_t{links_.back().first} - lowest_) + 1;
  if (range > uint64_t{4} * links_.size() + 64) return;
  groups_.assign(static_cast<size_t>(range), static_cast<uint32_t>(links_.size()));
  for (size_t i = links_.size(); i-- > 0;)
    groups_[static_cast<size_t>(int64_t{links_[i].first} - lowest_)] = static_cast<uint32_t>(i);
}

size_t LinkedItems::GroupOf(int32_t id) const {
  if (groups_.empty()) {
    const auto found = std::lower_bound(links_.begin(), links_.end(), std::make_pair(id, INT32_MIN));
    return static_cast<size_t>(found - links_.begin());
  }
  const int64_t at = int64_t{id} - lowest_;
  return at < 0 || static_cast<uint64_t>(at) >= groups_.size() ? links_.size() : groups_[static_cast<size_t>(at)];
}

int32_t LinkedItems::Next(int32_t owner, int32_t after, int32_t type) const {
  const DocumentItem* ownerItem = copy_.Item(owner);
  if (ownerItem == nullptr) return -1;
  const int32_t id = ownerItem->ItemID;
  for (size_t i = GroupOf(id); i < links_.size() && links_[i].first == id; ++i) {
    if (links_[i].second > after && copy_.Item(links_[i].second)->ItemType == type) return links_[i].second;
  }
  return -1;
}

}  // namespace qel
