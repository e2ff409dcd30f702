// Durable file steps of the footer rule.
#include "footerplugin/FooterFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "family/kyr/FerrinFile.h"
#include "platform/afx/CException.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace footerfiles {
namespace {

std::string Native(const CString& path) { return amwin::ToUtf8(path.GetStdString()); }

// E.g. step "open", path "/w/a.eml" and ENOENT give "open /w/a.eml: No such file or directory".
std::string SystemError(const char* step, const std::string& path, int err) {
  return std::string(step) + " " + path + ": " + std::strerror(err);
}

bool WriteAll(int fd, const CBufferEx<char>& bytes, const std::string& path, std::string& error) {
  const char* data = bytes.GetData();
  size_t left = static_cast<size_t>(bytes.GetLength());
  // Loops over partial writes and retries EINTR, advancing by what each write took.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = SystemError("write", path, errno);
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  // Synced only after every byte is written.
  if (::fsync(fd) != 0) {
    error = SystemError("fsync", path, errno);
    return false;
  }
  return true;
}

bool WriteFile(const CString& path, int flags, const CBufferEx<char>& bytes, std::string& error) {
  const std::string native = Native(path);
  // The 0640 mode applies only when the file is created; write-only and close-on-exec are always
  // added.
  amwin::kobj::OwnedFd fd(::open(native.c_str(), flags | O_WRONLY | O_CLOEXEC, 0640));
  if (!fd.Valid()) {
    error = SystemError("open", native, errno);
    // With O_EXCL a failed open may mean a file already stands there, which must not be removed; a
    // reserved file is removed.
    if ((flags & O_EXCL) == 0) ::unlink(native.c_str());
    return false;
  }
  // Synced before the descriptor closes, so what close could still report is already on disk.
  if (WriteAll(fd.Get(), bytes, native, error)) return true;
  ::unlink(native.c_str());
  return false;
}

}  // namespace

bool WriteNewFile(const CString& path, const CBufferEx<char>& bytes, std::string& error) {
  return WriteFile(path, O_CREAT | O_EXCL, bytes, error);
}

bool WriteReservedFile(const CString& path, const CBufferEx<char>& bytes, std::string& error) {
  return WriteFile(path, O_TRUNC, bytes, error);
}

bool MoveWithoutReplacing(const CString& from, const CString& to, std::string& error) {
  std::wstring text;
  // The move is asked to write through; on failure `text` holds the move's own message.
  if (FerrinMoveFile(from, to, text, MOVEFILE_WRITE_THROUGH)) return true;
  error = "move " + Native(from) + " to " + Native(to) + ": " + amwin::ToUtf8(text);
  ::unlink(Native(from).c_str());
  return false;
}

std::string ExceptionText(const CException& e) {
  wchar_t text[512] = {};
  // The message is cut to the 512-character buffer; no message gives "unknown error".
  if (!e.GetErrorMessage(text, 512)) return "unknown error";
  return amwin::ToUtf8(text);
}

}  // namespace footerfiles
