#include "documents/doc_print_helper.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel {
namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }
constexpr uint32_t kUnlinked = Bit(24);
constexpr uint32_t kChained = Bit(26);
constexpr uint32_t kOrderKeyBits = Bit(11) | Bit(12);
// Chain positions have eight bits in the key. A chain deeper than that is not
// refused: it grows, and its deeper entries all weigh as position 255.
constexpr size_t kChainPositionLimit = 255;

// The chain bits for the chain entry at this position.
uint32_t ChainBitsAt(size_t position) {
  return kChained | static_cast<uint32_t>(std::min(position, kChainPositionLimit)) << 16;
}

// Chain bits of an item: the newest chain entry that the item belongs to.
uint32_t ChainBits(const DocumentItem& item, const std::vector<int32_t>& chain) {
  if (item.LinkCount == 0 || item.Links == nullptr) return 0;
  for (size_t e = chain.size(); e-- > 0;) {
    if (LinksTo(item, chain[e])) return ChainBitsAt(e);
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

// The tie-break field of CandidateWins. Chain bits leave the order key bits
// alone, so it stays the one of the base key.
uint32_t TieField(const DocumentItem& item, uint32_t baseKey) {
  return (baseKey & kOrderKeyBits) ? item.OrderKey : static_cast<uint32_t>(item.ItemID);
}

// One number per item that orders exactly as CandidateWins: the key, then the
// inverted tie-break field.
uint64_t Rank(uint32_t key, uint32_t tie) { return (uint64_t{key} << 32) | static_cast<uint32_t>(~tie); }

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

namespace {

// Largest value over the item indices, 0 where nothing is to be asked about;
// answers "first index from here above this" in O(log n). Only the part of
// the host's order that no step has reached yet is asked about.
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
      // Next subtree to the right: climb while a right child, in one shift
      // (a loop would guess its length wrong every other time).
      x >>= std::countr_one(x);
      if (x == 0) return end;
      ++x;
    }
    while (x < size_) x = tree_[2 * x] > value ? 2 * x : 2 * x + 1;
    return std::min(x - size_, end);
  }

 private:
  size_t size_ = 1;
  std::vector<uint64_t> tree_;
};

// The working array of the selection loop from the step's position on, kept
// as its records (the items that outrank everything before them, rising) and,
// after each record, the items that stay in place up to the next one: a run
// of items that were moved before, then for the last record the part of the
// host's order that no step has reached (the tail), read through a tree.
//
// A step moves each record but the last over the items after it, to the
// place of the next record; so the items after each record afterwards are
// those that followed the next record before: the runs keep their place and
// only the records move on by one, which costs nothing here. Work is only
// needed where a run now holds an item above the record before it (it joins
// the records) or equal to the record after it (that one stays in place).
// A tie group therefore costs a pop at the front of a run and a push at its
// back per step, not a search through the whole working array.
//
// Values are rank + 1, so that 0 can mean "nothing"; record 0 is a sentinel
// of value 0 whose run holds whatever comes before the first real record.
class Staircase {
 public:
  // pending[i]: the item's full key is not its stored one (the caller keeps
  // it); only such items are told as joined.
  Staircase(const std::vector<uint64_t>& value, const std::vector<uint8_t>& pending, uint32_t count)
      : value_(value), pending_(pending), count_(count), tree_(count), state_(count, kInTail), runOf_(count, kNoRun) {
    for (uint32_t i = 0; i < count; ++i) tree_.SetLeaf(i, value[i]);
    tree_.Build();
    items_.push_back(kNoItem);
    values_.push_back(0);
    runIds_.push_back(kNoRun);
    bounds_.push_back(0);
  }

  // The item the step places: the highest record.
  uint32_t Top() const { return items_[visible_ - 1]; }
  // A record of the step (not one held back behind the step's item).
  bool IsRecord(uint32_t i) const {
    return state_[i] == kInRecord && (!HeldBack() || VisibleIndex(i, value_[i]) != kNoRecord);
  }
  bool IsPlaced(uint32_t i) const { return state_[i] == kPlaced; }
  bool InTail(uint32_t i) const { return state_[i] == kInTail; }
  // The caller changed value[i] of an item in the tail between a step's
  // Place and its Settle, which takes it into account.
  void TailValueChanged(uint32_t i) {
    tree_.Set(i, value_[i]);
    tailCeiling_ = std::max(tailCeiling_, value_[i]);
  }
  // Items with a pending key that became records since the last ClearJoined.
  const std::vector<uint32_t>& Joined() const { return joined_; }
  // Records held back are no records of this step, but may be of the next:
  // those with a key still to take over stay joined.
  void ClearJoined() {
    if (!HeldBack()) {
      joined_.clear();
      return;
    }
    joined_.erase(std::remove_if(joined_.begin(), joined_.end(),
                                 [&](uint32_t i) {
                                   return !pending_[i] || state_[i] != kInRecord ||
                                          VisibleIndex(i, value_[i]) != kNoRecord;
                                 }),
                  joined_.end());
  }

  // The step: its item leaves, every record below it takes the next one's
  // place; records held back behind it stay where they are.
  void Place() {
    const size_t top = visible_ - 1;
    const bool heldBack = HeldBack();
    state_[items_[top]] = kPlaced;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(top));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(top));
    visible_ = items_.size();
    Release(runIds_[head_]);  // the sentinel's run: empty between steps
    // The slots of placed records are cut off in bulk, now and then.
    if (++head_ >= 1024 && head_ > items_.size()) {
      runIds_.erase(runIds_.begin(), runIds_.begin() + static_cast<std::ptrdiff_t>(head_));
      bounds_.erase(bounds_.begin(), bounds_.begin() + static_cast<std::ptrdiff_t>(head_));
      SlotsErased(0, head_);
      head_ = 0;
    }
    // Keys that changed while they were held back may leave the records
    // before them at or above them.
    if (heldBack) Fix(top - 1);
  }

  // Makes the records those of the working array again. From the last record
  // down, so that a record that stays in place has its own run settled first.
  void Settle() {
    Fix(items_.size() - 1);
    for (size_t j = LastOutranked(items_.size() - 1); j != kNoRecord;) {
      if (!Rotate(j)) Fix(j);
      // Tie groups rotate in blocks of records next to each other: the record
      // just below, when outranked, is the next one without a scan.
      j = j > 0 && Bound(j - 1) > values_[j - 1] ? j - 1 : LastOutranked(j);
    }
  }

  // The caller changed value[i] from oldValue.
  //
  // An item that now outranks all records is the next step's item, and the
  // records after it are no records of that step. They are held back as they
  // are instead of being merged into its run (and split out again a step
  // later); that step's move then only concerns the records before it.
  void ValueChanged(uint32_t i, uint64_t oldValue) {
    if (HeldBack() && !Visible(i, oldValue)) MergeHeldBack();
    const bool newTop = !HeldBack() && value_[i] > values_.back();
    switch (state_[i]) {
      case kInTail:
        TailValueChanged(i);
        Fix(items_.size() - 1);
        break;
      case kInRun: {
        const size_t j = Owner(runOf_[i]);
        if (newTop) {
          HoldBackAfter(j, i);
        } else {
          SetBound(j, std::max(Bound(j), value_[i]));
          Fix(j);
        }
        break;
      }
      case kInRecord: {
        const size_t j = VisibleIndex(i, oldValue);
        if (newTop) {  // still above everything before it
          values_[j] = value_[i];
          visible_ = j + 1;
          Join(i);
          break;
        }
        // It stays in place, after the record before it, and is looked at again from there.
        Absorb(j - 1);
        Fix(j - 1);
        break;
      }
      default: break;
    }
    // A step's item that fell below the records held back no longer hides them.
    if (HeldBack() && values_[visible_ - 1] < values_.back()) {
      MergeHeldBack();
      Fix(visible_ - 1);
    }
  }

 private:
  static constexpr uint32_t kNoItem = UINT32_MAX, kNoRun = UINT32_MAX;
  enum : uint8_t { kInTail, kInRun, kInRecord, kPlaced };

  // Items in working-array order: items[head..].
  struct Run {
    std::vector<uint32_t> items;
    size_t head = 0;
    size_t Size() const { return items.size() - head; }
    // The items passed over are dropped only now and then: a tie group turns
    // every step, and dropping them every few turns moved its run each time.
    void DropPassed() {
      static constexpr size_t kDroppedAtOnce = 256;
      if (head < kDroppedAtOnce || head * 2 <= items.size()) return;
      items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  };

  // Runs by ID. Each stays where it is while runs are added, so a reference
  // to one outlives adding another; a lookup is one load.
  class Runs {
   public:
    Run& operator[](size_t id) { return *runs_[id]; }
    const Run& operator[](size_t id) const { return *runs_[id]; }
    size_t size() const { return runs_.size(); }
    void emplace_back() { runs_.push_back(std::make_unique<Run>()); }

   private:
    std::vector<std::unique_ptr<Run>> runs_;
  };

  static constexpr size_t kNoRecord = SIZE_MAX;

  // The last record below `end` whose run may hold an item above it. Every
  // step asks this of all records; the quiet ones at the bottom are skipped.
  size_t LastOutranked(size_t end) {
    const size_t quietFrom = SettleQuiet();
    const size_t quietTo = quietEnd_ - head_;
    if (quietTo > quietFrom && end > quietFrom) {
      if (end > quietTo) {
        const size_t j = Scan(quietTo, end);
        if (j != kNoRecord) return j;
      }
      end = quietFrom;
    }
    return Scan(0, end);
  }

  // The last record in [from, end) whose run may hold an item above it,
  // looking at eight at a time. Values and bounds stay below 2^61 (a key has
  // 28 bits), so the sign of value - bound tells "above", which vector
  // registers do two at a time.
  size_t Scan(size_t from, size_t end) const {
    const uint64_t* bound = bounds_.data() + head_;
    const uint64_t* value = values_.data();
    size_t j = end;
#if defined(__SSE2__)
    for (; j >= from + 8; j -= 8) {
      const auto* v = reinterpret_cast<const __m128i*>(value + j - 8);
      const auto* b = reinterpret_cast<const __m128i*>(bound + j - 8);
      __m128i any = _mm_sub_epi64(_mm_loadu_si128(v), _mm_loadu_si128(b));
      for (int k = 1; k < 4; ++k)
        any = _mm_or_si128(any, _mm_sub_epi64(_mm_loadu_si128(v + k), _mm_loadu_si128(b + k)));
      if (_mm_movemask_pd(_mm_castsi128_pd(any)) != 0) break;
    }
#else
    for (; j >= from + 8; j -= 8) {
      uint64_t any = 0;
      for (size_t k = 1; k <= 8; ++k) any |= value[j - k] - bound[j - k];
      if (any >> 63) break;
    }
#endif
    while (j-- > from) {
      if (bound[j] > value[j]) return j;
    }
    return kNoRecord;
  }

  // The quiet slots: run slots [quietBegin_, quietEnd_) whose bounds are all
  // at most quietBound_. While that is no more than the lowest real record,
  // no record that sees one of them is outranked, whatever the steps' shifts
  // pair them with. Low records that only wait (items below everything the
  // receipt still brings) keep the scan short this way. Returns the first
  // record that sees a quiet slot; the range is extended over slots that
  // keep it quiet.
  size_t SettleQuiet() {
    const size_t first = head_ + 1;         // the sentinel's slot is never quiet
    const size_t limit = head_ + visible_;  // records rise only up to the step's item
    if (quietBegin_ < first) quietBegin_ = first;
    if (quietEnd_ > limit) quietEnd_ = limit;
    if (quietEnd_ <= quietBegin_ || values_[quietBegin_ - head_] < quietBound_) {
      quietBegin_ = quietEnd_ = first;
      quietBound_ = 0;
      if (first >= limit) return 1;
    }
    const uint64_t floor = values_[quietBegin_ - head_];
    while (quietEnd_ < limit && bounds_[quietEnd_] <= floor) quietBound_ = std::max(quietBound_, bounds_[quietEnd_++]);
    return quietBegin_ - head_;
  }
  // Slot s may change: it and those after it leave the quiet range.
  void CutQuiet(size_t s) {
    if (s >= quietBegin_ && s < quietEnd_) quietEnd_ = s;
  }
  // Slots inserted inside the range stay in it, with their bounds.
  void SlotsInserted(size_t s, size_t n) {
    if (s < quietBegin_) {
      quietBegin_ += n;
      quietEnd_ += n;
    } else if (s < quietEnd_) {
      quietEnd_ += n;
      for (size_t k = s; k < s + n; ++k) quietBound_ = std::max(quietBound_, bounds_[k]);
    }
  }
  // Erased slots leave the range; what is left of it stays.
  void SlotsErased(size_t s, size_t n) {
    if (s >= quietEnd_) return;
    if (s + n <= quietBegin_) {
      quietBegin_ -= n;
      quietEnd_ -= n;
      return;
    }
    quietEnd_ = quietEnd_ >= s + n ? quietEnd_ - n : s;
    quietBegin_ = std::min(quietBegin_, s);
  }

  // The record whose run this is. Mostly a run near the top: the one that
  // took the tail's items lately.
  size_t Owner(uint32_t id) const {
    const uint32_t* run = runIds_.data() + head_;
    size_t j = items_.size();
    while (run[--j] != id) {
    }
    return j;
  }

  // The usual tie: record j's run holds an item that equals the record after
  // it, nothing in the run is above that one, and before it come at most a
  // few items that stay with record j (not above it). That item takes the
  // next record's place, and that record goes to the end of the run.
  bool Rotate(size_t j) {
    static constexpr size_t kStaying = 4;
    const uint32_t id = RunId(j);
    if (id == kNoRun || j + 1 == items_.size()) return false;
    Run& run = runs_[id];
    if (run.Size() == 0) return false;
    const uint64_t next = values_[j + 1];
    if (Bound(j) > next) return false;
    size_t at = run.head;
    uint64_t staying = 0;
    while (value_[run.items[at]] <= values_[j]) {
      staying = std::max(staying, value_[run.items[at]]);
      if (++at == run.items.size() || at - run.head > kStaying) return false;
    }
    const uint32_t first = run.items[at];
    if (value_[first] != next) return false;
    const uint32_t stay = at > run.head ? Copy(id, run.head, at) : kNoRun;
    const uint32_t x = items_[j + 1];
    run.head = at + 1;
    Push(id, x);
    const uint32_t after = RunId(j + 1);
    if (after != kNoRun) {
      const Run& rest = runs_[after];
      for (size_t a = rest.head; a < rest.items.size(); ++a) Push(id, rest.items[a]);
      Release(after);
    }
    run.DropPassed();
    RunId(j + 1) = id;
    SetBound(j + 1, std::max(Bound(j), Bound(j + 1)));
    RunId(j) = stay;
    SetBound(j, staying);
    items_[j + 1] = first;
    state_[first] = kInRecord;
    Join(first);
    return true;
  }

  void Join(uint32_t i) {
    if (pending_[i]) joined_.push_back(i);
  }

  // Records from visible_ on are held back behind the step's item.
  bool HeldBack() const { return visible_ < items_.size(); }
  // The index of record i among the step's records, found by its value; kNoRecord if held back.
  size_t VisibleIndex(uint32_t i, uint64_t value) const {
    const auto end = values_.begin() + static_cast<std::ptrdiff_t>(visible_);
    const auto at = std::lower_bound(values_.begin(), end, value);
    return at != end && *at == value && items_[static_cast<size_t>(at - values_.begin())] == i
               ? static_cast<size_t>(at - values_.begin())
               : kNoRecord;
  }
  bool Visible(uint32_t i, uint64_t oldValue) const {
    switch (state_[i]) {
      case kInRun: return Owner(runOf_[i]) < visible_;
      case kInRecord: return VisibleIndex(i, oldValue) != kNoRecord;
      case kPlaced: return true;
      default: return false;
    }
  }

  // Item i of record j's run now outranks every record: it joins after j,
  // with the rest of the run, and the records after it are held back.
  void HoldBackAfter(size_t j, uint32_t i) {
    const uint32_t id = RunId(j);
    Run& run = runs_[id];
    size_t at = run.head;
    while (run.items[at] != i) ++at;
    const uint64_t bound = Bound(j);
    uint32_t after = kNoRun;
    if (at + 1 < run.items.size()) {
      if (at - run.head < run.items.size() - at - 1) {
        // The run itself goes on after i; what came before it is copied.
        RunId(j) = at > run.head ? Copy(id, run.head, at) : kNoRun;
        if (RunId(j) == kNoRun) SetBound(j, 0);
        run.head = at + 1;
        after = id;
      } else {
        after = Copy(id, at + 1, run.items.size());
        run.items.resize(at);
      }
    } else {
      run.items.resize(at);
    }
    if (RunId(j) != kNoRun && runs_[RunId(j)].Size() == 0) {
      Release(RunId(j));
      RunId(j) = kNoRun;
      SetBound(j, 0);
    }
    newItems_.assign(1, i);
    newRuns_.assign(1, after);
    newBounds_.assign(1, after == kNoRun ? 0 : bound);
    InsertRecords(j + 1, newItems_, newRuns_, newBounds_);
    visible_ = j + 2;
  }

  // The records held back join the run of the step's item after all.
  void MergeHeldBack() {
    const size_t top = visible_ - 1;
    uint32_t into = RunId(top);
    if (into == kNoRun) into = RunId(top) = NewRun();
    for (size_t k = visible_; k < items_.size(); ++k) {
      Push(into, items_[k]);
      SetBound(top, std::max({Bound(top), values_[k], Bound(k)}));
      const uint32_t from = RunId(k);
      if (from == kNoRun) continue;
      for (size_t a = runs_[from].head; a < runs_[from].items.size(); ++a) Push(into, runs_[from].items[a]);
      Release(from);
    }
    items_.resize(visible_);
    values_.resize(visible_);
    runIds_.resize(head_ + visible_);
    SlotsErased(head_ + visible_, bounds_.size() - (head_ + visible_));
    bounds_.resize(head_ + visible_);
  }

  uint32_t& RunId(size_t j) { return runIds_[head_ + j]; }
  // Never below the largest value in record j's run (0 for no run).
  uint64_t Bound(size_t j) const { return bounds_[head_ + j]; }
  void SetBound(size_t j, uint64_t bound) {
    const size_t s = head_ + j;
    if (bound > quietBound_) CutQuiet(s);
    bounds_[s] = bound;
  }

  uint32_t NewRun() {
    if (!freeRuns_.empty()) {
      const uint32_t id = freeRuns_.back();
      freeRuns_.pop_back();
      return id;
    }
    runs_.emplace_back();
    return static_cast<uint32_t>(runs_.size() - 1);
  }
  void Release(uint32_t id) {
    if (id == kNoRun) return;
    runs_[id].items.clear();
    runs_[id].head = 0;
    freeRuns_.push_back(id);
  }
  void Push(uint32_t id, uint32_t i) {
    runs_[id].items.push_back(i);
    state_[i] = kInRun;
    runOf_[i] = id;
  }

  // A new run of the items [from, to) of run id.
  uint32_t Copy(uint32_t id, size_t from, size_t to) {
    const uint32_t piece = NewRun();
    runs_[piece].items.reserve(to - from);
    for (size_t b = from; b < to; ++b) Push(piece, runs_[id].items[b]);
    return piece;
  }

  void InsertRecords(size_t j, const std::vector<uint32_t>& items, const std::vector<uint32_t>& runs,
                     const std::vector<uint64_t>& bounds) {
    if (items.size() == 1 && j == items_.size()) {  // mostly the tail's next item
      items_.push_back(items[0]);
      values_.push_back(value_[items[0]]);
      runIds_.push_back(runs[0]);
      bounds_.push_back(bounds[0]);
      SlotsInserted(bounds_.size() - 1, 1);
      if (j <= visible_) ++visible_;
      state_[items[0]] = kInRecord;
      Join(items[0]);
      return;
    }
    const size_t n = items.size();
    Open(items_, j, n);
    Open(values_, j, n);
    Open(runIds_, head_ + j, n);
    Open(bounds_, head_ + j, n);
    for (size_t k = 0; k < n; ++k) {
      items_[j + k] = items[k];
      values_[j + k] = value_[items[k]];
      runIds_[head_ + j + k] = runs[k];
      bounds_[head_ + j + k] = bounds[k];
      state_[items[k]] = kInRecord;
      Join(items[k]);
    }
    SlotsInserted(head_ + j, n);
    if (j <= visible_) visible_ += n;
  }
  // Makes room for n elements at `at`, moving those after it up; mostly one
  // element, for which the library's range insert does too much.
  template <typename T>
  static void Open(std::vector<T>& v, size_t at, size_t n) {
    const size_t size = v.size();
    v.resize(size + n);
    std::memmove(v.data() + at + n, v.data() + at, (size - at) * sizeof(T));
  }
  void EraseRecord(size_t j) { EraseRecords(j, 1); }
  void EraseRecords(size_t j, size_t count) {
    visible_ -= j < visible_ ? std::min(count, visible_ - j) : 0;
    const auto at = static_cast<std::ptrdiff_t>(j), gapAt = static_cast<std::ptrdiff_t>(head_ + j);
    const auto n = static_cast<std::ptrdiff_t>(count);
    items_.erase(items_.begin() + at, items_.begin() + at + n);
    values_.erase(values_.begin() + at, values_.begin() + at + n);
    runIds_.erase(runIds_.begin() + gapAt, runIds_.begin() + gapAt + n);
    bounds_.erase(bounds_.begin() + gapAt, bounds_.begin() + gapAt + n);
    SlotsErased(head_ + j, count);
  }

  // After changes at record j (everything above it in order): items of its
  // run or the tail that outrank it join, and a record that no longer
  // outranks everything before it stays in place.
  void Fix(size_t j) {
    for (;;) {
      size_t last = j;
      if (Bound(j) > values_[j]) last = SplitRun(j);
      if (last + 1 == items_.size()) last = JoinFromTail(last);
      // The records after it that stay in place join its run; they leave the
      // records together, in one move of the records above them.
      size_t k = last + 1;
      while (k < visible_ && StaysAfter(last, k)) {
        Merge(last, k++);
        if (Bound(last) > values_[last]) break;  // its run now holds one above it
      }
      if (k == last + 1) return;
      EraseRecords(last + 1, k - last - 1);
      j = last;
    }
  }
  // Record k (those between j and it merged already) does not outrank record j.
  bool StaysAfter(size_t j, size_t k) {
    const uint64_t next = values_[k];
    return !(values_[j] < next && (Bound(j) < next || ExactBound(j) < next));
  }

  uint64_t ExactBound(size_t j) {
    uint64_t largest = 0;
    if (RunId(j) != kNoRun) {
      const Run& run = runs_[RunId(j)];
      for (size_t a = run.head; a < run.items.size(); ++a) largest = std::max(largest, value_[run.items[a]]);
    }
    SetBound(j, largest);
    return largest;
  }

  // The items of record j's run that outrank everything before them join the
  // records after j, each keeping the run items up to the next one.
  size_t SplitRun(size_t j) {
    const uint32_t id = RunId(j);
    Run& run = runs_[id];
    const std::vector<uint32_t>& v = run.items;
    const uint64_t bound = Bound(j);
    size_t a = run.head;
    uint64_t before = 0;
    while (a < v.size() && value_[v[a]] <= values_[j]) before = std::max(before, value_[v[a]]), ++a;
    if (a == v.size()) {  // the bound was above what is left
      SetBound(j, before);
      return j;
    }
    // The rising line from a on; once it reaches the bound, nothing after can join.
    joiners_.assign(1, a);
    size_t scanned = a + 1;
    while (scanned < v.size() && value_[v[joiners_.back()]] < bound) {
      if (value_[v[scanned]] > value_[v[joiners_.back()]]) joiners_.push_back(scanned);
      ++scanned;
    }
    // The run itself stays with the larger side, the smaller one is copied.
    const size_t lastFrom = joiners_.back() + 1;
    const bool keepHere = a - run.head > v.size() - lastFrom;
    newItems_.clear();
    newRuns_.clear();
    newBounds_.clear();
    for (size_t k = 0; k < joiners_.size(); ++k) {
      const size_t from = joiners_[k] + 1;
      const bool lastOne = k + 1 == joiners_.size();
      const size_t to = lastOne ? v.size() : joiners_[k + 1];
      newItems_.push_back(v[joiners_[k]]);
      uint64_t largest = 0;
      for (size_t b = from; b < std::min(to, scanned); ++b) largest = std::max(largest, value_[v[b]]);
      if (lastOne && scanned < v.size()) largest = std::min(bound, value_[v[joiners_[k]]]);
      newRuns_.push_back(from == to ? kNoRun : lastOne && !keepHere ? id : Copy(id, from, to));
      newBounds_.push_back(largest);
    }
    if (keepHere) {
      run.items.resize(a);
    } else {
      RunId(j) = a > run.head ? Copy(id, run.head, a) : kNoRun;
      run.head = lastFrom;
      if (newRuns_.back() != id) {
        Release(id);
      } else {
        run.DropPassed();
      }
    }
    SetBound(j, before);
    InsertRecords(j + 1, newItems_, newRuns_, newBounds_);
    return j + joiners_.size();
  }

  // The first tail item above this value; count_ if none. Mostly one of the
  // next few, which are read directly before the tree is asked.
  size_t FirstAboveInTail(uint64_t value) const {
    static constexpr size_t kNear = 8;
    const size_t near = std::min<size_t>(count_, size_t{tailBegin_} + kNear);
    for (size_t q = tailBegin_; q < near; ++q) {
      if (value_[q] > value) return q;
    }
    return tree_.FirstAbove(near, count_, value);
  }

  // The last record is j: items of the tail that outrank everything before
  // them join after it; those between them go to the runs.
  size_t JoinFromTail(size_t j) {
    while (tailBegin_ < count_ && values_[j] < tailCeiling_) {
      const size_t q = FirstAboveInTail(values_[j]);
      if (q >= count_) {
        tailCeiling_ = values_[j];
        break;
      }
      if (q > tailBegin_) {
        if (RunId(j) == kNoRun) RunId(j) = NewRun();
        for (size_t i = tailBegin_; i < q; ++i) {
          Push(RunId(j), static_cast<uint32_t>(i));
          SetBound(j, std::max(Bound(j), value_[i]));
        }
      }
      tailBegin_ = static_cast<uint32_t>(q) + 1;
      newItems_.assign(1, static_cast<uint32_t>(q));
      newRuns_.assign(1, kNoRun);
      newBounds_.assign(1, 0);
      InsertRecords(++j, newItems_, newRuns_, newBounds_);
    }
    return j;
  }

  // Record j + 1 stays in place: it and its run join the end of j's run.
  // The smaller of the two runs is copied into the other.
  void Absorb(size_t j) {
    Merge(j, j + 1);
    EraseRecord(j + 1);
  }
  // Record k and its run join the end of record j's run (the records between
  // them merged already); record k is left to be erased.
  void Merge(size_t j, size_t k) {
    const uint32_t x = items_[k];
    const uint32_t from = RunId(k);
    uint32_t into = RunId(j);
    SetBound(j, std::max({Bound(j), value_[x], Bound(k)}));
    if (from != kNoRun && (into == kNoRun || runs_[into].Size() < runs_[from].Size())) {
      Run& run = runs_[from];
      const size_t n = 1 + (into == kNoRun ? 0 : runs_[into].Size());
      if (run.head < n) {
        run.items.insert(run.items.begin() + static_cast<std::ptrdiff_t>(run.head), n - run.head, 0);
        run.head = n;
      }
      run.head -= n;
      size_t at = run.head;
      if (into != kNoRun) {
        const Run& before = runs_[into];
        for (size_t a = before.head; a < before.items.size(); ++a) {
          run.items[at++] = before.items[a];
          runOf_[before.items[a]] = from;
        }
        Release(into);
      }
      run.items[at] = x;
      state_[x] = kInRun;
      runOf_[x] = from;
      into = from;
    } else {
      if (into == kNoRun) into = NewRun();
      Push(into, x);
      if (from != kNoRun) {
        const Run& run = runs_[from];
        for (size_t a = run.head; a < run.items.size(); ++a) Push(into, run.items[a]);
        Release(from);
      }
    }
    RunId(j) = into;
  }

  const std::vector<uint64_t>& value_;
  const std::vector<uint8_t>& pending_;
  const uint32_t count_;
  MaxTree tree_;
  uint32_t tailBegin_ = 0;
  // Nothing in the tail is above this: a step whose last record reaches it
  // needs no search.
  uint64_t tailCeiling_ = UINT64_MAX;
  std::vector<uint8_t> state_;
  std::vector<uint32_t> runOf_;
  // Records, lowest first; their runs and bounds are offset by head_, so that
  // a step moves every record on by dropping the first run.
  std::vector<uint32_t> items_;
  std::vector<uint64_t> values_;
  std::vector<uint32_t> runIds_;
  std::vector<uint64_t> bounds_;
  size_t head_ = 0;
  size_t quietBegin_ = 1, quietEnd_ = 1;  // see SettleQuiet
  uint64_t quietBound_ = 0;
  size_t visible_ = 1;  // records of the step: those before the held-back ones
  Runs runs_;
  std::vector<uint32_t> freeRuns_;
  std::vector<uint32_t> joined_;
  // Scratch of SplitRun and JoinFromTail.
  std::vector<size_t> joiners_;
  std::vector<uint32_t> newItems_, newRuns_;
  std::vector<uint64_t> newBounds_;
};

}  // namespace

// The same loop without walking every step's records: see Staircase. Items
// keep their full key up to date instead of recomputing it: a chain push or
// pop touches only the items that link to that ID, found by a dense index of
// the item IDs.
std::vector<DocumentItem*> PrintOrder(DocumentItem* const* items, uint32_t count) {
  if (count == 0) return {};
  // The host's items are large and scattered: each is read once, here, and
  // the rest works on these arrays. Keys and values are kept here too, so a
  // key change reads no item.
  std::vector<int32_t> itemId(count), rawLinks(size_t{count} * 2);
  size_t rawCount = 0;
  std::vector<uint32_t> linkBegin(count + 1, 0);
  std::vector<uint32_t> stored(count), full(count), tie(count);
  std::vector<uint64_t> value(count);  // rank + 1
  int32_t lowest = items[0]->ItemID, highest = lowest;
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *items[i];
    itemId[i] = item.ItemID;
    lowest = std::min(lowest, item.ItemID);
    highest = std::max(highest, item.ItemID);
    linkBegin[i] = static_cast<uint32_t>(rawCount);
    if (item.Links != nullptr) {
      if (rawLinks.size() - rawCount < item.LinkCount)
        rawLinks.resize(std::max(rawLinks.size() * 2, rawCount + item.LinkCount));
      // Mostly one or two: a loop, not a copy call per item.
      for (uint32_t l = 0; l < item.LinkCount; ++l) rawLinks[rawCount++] = item.Links[l];
    }
    stored[i] = full[i] = PrintOrderBaseKey(item);
    tie[i] = TieField(item, full[i]);
    value[i] = Rank(full[i], tie[i]) + 1;
  }
  linkBegin[count] = static_cast<uint32_t>(rawCount);

  // Dense index of the item IDs: only those can be on the chain. Hosts number
  // their items closely, so a table over the range of IDs does; otherwise
  // the sorted IDs.
  const uint64_t range = static_cast<uint64_t>(int64_t{highest} - lowest) + 1;
  std::vector<int32_t> table, ids;
  size_t idCount = 0;
  if (range <= uint64_t{4} * count) {
    table.assign(static_cast<size_t>(range), -1);
    for (uint32_t i = 0; i < count; ++i) {
      int32_t& d = table[static_cast<size_t>(int64_t{itemId[i]} - lowest)];
      if (d < 0) d = static_cast<int32_t>(idCount++);
    }
  } else {
    ids = itemId;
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
  std::vector<int32_t> links(rawCount);
  size_t linkCount = 0;
  std::vector<int32_t> selfId(count);
  std::vector<uint32_t> byBegin(idCount + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    selfId[i] = dense(itemId[i]);
    const uint32_t from = linkBegin[i];
    linkBegin[i] = static_cast<uint32_t>(linkCount);
    for (uint32_t l = from; l < linkBegin[i + 1]; ++l) {
      const int32_t d = dense(rawLinks[l]);
      if (d < 0) continue;
      links[linkCount++] = d;
      ++byBegin[static_cast<size_t>(d) + 1];
    }
  }
  links.resize(linkCount);
  linkBegin[count] = static_cast<uint32_t>(linkCount);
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

  // The chain, with the newest position of each ID on it. A step adds one
  // entry at most, so it never holds more than the items.
  struct ChainEntry {
    int32_t id;            // dense, oldest first
    int32_t samePrevious;  // the position before with the same ID
  };
  std::vector<ChainEntry> chain(count);
  int32_t depth = 0;
  std::vector<int32_t> newest(idCount, -1);
  // The newest chain position that the item's links name; -1 if none.
  auto newestLinked = [&](uint32_t i) {
    int32_t found = -1;
    for (uint32_t l = linkBegin[i]; l < linkBegin[i + 1]; ++l) found = std::max(found, newest[links[l]]);
    return found;
  };
  // Only asked of items that link to some item.
  auto chainBits = [&](uint32_t i) -> uint32_t {
    const int32_t e = newestLinked(i);
    return e < 0 ? 0 : ChainBitsAt(static_cast<size_t>(e));
  };

  std::vector<uint8_t> pending(count, 0);  // full[i] != stored[i]
  Staircase stairs(value, pending, count);
  stairs.Settle();

  std::vector<DocumentItem*> ordered;
  ordered.reserve(count);
  std::vector<int32_t> touched(size_t{count} + 1);  // the chain's entries and one more
  std::vector<uint32_t> later;
  // Item i takes its key with the chain as it is now; false if it stays.
  auto newKey = [&](uint32_t i) -> bool {
    const uint32_t key = stored[i] | chainBits(i);
    if (key == full[i]) return false;
    full[i] = key;
    pending[i] = key != stored[i];
    value[i] = Rank(key, tie[i]) + 1;
    return true;
  };
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t current = stairs.Top();
    // Every record but the last moves on, its full key becoming its stored one.
    for (const uint32_t i : stairs.Joined()) {
      if (pending[i] && stairs.IsRecord(i) && i != current) {
        stored[i] = full[i];
        pending[i] = 0;
      }
    }
    stairs.ClearJoined();
    stairs.Place();
    ordered.push_back(items[current]);

    // The chain keeps the line of items the placed item belongs to, then the item.
    size_t touchedCount = 0;
    const int32_t keep = newestLinked(current);
    while (depth > keep + 1) {
      const ChainEntry& entry = chain[static_cast<size_t>(--depth)];
      newest[entry.id] = entry.samePrevious;
      touched[touchedCount++] = entry.id;
    }
    if (selfId[current] >= 0) {
      const int32_t d = selfId[current];
      chain[static_cast<size_t>(depth)] = {d, newest[d]};
      newest[d] = depth++;
      touched[touchedCount++] = d;
    }
    // The items whose key changes with the chain. Those still in the tail
    // (mostly the placed item's own discounts, just after it) take their key
    // before the records are settled, which then finds them where they are;
    // the others change in the settled records.
    later.clear();
    for (size_t t = 0; t < touchedCount; ++t) {
      const int32_t d = touched[t];
      for (uint32_t e = byBegin[d]; e < byEnd[d]; ++e) {
        const uint32_t i = linkers[e];
        if (stairs.IsPlaced(i)) continue;
        if (!stairs.InTail(i)) {
          later.push_back(i);
        } else if (newKey(i)) {
          stairs.TailValueChanged(i);
        }
      }
    }
    stairs.Settle();
    for (const uint32_t i : later) {
      const uint64_t oldValue = value[i];
      if (newKey(i)) stairs.ValueChanged(i, oldValue);
    }
  }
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
