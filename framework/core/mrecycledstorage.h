// MRecycledStorage<Owner>: a base that gives a class made and dropped at a steady rate (one
// per frame, say) storage kept for reuse. Objects are constructed and destroyed as usual; only
// the memory of those of the first size made goes back to a bounded list when they go and
// comes out of it for the next one, so that a steady stream of them allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <new>

template <class Owner, std::size_t Kept = 64>
class MRecycledStorage {
 public:
  static void* operator new(std::size_t size) {
    if (void* p = Blocks().Take(size)) return p;
    throw std::bad_alloc();
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Blocks().Take(size);
  }
  static void operator delete(void* p, std::size_t size) noexcept { Blocks().Give(p, size); }
  // A constructor that raised under the nothrow form: the block is freed.
  static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

 private:
  class Pool {
   public:
    void* Take(std::size_t size) noexcept {
      {
        std::lock_guard lock(m_mutex);
        if (m_size == 0) m_size = size;
        if (size == m_size && m_count > 0) return m_kept[--m_count];
      }
      return ::operator new(size, std::nothrow);
    }
    void Give(void* p, std::size_t size) noexcept {
      if (p == nullptr) return;
      {
        std::lock_guard lock(m_mutex);
        if (size == m_size && m_count < Kept) {
          m_kept[m_count++] = p;
          return;
        }
      }
      ::operator delete(p);
    }

   private:
    std::mutex m_mutex;
    std::size_t m_size = 0;  // the size of the blocks kept
    std::array<void*, Kept> m_kept{};
    std::size_t m_count = 0;
  };

  // Lives as long as the process: objects may go at any time.
  static Pool& Blocks() {
    static Pool* pool = new Pool;
    return *pool;
  }
};
