// The listening side of a named pipe; see amServerNamedPipe.h.
#include "family/propstore/amServerNamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "family/propstore/PipeAddress.h"
#include "family/propstore/PipeFrame.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinError.h"

using amwin::kobj::OwnedFd;

namespace {

constexpr int kBacklog = 16;

std::chrono::milliseconds Ms(uint32_t ms) { return std::chrono::milliseconds(ms); }

// Root and the server's own user may use the pipe; nobody else.
bool PeerAllowed(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  uid = cred.uid;
  return cred.uid == 0 || cred.uid == ::geteuid();
}

// Connects to the socket open at `socketFile` (O_PATH) to see whether a server still answers on it.
bool SomeoneListens(int socketFile) {
  ampipe::SocketAddress address;
  OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.Valid() || !ampipe::MakeSocketAddressAt(socketFile, "", address)) return false;
  const int rc = ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length);
  return rc == 0 || errno == EAGAIN;
}

}  // namespace

// One listening session: the socket, the accept thread and the connection threads.
class amServerNamedPipe::Listener {
 public:
  Listener(const Options& options, amDataStorePipeLogicFactory* factory, int instances)
      : m_Options(options), m_pFactory(factory), m_nInstances(instances) {}
  ~Listener() { Stop(); }

  bool Start(std::wstring_view pipeName);
  // Called from one of this listener's connection threads, that thread is left to end by itself (it sees
  // the stop once its request is answered) and deletes the listener as it goes; Stop then returns false and
  // the owner must let go of the listener without deleting it.
  bool Stop();
  const std::string& Path() const { return m_Path; }

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };

  bool Bind(const ampipe::SocketAddress& address);
  // Gives the bound socket its mode; `st` gets what it is.
  bool SetSocketMode(struct stat& st);
  void AcceptLoop();
  bool WaitForSlot();
  void Serve(OwnedFd connection, Worker* self);
  void SendError(int fd, uint32_t error);
  void ReapFinished();  // under m_Mutex
  void RemoveSocket();

  const Options m_Options;
  amDataStorePipeLogicFactory* const m_pFactory;
  const int m_nInstances;
  std::string m_Path;
  std::string m_File;
  OwnedFd m_Folder;  // the pipe folder, opened with no link followed; every name is made and removed in it
  dev_t m_Device = 0;
  ino_t m_Inode = 0;
  OwnedFd m_Listen;
  OwnedFd m_Stop;  // an eventfd; once written it stays readable and wakes every poll
  std::thread m_AcceptThread;
  std::mutex m_Mutex;
  std::condition_variable m_SlotFree;
  bool m_bStopping = false;
  bool m_bOrphaned = false;  // the last connection thread deletes the listener
  int m_nActive = 0;
  std::list<Worker> m_Workers;
};

bool amServerNamedPipe::Listener::Start(std::wstring_view pipeName) {
  m_File = ampipe::PipeFileName(pipeName);
  if (m_File.empty()) return false;
  m_Path = ampipe::PipeFolderOf(pipeName) + "/" + m_File;
  m_Folder = ampipe::OpenPipeFolder(pipeName, true, m_Options.folderMode);
  ampipe::SocketAddress address;
  if (!m_Folder.Valid() || !ampipe::MakeSocketAddressAt(m_Folder.Get(), m_File, address)) return false;
  m_Stop.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  m_Listen.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!m_Stop.Valid() || !m_Listen.Valid()) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  if (!Bind(address)) return false;
  // The socket has no listen queue yet, so nobody can connect before it has its final mode.
  struct stat st {};
  if (!SetSocketMode(st) || ::listen(m_Listen.Get(), kBacklog) != 0) {
    amwin::SetLastErrorFromErrno();
    ::unlinkat(m_Folder.Get(), m_File.c_str(), 0);
    return false;
  }
  m_Device = st.st_dev;
  m_Inode = st.st_ino;
  try {
    m_AcceptThread = std::thread(&Listener::AcceptLoop, this);
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    RemoveSocket();
    return false;
  }
  return true;
}

bool amServerNamedPipe::Listener::SetSocketMode(struct stat& st) {
  // Through a descriptor of the socket just made: in a folder the service account owns, the name may have been
  // swapped for a link to a file of root's in the meantime, which must not get the socket's mode.
  const OwnedFd socketFile(::openat(m_Folder.Get(), m_File.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!socketFile.Valid() || ::fstat(socketFile.Get(), &st) != 0) return false;
  if (!S_ISSOCK(st.st_mode)) {
    errno = EPERM;
    return false;
  }
  // chmod refuses an O_PATH descriptor; its /proc name reaches the same inode.
  return ::chmod(ampipe::ProcPath(socketFile.Get()).c_str(), m_Options.socketMode) == 0;
}

bool amServerNamedPipe::Listener::Bind(const ampipe::SocketAddress& address) {
  const sockaddr* addr = reinterpret_cast<const sockaddr*>(&address.addr);
  if (::bind(m_Listen.Get(), addr, address.length) == 0) return true;
  if (errno != EADDRINUSE) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  // Something is in the way: a socket left by a server that died is replaced, anything else is kept.
  const OwnedFd inTheWay(::openat(m_Folder.Get(), m_File.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!inTheWay.Valid() || ::fstat(inTheWay.Get(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (SomeoneListens(inTheWay.Get())) {
    SetLastError(ERROR_PIPE_BUSY);
    return false;
  }
  if (::unlinkat(m_Folder.Get(), m_File.c_str(), 0) != 0 || ::bind(m_Listen.Get(), addr, address.length) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool amServerNamedPipe::Listener::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bStopping) return true;
    m_bStopping = true;
  }
  if (m_Stop.Valid()) {
    const uint64_t one = 1;
    if (::write(m_Stop.Get(), &one, sizeof one) != sizeof one) {
      Tracer::TraceError("amServerNamedPipe: cannot signal stop (errno %d)\n", errno);
    }
  }
  m_SlotFree.notify_all();
  if (m_AcceptThread.joinable()) m_AcceptThread.join();
  RemoveSocket();
  m_Listen.Reset();
  // No new workers can appear now; each one sees the stop descriptor and ends.
  bool joinedAll = true;
  for (Worker& worker : m_Workers) {
    if (worker.thread.get_id() == std::this_thread::get_id()) {
      worker.thread.detach();
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_bOrphaned = true;
      joinedAll = false;
    } else if (worker.thread.joinable()) {
      worker.thread.join();
    }
  }
  if (joinedAll) m_Workers.clear();
  return joinedAll;
}

void amServerNamedPipe::Listener::RemoveSocket() {
  if (!m_Folder.Valid() || m_Inode == 0) return;
  // Only our own socket: a later server of the same name may have replaced it.
  struct stat st {};
  if (::fstatat(m_Folder.Get(), m_File.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == m_Device &&
      st.st_ino == m_Inode) {
    ::unlinkat(m_Folder.Get(), m_File.c_str(), 0);
  }
}

bool amServerNamedPipe::Listener::WaitForSlot() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  ReapFinished();
  m_SlotFree.wait(lock, [this] { return m_bStopping || m_nActive < m_nInstances; });
  ReapFinished();
  return !m_bStopping;
}

void amServerNamedPipe::Listener::ReapFinished() {
  for (auto it = m_Workers.begin(); it != m_Workers.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = m_Workers.erase(it);
  }
}

void amServerNamedPipe::Listener::AcceptLoop() {
  while (WaitForSlot()) {
    pollfd fds[2] = {{m_Listen.Get(), POLLIN, 0}, {m_Stop.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Tracer::TraceError("amServerNamedPipe: poll failed (errno %d)\n", errno);
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    OwnedFd connection(::accept4(m_Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.Valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: wait a little (or for stop) instead of spinning.
        pollfd stop = {m_Stop.Get(), POLLIN, 0};
        ::poll(&stop, 1, 100);
      }
      continue;
    }
    uid_t uid = 0;
    if (!PeerAllowed(connection.Get(), uid)) {
      Tracer::TraceError("amServerNamedPipe: refused a client of user %u on %s\n", static_cast<unsigned>(uid),
                         m_Path.c_str());
      continue;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    Worker& worker = m_Workers.emplace_back();
    try {
      worker.thread = std::thread(&Listener::Serve, this, std::move(connection), &worker);
      ++m_nActive;
    } catch (const std::system_error&) {
      // No thread to be had: this client is hung up on, the others go on.
      Tracer::TraceError("amServerNamedPipe: no thread for a client on %s\n", m_Path.c_str());
      m_Workers.pop_back();
    }
  }
}

void amServerNamedPipe::Listener::Serve(OwnedFd connection, Worker* self) {
  const int fd = connection.Get();
  std::string request;
  std::string answer;
  for (bool more = true; more;) {
    const auto idleDeadline = ampipe::Clock::now() + Ms(m_Options.idleTimeoutMs);
    const ampipe::FrameStatus status =
        ampipe::ReadFrame(fd, m_Stop.Get(), m_Options.maxRequestSize, idleDeadline, Ms(m_Options.ioTimeoutMs), request);
    switch (status) {
      case ampipe::FrameStatus::kOk:
        m_pFactory->ProcessFrame(request, answer);
        // The request has been carried out: its answer goes out even while the server stops.
        more = ampipe::WriteFrame(fd, -1, answer, ampipe::Clock::now() + Ms(m_Options.ioTimeoutMs)) ==
               ampipe::FrameStatus::kOk;
        break;
      case ampipe::FrameStatus::kTooLarge:
      case ampipe::FrameStatus::kTruncated:
      case ampipe::FrameStatus::kTimedOut:
        // The stream is out of step now: say why, then hang up.
        SendError(fd, ampipe::FrameStatusError(status));
        more = false;
        break;
      default:
        more = false;
        break;
    }
  }
  connection.Reset();
  bool orphaned = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_nActive;
    self->done = true;
    orphaned = m_bOrphaned;
    m_SlotFree.notify_all();
  }
  if (orphaned) delete this;  // stopped from this thread's own request: nobody else will
}

void amServerNamedPipe::Listener::SendError(int fd, uint32_t error) {
  std::string answer;
  m_pFactory->MakeErrorAnswer(error, answer);
  ampipe::WriteFrame(fd, m_Stop.Get(), answer, ampipe::Clock::now() + Ms(m_Options.ioTimeoutMs));
}

amServerNamedPipe::amServerNamedPipe() = default;

amServerNamedPipe::~amServerNamedPipe() { ClosePipeAndStopListen(); }

void amServerNamedPipe::SetOptions(const Options& options) { m_Options = options; }

BOOL amServerNamedPipe::CreatePipeAndListen(LPCTSTR pipeName, amDataStorePipeLogicFactory* factory, int instances) {
  if (m_pListener != nullptr) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  if (pipeName == nullptr || factory == nullptr || instances <= 0 ||
      (instances > kMaxInstances && instances != kUnlimitedInstances)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (instances > kMaxInstances) instances = kMaxInstances;
  auto listener = std::make_unique<Listener>(m_Options, factory, instances);
  if (!listener->Start(pipeName)) return FALSE;
  m_pListener = std::move(listener);
  return TRUE;
}

BOOL amServerNamedPipe::ClosePipeAndStopListen() {
  if (m_pListener == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m_pListener->Stop()) {
    // Stopped from a request handler: its thread still runs in the listener and deletes it at the end.
    static_cast<void>(m_pListener.release());
    return TRUE;
  }
  m_pListener.reset();
  return TRUE;
}

std::string amServerNamedPipe::GetSocketPath() const {
  return m_pListener != nullptr ? m_pListener->Path() : std::string();
}
