// Text files that the settings pages import and export: read whole in the encoding their byte-order mark
// names, written as UTF-16LE behind its mark. File errors are thrown as CFileException (by value), which the
// pages show with their cause and file name.
//
// Every import reads through ReadBytes (over amwin::ReadRegularFile), which never waits on what it finds at
// the chosen name: another local user can leave a FIFO there (under an innocent name in /tmp), and a device
// such as /dev/zero never ends. Anything but a regular file is refused, and limits count the bytes read.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

namespace textfile {

// An import refused before its content was looked at. Thrown by value.
class ImportRefused {
 public:
  enum Reason {
    kNotRegularFile,  // a FIFO, a device, a socket or a folder at the name
    kTooLarge,        // the file holds the caller's limit of bytes or more
  };
  ImportRefused(Reason reason, const CString& path) : m_reason(reason), m_path(path) {}
  Reason GetReason() const { return m_reason; }
  const CString& GetPath() const { return m_path; }
  // The message a page shows for kNotRegularFile (each caller words its own limit).
  CString NotRegularFileText() const;

 private:
  Reason m_reason;
  CString m_path;
};

inline constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// At most `atMost` bytes from the start of the regular file at `path`. Throws ImportRefused (kNotRegularFile)
// for anything else and CFileException when it cannot be opened or read.
std::string ReadBytes(LPCTSTR path, size_t atMost = kNoLimit);
// The whole file as text: UTF-16LE after FF FE; UTF-8 after EF BB BF when acceptUtf8Mark; otherwise every
// byte as Windows-1252 (a UTF-8 mark then reads as its three characters). A file of `limit` bytes or more is
// refused (ImportRefused, kTooLarge), as ReadBytes refuses what is no regular file.
CString ReadText(LPCTSTR path, bool acceptUtf8Mark, size_t limit = kNoLimit);
// Creates the file (emptying one that is there) and writes FF FE and the text as UTF-16LE.
void WriteUnicode(LPCTSTR path, const CString& text);

}  // namespace textfile
