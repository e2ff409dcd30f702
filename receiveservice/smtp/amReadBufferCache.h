// The 32 KiB socket read buffers of the data states, kept for reuse on the thread that freed them. A fresh
// block per DATA cost the allocator a heap grow and trim and the page faults after it for every message; a
// few kept blocks per worker thread serve every message after the first.
//
// Take hands out a buffer the caller owns (null when none can be had, errno ENOMEM); Give takes one back, or
// frees it when the thread already keeps enough.
#pragma once

#include <cstddef>
#include <memory>

class amReadBufferCache {
 public:
  static constexpr size_t kBufferSize = 32768;
  // Buffers one thread keeps at most.
  static constexpr size_t kKept = 4;

  static std::unique_ptr<char[]> Take();
  static void Give(std::unique_ptr<char[]> buffer);
  // Buffers the calling thread keeps now.
  static size_t KeptOnThisThread();
};
