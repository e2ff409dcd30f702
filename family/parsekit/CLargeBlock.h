// Memory for a large document or pool block, mapped on its own in 2 MiB-aligned steps and marked for huge pages:
// a multi-megabyte buffer then costs a few page faults instead of one per 4 KiB page. Unmapped when dropped.
#pragma once

#include <cstddef>

class CLargeBlock {
 public:
  // Huge pages are this large; a block is a whole number of them.
  static constexpr size_t kStep = size_t(2) << 20;

  CLargeBlock() = default;
  // At least `size` bytes (zero-filled, as fresh mappings are); Data() is null when the mapping fails.
  explicit CLargeBlock(size_t size);
  ~CLargeBlock();
  CLargeBlock(CLargeBlock&& other) noexcept;
  CLargeBlock& operator=(CLargeBlock&& other) noexcept;
  CLargeBlock(const CLargeBlock&) = delete;
  CLargeBlock& operator=(const CLargeBlock&) = delete;

  char* Data() const { return m_data; }
  size_t Size() const { return m_size; }

 private:
  void Release();

  char* m_data = nullptr;
  size_t m_size = 0;
};
