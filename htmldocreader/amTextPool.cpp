// The records' text pool.
#include "htmldocreader/amTextPool.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// A text larger than this gets a block of its own, so a block's unused tail stays small.
constexpr size_t kOwnBlockFrom = 16 * 1024;
// A document from this size has records for megabytes: small first blocks would only add page faults.
constexpr size_t kLargeDocument = size_t(1) << 20;

// Writes the length as a native-order 4-byte prefix through memcpy, so `out` needs no alignment,
// then steps `out` past it.
void PutLength(char*& out, size_t length) {
  const auto value = static_cast<uint32_t>(length);
  std::memcpy(out, &value, sizeof value);
  out += sizeof value;
}

// `packed` must start with a full 4-byte prefix. substr clamps to what is left, and the prefix and
// text are then dropped so the next call starts at the following entry.
std::string_view TakeText(std::string_view& packed) {
  uint32_t length = 0;
  std::memcpy(&length, packed.data(), sizeof length);
  std::string_view text = packed.substr(sizeof length, length);
  packed.remove_prefix(sizeof length + text.size());
  return text;
}

}  // namespace

// A request of 16 KiB or more gets its own new[] block, leaving the current block's free space for
// later small texts. A smaller one is cut from the current block. When it does not fit, the old
// block's remaining bytes are abandoned.
char* amTextPool::Room(size_t bytes) {
  if (bytes >= kOwnBlockFrom) {
    m_blocks.emplace_back(new char[bytes]);
    return m_blocks.back().get();
  }
  if (bytes > m_left) NewBlock();
  char* room = m_free;
  m_free += bytes;
  m_left -= bytes;
  return room;
}

// Blocks grow 64 KiB, 128 KiB, 256 KiB and so on by doubling. Once m_nextBlock reaches
// CLargeBlock::kStep, every further block is a huge-page block of that size and the doubling
// stops. Every block is at least 64 KiB, so it holds any request under 16 KiB.
void amTextPool::NewBlock() {
  if (m_nextBlock >= CLargeBlock::kStep) {
    CLargeBlock block(m_nextBlock);
    if (block.Data() == nullptr) throw std::bad_alloc();
    m_free = block.Data();
    m_left = block.Size();
    m_largeBlocks.push_back(std::move(block));
    return;
  }
  m_blocks.emplace_back(new char[m_nextBlock]);
  m_free = m_blocks.back().get();
  m_left = m_nextBlock;
  m_nextBlock *= 2;
}

amTextPool::amTextPool(size_t documentBytes) {
  if (documentBytes >= kLargeDocument) m_nextBlock = CLargeBlock::kStep;
}

// Example: m_free ending in address 5 with alignment 8 gives skip (8 - 5) % 8 = 3. The padding is
// applied only when the object then fits in the current block. Otherwise Room starts a fresh
// block, which is already aligned. On a new pool m_free is null and skip is 0.
void* amTextPool::Allocate(size_t bytes, size_t alignment) {
  const size_t skip = (alignment - reinterpret_cast<uintptr_t>(m_free) % alignment) % alignment;
  if (bytes < kOwnBlockFrom && skip + bytes <= m_left) {
    m_free += skip;
    m_left -= skip;
  }
  // A fresh block is aligned for any object, as new[] and mappings are.
  return Room(bytes == 0 ? 1 : bytes);
}

// An empty input returns a default view and takes no pool bytes.
std::string_view amTextPool::Keep(std::string_view bytes) {
  if (bytes.empty()) return {};
  char* room = Room(bytes.size());
  std::memcpy(room, bytes.data(), bytes.size());
  return {room, bytes.size()};
}

// Each pair costs 8 bytes of prefixes plus its two texts. For example, {"href": "x"} needs 8 + 4 +
// 1 = 13 bytes. An empty map takes no room and returns an empty view.
std::string_view amTextPool::KeepAttributes(const TagAttributeMap& attributes) {
  size_t bytes = 0;
  for (const auto& [name, value] : attributes) bytes += 2 * sizeof(uint32_t) + name.size() + value.size();
  if (bytes == 0) return {};
  char* room = Room(bytes);
  char* out = room;
  for (const auto& [name, value] : attributes) {
    for (const std::string* text : {&name, &value}) {
      PutLength(out, text->size());
      std::memcpy(out, text->data(), text->size());
      out += text->size();
    }
  }
  return {room, bytes};
}

// Pairs come back in the order they were packed, the map's own iteration order, so a hint at end()
// places each one after the last.
TagAttributeMap amTextPool::UnpackAttributes(std::string_view packed) {
  TagAttributeMap attributes;
  while (!packed.empty()) {
    std::string_view name = TakeText(packed);
    std::string_view value = TakeText(packed);
    attributes.emplace_hint(attributes.end(), name, value);
  }
  return attributes;
}
