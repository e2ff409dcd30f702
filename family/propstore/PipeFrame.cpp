// Length-prefixed frames with deadlines; see PipeFrame.h.
#include "family/propstore/PipeFrame.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/win/WinError.h"

namespace ampipe {
namespace {

// Waits until `fd` is ready for `events`, the stop descriptor fires or the deadline passes.
FrameStatus WaitReady(int fd, int stopFd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is rounded up to whole milliseconds, so a remainder under 1 ms still gives one
    // poll instead of an early timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return FrameStatus::kTimedOut;
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    // With no stop descriptor, only one entry is polled. A wait is capped at 60 s and the loop
    // checks the deadline again after each one.
    const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      amwin::SetLastErrorFromErrno();
      return FrameStatus::kFailed;
    }
    if (n == 0) continue;  // the loop re-checks the deadline
    // A stop is checked before data, so when both are ready the stop wins.
    if (stopFd >= 0 && (fds[1].revents & POLLIN) != 0) return FrameStatus::kStopped;
    if (fds[0].revents != 0) return FrameStatus::kOk;  // errors and hang-ups show in the read or write
  }
}

// Reads exactly `size` bytes.
FrameStatus ReadExact(int fd, int stopFd, char* data, size_t size, Clock::time_point deadline) {
  // MSG_DONTWAIT means a wake-up with no data gives EAGAIN and goes back to waiting, rather than
  // blocking past the deadline.
  size_t done = 0;
  while (done < size) {
    const FrameStatus ready = WaitReady(fd, stopFd, POLLIN, deadline);
    if (ready != FrameStatus::kOk) return ready;
    const ssize_t n = ::recv(fd, data + done, size - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // recv returning 0 is the peer's orderly close. A reset is reported the same way.
    if (n == 0) return FrameStatus::kClosed;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == ECONNRESET) return FrameStatus::kClosed;
    amwin::SetLastErrorFromErrno();
    return FrameStatus::kFailed;
  }
  return FrameStatus::kOk;
}

FrameStatus WriteAll(int fd, int stopFd, const char* data, size_t size, Clock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    const FrameStatus ready = WaitReady(fd, stopFd, POLLOUT, deadline);
    if (ready != FrameStatus::kOk) return ready;
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == EPIPE || errno == ECONNRESET) return FrameStatus::kClosed;
    amwin::SetLastErrorFromErrno();
    return FrameStatus::kFailed;
  }
  return FrameStatus::kOk;
}

}  // namespace

FrameStatus ReadFrame(int fd, int stopFd, uint32_t maxPayload, Clock::time_point idleDeadline,
                      Clock::duration frameTime, std::string& payload) {
  // Cleared at the start, and again on each failure after the length is known, so any status other
  // than kOk returns with `payload` empty.
  payload.clear();
  unsigned char header[kFrameHeaderSize];
  // The first byte may take the idle time; after it the whole frame has `frameTime`.
  FrameStatus status = ReadExact(fd, stopFd, reinterpret_cast<char*>(header), 1, idleDeadline);
  if (status != FrameStatus::kOk) return status;
  // The frame's time starts after the first byte, not at the idle deadline.
  const Clock::time_point deadline = Clock::now() + frameTime;
  status = ReadExact(fd, stopFd, reinterpret_cast<char*>(header) + 1, kFrameHeaderSize - 1, deadline);
  // A close after the first byte has arrived means the frame was cut, not that the connection
  // ended cleanly.
  if (status == FrameStatus::kClosed) return FrameStatus::kTruncated;
  if (status != FrameStatus::kOk) return status;
  // Little-endian: bytes 10 00 01 00 give 0x00010010, which is 65552.
  const uint32_t length = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                          static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
  // The limit is checked before any allocation. A length equal to maxPayload is accepted.
  if (length > maxPayload) return FrameStatus::kTooLarge;
  // The buffer grows with the bytes that really come, not with what the header announces.
  constexpr size_t kChunk = 64 * 1024;
  // A length of 150000 is read as 65536, 65536 and then 18928 bytes. A peer that stops early has
  // made the buffer grow by at most one chunk beyond what it sent.
  while (payload.size() < length) {
    const size_t old = payload.size();
    const size_t chunk = std::min<size_t>(kChunk, length - old);
    payload.resize(old + chunk);
    status = ReadExact(fd, stopFd, payload.data() + old, chunk, deadline);
    if (status != FrameStatus::kOk) {
      payload.clear();
      return status == FrameStatus::kClosed ? FrameStatus::kTruncated : status;
    }
  }
  return FrameStatus::kOk;
}

FrameStatus WriteFrame(int fd, int stopFd, const std::string& payload, Clock::time_point deadline) {
  // The header has 32 bits, so a larger payload cannot be announced.
  if (payload.size() > UINT32_MAX) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FrameStatus::kFailed;
  }
  const uint32_t length = static_cast<uint32_t>(payload.size());
  const char header[kFrameHeaderSize] = {static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                                         static_cast<char>((length >> 16) & 0xff),
                                         static_cast<char>((length >> 24) & 0xff)};
  // The header and payload share one deadline.
  const FrameStatus status = WriteAll(fd, stopFd, header, sizeof header, deadline);
  if (status != FrameStatus::kOk) return status;
  return WriteAll(fd, stopFd, payload.data(), payload.size(), deadline);
}

// For kFailed, the result is whatever last error the failing call set.
uint32_t FrameStatusError(FrameStatus status) {
  switch (status) {
    case FrameStatus::kOk:
      return ERROR_SUCCESS;
    case FrameStatus::kClosed:
      return ERROR_BROKEN_PIPE;
    case FrameStatus::kTruncated:
      return ERROR_INVALID_DATA;
    case FrameStatus::kTooLarge:
      return ERROR_BUFFER_OVERFLOW;
    case FrameStatus::kTimedOut:
      return ERROR_TIMEOUT;
    case FrameStatus::kStopped:
      return ERROR_OPERATION_ABORTED;
    case FrameStatus::kFailed:
      return GetLastError();
  }
  // Reached only for a value outside the listed statuses.
  return ERROR_GEN_FAILURE;
}

}  // namespace ampipe
