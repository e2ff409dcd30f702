// Reading imported text files and writing UTF-16 files.
#include "family/kyr/TextFile.h"

#include <string>

#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFile.h"
#include "platform/win/CodePage.h"

namespace textfile {

ULONGLONG FileSize(LPCTSTR path) {
  CFile file(path, CFile::modeRead | CFile::shareDenyNone);
  return file.GetLength();
}

CString ReadText(LPCTSTR path, bool acceptUtf8Mark) {
  CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
  std::string bytes;
  char block[65536];
  for (UINT got; (got = file.Read(block, sizeof block)) > 0;) bytes.append(block, got);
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
