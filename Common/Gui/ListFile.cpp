// List-file functions over the class library's files.
#include "Common/Gui/ListFile.h"

#include <unistd.h>

#include <vector>

#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CFileException.h"

namespace {

// The whole file, or false when it cannot be opened.
bool ReadAll(LPCTSTR path, std::vector<unsigned char>& bytes) {
  CFile file;
  if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    return false;
  }
  try {
    ULONGLONG length = file.GetLength();
    bytes.assign(static_cast<size_t>(length), 0);
    UINT got = length == 0 ? 0 : file.Read(bytes.data(), static_cast<UINT>(length));
    bytes.resize(got);
  } catch (const CFileException&) {
    // What was gathered is kept.
  }
  return true;
}

}  // namespace

BOOL IsUnicodeFile(LPCTSTR path) {
  CFile file;
  if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    return FALSE;
  }
  unsigned char mark[2] = {0, 0};
  try {
    if (file.Read(mark, 2) != 2) {
      return FALSE;
    }
  } catch (const CFileException&) {
    return FALSE;
  }
  return (mark[0] | (mark[1] << 8)) == 0xFEFF;
}

CString GetModuleFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    return CString();
  }
  CString path(CStringA(buffer, static_cast<int>(n)));
  int slash = path.ReverseFind(L'/');
  return slash < 0 ? path : path.Left(slash + 1);
}

CString ReadUnicodeFile(LPCTSTR path) {
  std::vector<unsigned char> bytes;
  const size_t mark = CharacterEncoding::UNICODEByteOrderMarkLen;
  if (!ReadAll(path, bytes) || bytes.size() <= mark) {
    return CString();
  }
  // An odd last byte is a unit of its own with a zero high byte, as read into a zero-filled buffer.
  if ((bytes.size() - mark) % 2 != 0) {
    bytes.push_back(0);
  }
  std::wstring text;
  size_t units = (bytes.size() - mark) / 2;
  for (size_t i = 0; i < units; ++i) {
    unsigned unit = bytes[mark + 2 * i] | (bytes[mark + 2 * i + 1] << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      unsigned low = bytes[mark + 2 * i + 2] | (bytes[mark + 2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    text += (unit >= 0xD800 && unit <= 0xDFFF) ? L'\uFFFD' : static_cast<wchar_t>(unit);
  }
  // A NUL ends the text, as the zero-filled buffer's string would.
  size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) {
    text.resize(nul);
  }
  return CString(text);
}

CBufferEx<char> ReadFileToBuffer(LPCTSTR path) {
  CBufferEx<char> buffer;
  std::vector<unsigned char> bytes;
  if (ReadAll(path, bytes) && !bytes.empty()) {
    buffer.Add(bytes.data(), static_cast<int>(bytes.size()));
  }
  return buffer;
}

BOOL FindSemicolons(const CString& text, int* positions, int n) {
  int found = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == L';') {
      if (found < n && positions != nullptr) {
        positions[found] = i;
      }
      ++found;
    }
  }
  return found == n ? TRUE : FALSE;
}
