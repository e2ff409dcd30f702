// Reading imported text files and writing UTF-16 files.
#include "family/kyr/TextFile.h"

#include <cerrno>

#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CFileException.h"
#include "platform/win/CodePage.h"
#include "platform/win/RegularFile.h"
#include "platform/win/WinFile.h"

namespace textfile {

CString ImportRefused::NotRegularFileText() const {
  CString text;
  text.Format(L"The file %s cannot be imported: it is not a regular file.", m_path.GetString());
  return text;
}

std::string ReadBytes(LPCTSTR path, size_t atMost) {
  // A null or empty path is reported as a missing file (ENOENT).
  if (path == nullptr || *path == L'\0') CFileException::ThrowErrno(ENOENT, path);
  std::string bytes;
  const amwin::RegularFileRead read = amwin::ReadRegularFile(amwin::NativePath(path), bytes, atMost);
  // A name that is not a regular file is refused with its own exception type, before any content
  // is read.
  if (read.status == amwin::RegularFileRead::kNotRegularFile) {
    throw ImportRefused(ImportRefused::kNotRegularFile, path);
  }
  if (read.status == amwin::RegularFileRead::kFailed) CFileException::ThrowErrno(read.error, path);
  return bytes;
}

CString ReadText(LPCTSTR path, bool acceptUtf8Mark, size_t limit) {
  const std::string bytes = ReadBytes(path, limit);
  // ReadBytes stops at `limit` bytes, so reaching the limit means the file is at least that large;
  // a file of exactly `limit` bytes is refused too.
  if (limit != kNoLimit && bytes.size() >= limit) throw ImportRefused(ImportRefused::kTooLarge, path);
  std::wstring text;
  if (CharacterEncoding::hasUNICODEByteOrderMark(bytes.data(), bytes.size())) {
    // The byte-order mark is cut off before converting, so it does not become a character of the
    // text.
    amwin::CharsetToWide(std::string_view(bytes).substr(CharacterEncoding::UNICODEByteOrderMarkLen), "UTF-16LE", text);
  } else if (acceptUtf8Mark && CharacterEncoding::hasUTF8ByteOrderMark(bytes.data(), bytes.size())) {
    text = amwin::NarrowToWide(std::string_view(bytes).substr(CharacterEncoding::UTF8ByteOrderMarkLen), CP_UTF8);
  } else {
    // With no recognised mark, the bytes are converted with the ANSI code page (CP_ACP).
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
  // modeCreate empties an existing file; the mark and the body then go out in a single write.
  CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.Close();
}

}  // namespace textfile
