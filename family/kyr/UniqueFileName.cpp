// GUID-based file names. A version 4 GUID has 122 random bits, so names of concurrent callers in any
// number of processes do not collide; the folder check guards against a name planted by hand.
#include "family/kyr/UniqueFileName.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

constexpr int kMaxAttempts = 16;

std::wstring Text(LPCWSTR text) { return text == nullptr ? std::wstring() : std::wstring(text); }

bool IsFreeIn(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return true;
  const wchar_t last = folder.back();
  const std::wstring path = last == L'/' || last == L'\\' ? folder + name : folder + L"/" + name;
  struct stat st{};
  return lstat(amwin::NativePath(path).c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

bool GenerateUniqueFileName(std::wstring& name, GUID& guid, LPCWSTR prefix, LPCWSTR folder, LPCWSTR extension) {
  std::wstring ext = Text(extension);
  if (!ext.empty() && ext[0] != L'.') ext.insert(ext.begin(), L'.');
  const std::wstring dir = Text(folder);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const HRESULT hr = CoCreateGuid(&guid);
    if (hr != S_OK) {
      name.clear();
      SetLastError(ERROR_GEN_FAILURE);
      return false;
    }
    name = Text(prefix) + amwin::FormatGuid(guid, false) + ext;
    if (IsFreeIn(dir, name)) return true;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

bool GenerateUniqueFileName(std::wstring& name, LPCWSTR folder, LPCWSTR prefix, LPCWSTR extension) {
  GUID guid{};
  return GenerateUniqueFileName(name, guid, prefix, folder, extension);
}
