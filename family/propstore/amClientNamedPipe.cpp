// The calling side of a named pipe; see amClientNamedPipe.h.
#include "family/propstore/amClientNamedPipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "family/propstore/PipeAddress.h"
#include "family/propstore/PipeFrame.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinError.h"

using amwin::kobj::OwnedFd;

namespace {

// Connects before the deadline. A full listen queue (EAGAIN) means the server is busy with its
// instances: wait a little and try again.
bool ConnectBy(int fd, const ampipe::SocketAddress& address, ampipe::Clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0) return true;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
        if (ampipe::Clock::now() >= deadline) {
          SetLastError(ERROR_TIMEOUT);
          return false;
        }
        ::poll(nullptr, 0, 10);
        continue;
      case ENOENT:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      case ECONNREFUSED:
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
        return false;
      default:
        amwin::SetLastErrorFromErrno();
        return false;
    }
  }
}

}  // namespace

amClientNamedPipe::amClientNamedPipe(LPCTSTR pipeName)
    : m_Path(pipeName != nullptr ? ampipe::PipeSocketPath(pipeName) : std::string()) {}

BOOL amClientNamedPipe::Exists() const {
  struct stat st {};
  return !m_Path.empty() && ::stat(m_Path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

BOOL amClientNamedPipe::Transact(const std::string& request, std::string& answer, uint32_t sizeHint,
                                 uint32_t timeoutMs) const {
  answer.clear();
  if (m_Path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  const auto deadline =
      ampipe::Clock::now() + std::chrono::milliseconds(timeoutMs != 0 ? timeoutMs : kDefaultTimeoutMs);
  ampipe::SocketAddress address;
  if (!ampipe::MakeSocketAddress(m_Path, address)) return FALSE;
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  if (!ConnectBy(fd.Get(), address, deadline)) return FALSE;
  ampipe::FrameStatus status = ampipe::WriteFrame(fd.Get(), -1, request, deadline);
  // A server that hung up while we wrote (an oversized request, say) may have said why before it did.
  if (status == ampipe::FrameStatus::kOk || status == ampipe::FrameStatus::kClosed) {
    answer.reserve(std::min(sizeHint, m_nMaxAnswer));
    const ampipe::FrameStatus read =
        ampipe::ReadFrame(fd.Get(), -1, m_nMaxAnswer, deadline, deadline - ampipe::Clock::now(), answer);
    if (status == ampipe::FrameStatus::kOk || read == ampipe::FrameStatus::kOk) status = read;
  }
  if (status == ampipe::FrameStatus::kOk) return TRUE;
  SetLastError(ampipe::FrameStatusError(status));
  return FALSE;
}
