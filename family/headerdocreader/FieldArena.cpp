// Blocks of list entries for one header block; see FieldArena.h.
#include "family/headerdocreader/FieldArena.h"

#include <algorithm>

namespace {
// Blocks small enough for the allocator's per-thread cache of recently freed chunks (up to about 1 KiB): a
// part's header fits one, a message's takes a few.
constexpr size_t kBlockBytes = 1000;
constexpr size_t kAlign = alignof(std::max_align_t);
}  // namespace

struct FieldArena::Block {
  Block* next;
  unsigned char* Slot(size_t index, size_t slotSize) {
    return reinterpret_cast<unsigned char*>(this) + HeadSize() + index * slotSize;
  }
  static constexpr size_t HeadSize() { return (sizeof(Block) + kAlign - 1) / kAlign * kAlign; }
};

FieldArena::~FieldArena() {
  while (m_blocks != nullptr) {
    Block* next = m_blocks->next;
    ::operator delete(static_cast<void*>(m_blocks));
    m_blocks = next;
  }
}

void* FieldArena::Take(size_t size) {
  if (m_itemSize == 0) {
    m_itemSize = size;
    m_slotSize = (std::max(size, sizeof(FreeSlot)) + kAlign - 1) / kAlign * kAlign;
  }
  if (size != m_itemSize) return nullptr;
  if (m_free != nullptr) {
    FreeSlot* slot = m_free;
    m_free = slot->next;
    return slot;
  }
  if (m_blocks == nullptr || m_slotsMade == m_slotsInBlock) AddBlock();
  return m_blocks->Slot(m_slotsMade++, m_slotSize);
}

void FieldArena::Give(void* slot) {
  auto* free = static_cast<FreeSlot*>(slot);
  free->next = m_free;
  m_free = free;
}

void FieldArena::AddBlock() {
  const size_t slots = std::max<size_t>(1, (kBlockBytes - Block::HeadSize()) / m_slotSize);
  void* bytes = ::operator new(Block::HeadSize() + slots * m_slotSize);
  m_blocks = new (bytes) Block{m_blocks};
  m_slotsInBlock = slots;
  m_slotsMade = 0;
}
