// Reads the tail of a console log file for the administration server.
#include "family/adminserver/ConsoleLogTail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/afx/AfxList.h"
#include "platform/afx/CString.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"

bool ConsoleLogTail::Read(const std::string& path, CStringList& out, size_t maxLines) {
  // The log folder is the service account's and this server runs as root: whatever the account put at the name
  // (a link, a FIFO, a second name of another file) is refused rather than followed or waited on.
  amwin::kobj::OwnedFd fd(amwin::OpenUnfollowed(path, O_RDONLY));
  if (!fd.Valid()) return errno == ENOENT;
  // Only the kept lines stay in memory, however long the day's file has grown; a line keeps its first
  // kMaxLineBytes (one more byte is read so that a CR before the LF of a line just that long still goes).
  std::deque<std::pair<size_t, std::string>> kept;
  std::string line;
  size_t number = 0;
  bool pending = false;  // a line has begun and not yet ended
  auto endLine = [&] {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
    if (maxLines != 0) {
      if (kept.size() == maxLines) kept.pop_front();
      kept.emplace_back(number, std::move(line));
    }
    line.clear();
    pending = false;
  };
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        endLine();
        continue;
      }
      pending = true;
      if (line.size() <= kMaxLineBytes) line.push_back(buffer[i]);
    }
  }
  if (pending) endLine();
  for (const auto& [n, text] : kept) out.AddTail(CString(amwin::FromUtf8(std::to_string(n) + ";" + text).c_str()));
  return true;
}
