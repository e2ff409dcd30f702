// Reading imported text files and writing UTF-16 files.
#include "family/kyr/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CFileException.h"
#include "platform/win/CodePage.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinFile.h"

namespace textfile {

CString ImportRefused::NotRegularFileText() const {
  CString text;
  text.Format(L"The file %s cannot be imported: it is not a regular file.", m_path.GetString());
  return text;
}

std::string ReadBytes(LPCTSTR path, size_t atMost) {
  if (path == nullptr || *path == L'\0') CFileException::ThrowErrno(ENOENT, path);
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; regular files ignore the flag.
  amwin::kobj::OwnedFd fd(::open(amwin::NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) CFileException::ThrowErrno(errno, path);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) CFileException::ThrowErrno(errno, path);
  if (!S_ISREG(info.st_mode)) throw ImportRefused(ImportRefused::kNotRegularFile, path);
  std::string bytes;
  char block[65536];
  while (bytes.size() < atMost) {
    const size_t want = atMost - bytes.size() < sizeof block ? atMost - bytes.size() : sizeof block;
    const ssize_t got = ::read(fd.Get(), block, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) CFileException::ThrowErrno(errno, path);
    if (got == 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  return bytes;
}

CString ReadText(LPCTSTR path, bool acceptUtf8Mark, size_t limit) {
  const std::string bytes = ReadBytes(path, limit);
  if (limit != kNoLimit && bytes.size() >= limit) throw ImportRefused(ImportRefused::kTooLarge, path);
  std::wstring text;
  if (CharacterEncoding::hasUNICODEByteOrderMark(bytes.data(), bytes.size())) {
    amwin::CharsetToWide(std::string_view(bytes).substr(CharacterEncoding::UNICODEByteOrderMarkLen), "UTF-16LE", text);
  } else if (acceptUtf8Mark && CharacterEncoding::hasUTF8ByteOrderMark(bytes.data(), bytes.size())) {
    text = amwin::NarrowToWide(std::string_view(bytes).substr(CharacterEncoding::UTF8ByteOrderMarkLen), CP_UTF8);
  } else {
    text = amwin::NarrowToWide(bytes, CP_ACP);
  }
  return CString(text);
}

void WriteUnicode(LPCTSTR path, const CString& text) {
  std::string bytes(reinterpret_cast<const char*>(CharacterEncoding::UNICODEByteOrderMark),
                    CharacterEncoding::UNICODEByteOrderMarkLen);
  std::string body;
  amwin::WideToCharset(text.GetStdString(), "UTF-16LE", body);
  bytes += body;
  CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.Close();
}

}  // namespace textfile
