// The framing of records on a pipe: a 4-byte little-endian length, then that many bytes. Reads and writes
// run against a deadline and give up early when a stop descriptor becomes readable, so a slow or silent
// peer never holds a thread longer than its time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ampipe {

using Clock = std::chrono::steady_clock;

enum class FrameStatus {
  kOk,
  kClosed,     // the peer closed before the first byte of a frame
  kTruncated,  // the peer closed inside a frame
  kTooLarge,   // the announced length is above the limit; the payload was not read
  kTimedOut,
  kStopped,    // the stop descriptor became readable
  kFailed,     // a socket error; errno-based last error is set
};

constexpr size_t kFrameHeaderSize = 4;

// Reads one frame into `payload`. The first byte may take until `idleDeadline`; once it has come, the rest
// of the frame must come by `frameDeadline` measured from then, i.e. within `frameTime`.
// `stopFd` may be -1.
FrameStatus ReadFrame(int fd, int stopFd, uint32_t maxPayload, Clock::time_point idleDeadline,
                      Clock::duration frameTime, std::string& payload);

// Writes one frame, all of it by `deadline`.
FrameStatus WriteFrame(int fd, int stopFd, const std::string& payload, Clock::time_point deadline);

// The Windows error number that describes a failed status.
uint32_t FrameStatusError(FrameStatus status);

}  // namespace ampipe
