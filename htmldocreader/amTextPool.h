// Bytes that the many small tag records of one results object refer to (raw texts, attribute lists), copied into
// large blocks: a record then costs no allocation of its own, and a large document's records touch a few hundred
// fresh pages instead of thousands. The views handed out stay valid while the pool lives.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "family/parsekit/CLargeBlock.h"
#include "htmldocreader/ITagBase.h"

class amTextPool {
 public:
  // The pool of a document this large: a large one goes straight to huge-page blocks.
  explicit amTextPool(size_t documentBytes = 0);

  std::string_view Keep(std::string_view bytes);
  // The attributes as one pooled text of length-prefixed names and values (UnpackAttributes reads it back).
  std::string_view KeepAttributes(const TagAttributeMap& attributes);
  static TagAttributeMap UnpackAttributes(std::string_view packed);
  // Uninitialised room for objects, aligned as asked (a power of two), kept while the pool lives.
  void* Allocate(size_t bytes, size_t alignment);

 private:
  char* Room(size_t bytes);
  void NewBlock();

  std::vector<std::unique_ptr<char[]>> m_blocks;
  std::vector<CLargeBlock> m_largeBlocks;  // once the pool has grown to huge-page size
  size_t m_nextBlock = 64 * 1024;  // doubles up to CLargeBlock::kStep: a small document keeps a small pool
  char* m_free = nullptr;
  size_t m_left = 0;
};
