// Huge-page friendly mappings for large buffers.
#include "family/parsekit/CLargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

CLargeBlock::CLargeBlock(size_t size) {
  if (size == 0 || size > SIZE_MAX / 2) return;
  const size_t rounded = (size + kStep - 1) / kStep * kStep;
  // Map one step more than needed and trim both ends, so the block starts on a huge-page boundary.
  const size_t mapped = rounded + kStep;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return;
  auto* start = static_cast<char*>(map);
  const auto address = reinterpret_cast<uintptr_t>(start);
  char* aligned = start + ((kStep - address % kStep) % kStep);
  if (aligned > start) munmap(start, size_t(aligned - start));
  char* end = aligned + rounded;
  if (end < start + mapped) munmap(end, size_t(start + mapped - end));
  // Only advice: where huge pages are off, the block works with small pages.
  madvise(aligned, rounded, MADV_HUGEPAGE);
  m_data = aligned;
  m_size = rounded;
}

CLargeBlock::~CLargeBlock() { Release(); }

CLargeBlock::CLargeBlock(CLargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

CLargeBlock& CLargeBlock::operator=(CLargeBlock&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void CLargeBlock::Release() {
  if (m_data != nullptr) munmap(m_data, m_size);
  m_data = nullptr;
  m_size = 0;
}
