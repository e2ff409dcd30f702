// File transfers with posted completions.
#include "Common/amACEFramework/amAsynchFile.h"

#include <unistd.h>

#include <cerrno>

#include "Common/amACEFramework/amAsynchResult.h"
#include "Common/amACEFramework/amHandler.h"
#include "Common/amACEFramework/amProactor.h"

namespace {

// Bytes moved and the errno of the failure; error 0 means success, as amAsynchResult reads it.
struct Outcome {
  size_t transferred = 0;
  int error = 0;
};

// One pread, repeated only when a signal interrupts it; a short read is returned as it is, and 0
// bytes with no error means the offset is at or past the end of the file.
Outcome ReadAt(int file, char* buffer, size_t bytes, uint64_t offset) {
  for (;;) {
    const ssize_t got = pread(file, buffer, bytes, static_cast<off_t>(offset));
    if (got >= 0) return {static_cast<size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

Outcome WriteAt(int file, const char* buffer, size_t bytes, uint64_t offset) {
  Outcome outcome;
  // Continues short writes: with bytes 100 and a first pwrite of 60, the next call writes the last
  // 40 from buffer+60 at offset+60.
  while (outcome.transferred < bytes) {
    const ssize_t put =
        pwrite(file, buffer + outcome.transferred, bytes - outcome.transferred,
               static_cast<off_t>(offset + outcome.transferred));
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes is taken as EIO, since repeating it could loop without end.
    if (put <= 0) {
      outcome.error = put < 0 ? errno : EIO;
      break;
    }
    outcome.transferred += static_cast<size_t>(put);
  }
  return outcome;
}

}  // namespace

int amAsynchFile::open(amHandler& handler, int file) {
  if (file < 0) {
    errno = EBADF;
    return -1;
  }
  m_pProxy = handler.proxy();
  m_hFile = file;
  return 0;
}

void amAsynchFile::Reset() {
  m_pProxy.reset();
  m_hFile = -1;
}

int amAsynchFile::read(const amMessageBlock& block, size_t bytes, uint64_t offset) {
  if (m_hFile < 0 || !m_pProxy) {
    errno = EBADF;
    return -1;
  }
  // The transfer runs here on the calling thread; a failure is not returned but carried in the
  // result, so read answers 0 whenever the file is open.
  const Outcome outcome = ReadAt(m_hFile, block.wr_ptr(), bytes, offset);
  // The lambda holds its own reference to the proxy, so if the handler is deleted meanwhile
  // Deliver finds nothing to call.
  amProactor::instance()->post_completion(*m_pProxy, [proxy = m_pProxy, block = amMessageBlock(block), bytes, offset,
                                            outcome]() mutable {
    // Advances the write position by what arrived, so the handler finds the data between the read
    // and write positions.
    block.wr_ptr(outcome.transferred);
    const amAsynchResult result(block, bytes, outcome.transferred, outcome.error, offset);
    proxy->Deliver([&](amHandler& handler) { handler.handle_read_file(result); });
  });
  return 0;
}

int amAsynchFile::write(const amMessageBlock& block, size_t bytes, uint64_t offset) {
  if (m_hFile < 0 || !m_pProxy) {
    errno = EBADF;
    return -1;
  }
  const Outcome outcome = WriteAt(m_hFile, block.rd_ptr(), bytes, offset);
  amProactor::instance()->post_completion(*m_pProxy, [proxy = m_pProxy, block = amMessageBlock(block), bytes, offset,
                                            outcome]() mutable {
    // Moves the read position past what was written; after a failure it marks the first byte not
    // written.
    block.rd_ptr(outcome.transferred);
    const amAsynchResult result(block, bytes, outcome.transferred, outcome.error, offset);
    proxy->Deliver([&](amHandler& handler) { handler.handle_write_file(result); });
  });
  return 0;
}
