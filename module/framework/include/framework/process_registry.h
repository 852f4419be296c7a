#pragma once
// A map shared by the whole process that outlives the module object: its lock
// is initialised before any code runs, and the map itself lives only while it
// has entries. So the components that the module object destroys at unload,
// after the other statics are gone, can still leave it.
#include <atomic>
#include <thread>

namespace qel {

template <typename Map>
class ProcessRegistry {
 public:
  constexpr ProcessRegistry() = default;
  ProcessRegistry(const ProcessRegistry&) = delete;
  ProcessRegistry& operator=(const ProcessRegistry&) = delete;

  // Runs use(map) under the lock and returns what it returns (a value, never a
  // reference into the map).
  template <typename Use>
  decltype(auto) With(Use&& use) {
    // A spin lock: unlike a mutex it is constant-initialised on every
    // platform, and what it guards is one map lookup or update.
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    struct Leave {
      ProcessRegistry& registry;
      ~Leave() {
        if (registry.map_ && registry.map_->empty()) {
          delete registry.map_;
          registry.map_ = nullptr;
        }
        registry.busy_.clear(std::memory_order_release);
      }
    } leave{*this};
    if (!map_) map_ = new Map;
    return use(*map_);
  }

 private:
  std::atomic_flag busy_;  // clear
  Map* map_ = nullptr;
};

}  // namespace qel
