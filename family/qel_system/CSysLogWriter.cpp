// Syslog datagrams and stderr lines for the service base; see CSysLogWriter.h.
#include "family/qel_system/CSysLogWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Longer texts are cut (at a character boundary) so that one record always fits a datagram.
constexpr size_t kMaxText = 8000;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string CleanText(std::string_view text) {
  size_t length = text.size();
  if (length > kMaxText) {
    length = kMaxText;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::string out(text.substr(0, length));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// Writes all of line to stderr in one call where the pipe allows, so that lines of several threads do
// not interleave.
void WriteStderr(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a failing stderr
    done += static_cast<size_t>(n);
  }
}

}  // namespace

CSysLogWriter::CSysLogWriter(std::string ident) : m_ident(std::move(ident)), m_fd(-1) {
  const char* path = std::getenv("AM_SYSLOG_SOCKET");
  m_socketPath = (path != nullptr && *path != '\0') ? path : "/dev/log";
  if (m_socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
    WriteStderr(m_ident + ": syslog socket path too long, records go to stderr only: " + m_socketPath + "\n");
    return;
  }
  m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

CSysLogWriter::~CSysLogWriter() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string CSysLogWriter::FormatDatagram(int severity, std::time_t when, std::string_view ident, int pid,
                                          std::string_view text) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  int priority = LOG_DAEMON | (severity & LOG_PRIMASK);
  return "<" + std::to_string(priority) + ">" + stamp + " " + FormatLine(ident, pid, text);
}

std::string CSysLogWriter::FormatLine(std::string_view ident, int pid, std::string_view text) {
  std::string out(ident);
  out += "[" + std::to_string(pid) + "]: ";
  out += CleanText(text);
  return out;
}

void CSysLogWriter::Write(int severity, std::string_view text) const {
  int pid = static_cast<int>(::getpid());
  std::string datagram = FormatDatagram(severity, std::time(nullptr), m_ident, pid, text);
  if (m_fd >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    // Never block the service on a busy syslog daemon; a lost record still has its stderr line.
    ssize_t sent;
    do {
      sent = ::sendto(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
  }
  // The stderr line goes without priority and time stamp: journald and shells add their own.
  WriteStderr(FormatLine(m_ident, pid, text) + "\n");
}
