// Program folder and package path spelling.
#include "Tools/hotfix_setup/PackagePath.h"

#include <unistd.h>

#include <algorithm>

#include "platform/win/Utf8.h"

namespace hotfix {

// readlink does not end the text with a NUL, and a result that fills the whole buffer may be cut
// short, so both it and a failure give an empty folder. Everything after the last '/' is dropped:
// "/opt/app/hotfix_setup" gives "/opt/app/".
std::wstring ProgramFolder() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::wstring();
  buf.resize(static_cast<size_t>(n));
  return amwin::FromUtf8(buf.substr(0, buf.rfind('/') + 1));
}

std::wstring DiskPath(const std::wstring& packagePath) {
  std::wstring path = packagePath;
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

std::string NativePath(const std::wstring& packagePath) { return amwin::ToUtf8(DiskPath(packagePath)); }

std::wstring JoinPath(const std::wstring& root, const std::wstring& relative) { return root + L"/" + relative; }

std::wstring DiskJoin(const std::wstring& root, const std::wstring& entry) { return DiskPath(JoinPath(root, entry)); }

// Steps are split at '/' after every '\' has become '/'. Empty and "." steps name nothing, and any
// ".." rejects the entry even after names, so "a/../b" is false. "", "." and "./" are false
// because no step names anything. "a\\b" is true.
bool StaysBelow(const std::wstring& entry) {
  bool named = false;
  size_t start = 0;
  const std::wstring path = DiskPath(entry);
  // The test is <= so that the last step after the final separator is checked too; start then
  // passes the size and the loop ends.
  while (start <= path.size()) {
    const size_t end = std::min(path.find(L'/', start), path.size());
    const std::wstring step = path.substr(start, end - start);
    if (step == L"..") return false;
    if (!step.empty() && step != L".") named = true;
    start = end + 1;
  }
  return named;
}

}  // namespace hotfix
