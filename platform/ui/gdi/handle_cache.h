// A thread's cache of recent lookups in a handle table (GDI objects, DCs), so that a run of
// drawing calls on the same DC, pen and brush pays the table's lock and search once. An entry
// holds while the table's removal count stays what it was when the entry was made: every
// removal (after which a handle may name another object) empties all caches at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::gdi {

template <class T, std::size_t N>
class HandleCache {
  static_assert(N > 0);
 public:
  // The cached object of handle, or null.
  T* Get(const void* handle, const std::atomic<std::uint64_t>& removals) const {
    const Entry& e = entries_[Slot(handle)];
    return e.handle == handle && e.removals == removals.load(std::memory_order_acquire) ? e.object : nullptr;
  }
  // Caches object for handle as the table stands after `removals` removals.
  void Put(const void* handle, T* object, std::uint64_t removals) {
    entries_[Slot(handle)] = Entry{handle, object, removals};
  }

 private:
  struct Entry {
    const void* handle = nullptr;
    T* object = nullptr;
    std::uint64_t removals = 0;
  };
  // Handles are heap addresses: a multiplicative hash spreads their middle bits.
  static std::size_t Slot(const void* handle) {
    const std::uint64_t h = reinterpret_cast<std::uintptr_t>(handle) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) % N;
  }
  Entry entries_[N];
};

}  // namespace platform::gdi
