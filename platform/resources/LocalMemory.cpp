// LocalAlloc/LocalFree over the C heap.
#include "platform/resources/LocalMemory.h"

#include <cstdlib>
#include <cstring>

#include "platform/win/WinError.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request is given one byte, so success still returns a non-null block.
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & LMEM_ZEROINIT) != 0) std::memset(memory, 0, bytes);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  // Freeing null does nothing, and the result is always null.
  std::free(memory);
  return nullptr;
}
