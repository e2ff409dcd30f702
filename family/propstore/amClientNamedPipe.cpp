// The calling side of a named pipe; see amClientNamedPipe.h.
#include "family/propstore/amClientNamedPipe.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "family/propstore/PipeAddress.h"
#include "family/propstore/PipeFrame.h"
#include "family/propstore/PipeTrust.h"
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
    : m_Name(pipeName != nullptr ? pipeName : L""),
      m_File(pipeName != nullptr ? ampipe::PipeFileName(m_Name) : std::string()),
      m_Path(m_File.empty() ? std::string() : ampipe::PipeFolderOf(m_Name) + "/" + m_File) {}

OwnedFd amClientNamedPipe::OpenSocket() const {
  if (m_File.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return OwnedFd();
  }
  const OwnedFd folder = ampipe::OpenPipeFolder(m_Name, false);
  if (!folder.Valid()) {
    if (GetLastError() == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
    return OwnedFd();
  }
  return ampipe::OpenServedSocket(folder.Get(), m_File, m_Name);
}

BOOL amClientNamedPipe::Exists() const { return OpenSocket().Valid(); }

BOOL amClientNamedPipe::Transact(const std::string& request, std::string& answer, uint32_t sizeHint,
                                 uint32_t timeoutMs) const {
  answer.clear();
  const auto deadline =
      ampipe::Clock::now() + std::chrono::milliseconds(timeoutMs != 0 ? timeoutMs : kDefaultTimeoutMs);
  // Connected through the descriptor of the socket that passed: what stands at the name by then is not used.
  const OwnedFd socketFile = OpenSocket();
  ampipe::SocketAddress address;
  if (!socketFile.Valid() || !ampipe::MakeSocketAddressAt(socketFile.Get(), "", address)) return FALSE;
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  if (!ConnectBy(fd.Get(), address, deadline) || !ampipe::PeerMayServe(fd.Get(), m_Name)) return FALSE;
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
