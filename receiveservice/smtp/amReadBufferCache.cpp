// Per-thread reuse of the data states' read buffers; see the header.
#include "receiveservice/smtp/amReadBufferCache.h"

#include <cerrno>
#include <new>
#include <vector>

namespace {

// Each worker thread's own: taking and giving need no lock.
thread_local std::vector<std::unique_ptr<char[]>> t_Kept;

}  // namespace

std::unique_ptr<char[]> amReadBufferCache::Take() {
  if (!t_Kept.empty()) {
    std::unique_ptr<char[]> buffer = std::move(t_Kept.back());
    t_Kept.pop_back();
    return buffer;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  if (!buffer) errno = ENOMEM;
  return buffer;
}

void amReadBufferCache::Give(std::unique_ptr<char[]> buffer) {
  if (!buffer || t_Kept.size() >= kKept) return;
  t_Kept.reserve(kKept);
  t_Kept.push_back(std::move(buffer));
}

size_t amReadBufferCache::KeptOnThisThread() { return t_Kept.size(); }
