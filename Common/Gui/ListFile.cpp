// List-file functions, reading through the imports' file reader (family/kyr/TextFile.h).
#include "Common/Gui/ListFile.h"

#include <unistd.h>

#include <string>

#include "family/kyr/TextFile.h"
#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFileException.h"

namespace {

// The first `atMost` bytes of the file, or false when it cannot be read (or is no regular file).
bool ReadAll(LPCTSTR path, std::string& bytes, size_t atMost = textfile::kNoLimit) {
  try {
    bytes = textfile::ReadBytes(path, atMost);
    return true;
  } catch (const CFileException&) {
    return false;
  } catch (const textfile::ImportRefused&) {
    return false;
  }
}

}  // namespace

BOOL IsUnicodeFile(LPCTSTR path) {
  std::string mark;
  return ReadAll(path, mark, 2) && CharacterEncoding::hasUNICODEByteOrderMark(mark.data(), mark.size()) ? TRUE : FALSE;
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
  std::string bytes;
  return ReadAll(path, bytes) ? UnicodeFileText(bytes) : CString();
}

CString UnicodeFileText(std::string_view bytes) {
  const size_t mark = CharacterEncoding::UNICODEByteOrderMarkLen;
  if (bytes.size() <= mark) {
    return CString();
  }
  // An odd last byte is a unit of its own with a zero high byte, as read into a zero-filled buffer.
  std::string units(bytes.substr(mark));
  if (units.size() % 2 != 0) {
    units.push_back('\0');
  }
  auto unitAt = [&units](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(units[2 * i]) |
                                 (static_cast<unsigned char>(units[2 * i + 1]) << 8));
  };
  std::wstring text;
  const size_t count = units.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    const unsigned unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const unsigned low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    text += (unit >= 0xD800 && unit <= 0xDFFF) ? L'\uFFFD' : static_cast<wchar_t>(unit);
  }
  // A NUL ends the text, as the zero-filled buffer's string would.
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) {
    text.resize(nul);
  }
  return CString(text);
}

CBufferEx<char> ReadFileToBuffer(LPCTSTR path) {
  CBufferEx<char> buffer;
  std::string bytes;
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
