// One of a results object's text buffers: sized for the whole document up front and filled from the start, so a
// large one lives in huge pages (few page faults for the part the text reaches) and a small one on the heap.
#pragma once

#include <cstddef>
#include <memory>

#include "family/parsekit/CLargeBlock.h"

class amTextBuffer {
 public:
  // Room for `bytes` bytes; only the first is set (to the terminator). Throws std::bad_alloc.
  explicit amTextBuffer(size_t bytes);

  char* get() const { return m_data; }
  char& operator[](size_t index) const { return m_data[index]; }

 private:
  std::unique_ptr<char[]> m_small;
  CLargeBlock m_large;
  char* m_data = nullptr;
};
