#pragma once
// Growable list of element pointers with the add/sort/binary-search rules of
// the framework: sorted ascending by the first 32-bit field, unsigned.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qel {

template <typename T>
class CQELList {
 public:
  using Compare = int (*)(const T* a, const T* b);            // <0, 0, >0
  using KeyCompare = int (*)(const T* item, uint32_t key);    // item vs key

  CQELList() = default;
  explicit CQELList(bool owns) : owns_(owns) {}
  ~CQELList() { Clear(); }
  CQELList(const CQELList&) = delete;
  CQELList& operator=(const CQELList&) = delete;

  void Add(T* item) {
    items_.push_back(item);
    sorted_ = items_.size() < 2;
  }
  // Sorts with sortCompare first unless already sorted with it; then halves.
  T* Find(uint32_t key, KeyCompare keyCompare, Compare sortCompare) {
    if (!sorted_ || compare_ != sortCompare) Sort(sortCompare);
    return BinarySearch(key, keyCompare);
  }
  void Sort(Compare sortCompare) {
    std::stable_sort(items_.begin(), items_.end(), [&](const T* a, const T* b) { return sortCompare(a, b) < 0; });
    compare_ = sortCompare;
    sorted_ = true;
  }
  T* BinarySearch(uint32_t key, KeyCompare keyCompare) const {
    size_t lo = 0, hi = items_.size(), mid = 0;
    for (;;) {
      mid = lo + (hi - lo) / 2;
      if (hi - lo <= 1) break;
      int c = keyCompare(items_[mid], key);
      if (c == 0) break;
      if (c < 0) lo = mid; else hi = mid;
    }
    if (mid < items_.size() && keyCompare(items_[mid], key) == 0) return items_[mid];
    return nullptr;
  }
  // Deletes every element (when the list owns them) and empties the list.
  void Clear() {
    if (owns_)
      for (T* item : items_) delete item;
    items_.clear();
    sorted_ = true;
    compare_ = nullptr;
  }
  // Removes one element without deleting it.
  bool Remove(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  size_t Count() const { return items_.size(); }
  T* At(size_t i) const { return items_[i]; }
  bool Sorted() const { return sorted_; }
  const std::vector<T*>& Items() const { return items_; }

  // Key order on the first 32-bit field of the element, unsigned.
  static uint32_t FirstField(const T* item) {
    uint32_t v;
    std::memcpy(&v, item, sizeof v);
    return v;
  }
  static int CompareFirstField(const T* a, const T* b) {
    uint32_t x = FirstField(a), y = FirstField(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  static int CompareFirstFieldKey(const T* item, uint32_t key) {
    uint32_t x = FirstField(item);
    return x < key ? -1 : x > key ? 1 : 0;
  }

 private:
  std::vector<T*> items_;
  bool sorted_ = true;
  Compare compare_ = nullptr;
  bool owns_ = true;
};

}  // namespace qel
