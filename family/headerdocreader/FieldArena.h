// Room for the entries of one header block's field list, taken in blocks: a block of fields costs a few
// allocations instead of one an entry, and they all go when the block does. An entry given back is reused.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

class FieldArena {
 public:
  FieldArena() = default;
  FieldArena(const FieldArena&) = delete;
  FieldArena& operator=(const FieldArena&) = delete;
  ~FieldArena();

  // Room for one entry of `size` bytes, or null when the arena holds entries of another size (the size of the
  // first entry taken is that of all).
  void* Take(size_t size);
  // Back to the arena: `slot` came from Take.
  void Give(void* slot);

  // The list's allocator: single entries of the arena's size come from it, anything else from the heap.
  template <class T>
  class Allocator {
   public:
    using value_type = T;
    explicit Allocator(FieldArena& arena) : m_arena(&arena) {}
    template <class U>
    Allocator(const Allocator<U>& other) : m_arena(other.m_arena) {}  // NOLINT: rebinding converts implicitly

    T* allocate(size_t n) {
      if (n == 1) {
        if (void* slot = m_arena->Take(sizeof(T))) return static_cast<T*>(slot);
      }
      return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
      if (n == 1 && m_arena->Holds(sizeof(T))) m_arena->Give(p);
      else std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const Allocator<U>& other) const { return m_arena == other.m_arena; }

   private:
    template <class U>
    friend class Allocator;
    FieldArena* m_arena;
  };

 private:
  struct Block;
  bool Holds(size_t size) const { return size == m_itemSize; }
  void AddBlock();

  Block* m_blocks = nullptr;
  size_t m_itemSize = 0;   // the size entries asked for
  size_t m_slotSize = 0;   // that size aligned: the step between slots
  size_t m_slotsMade = 0;   // slots of the newest block handed out so far
  size_t m_slotsInBlock = 0;
  struct FreeSlot {
    FreeSlot* next;
  };
  FreeSlot* m_free = nullptr;
};
