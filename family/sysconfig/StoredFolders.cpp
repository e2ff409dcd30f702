// Folder settings kept as stored; see StoredFolders.h.
#include "family/sysconfig/StoredFolders.h"

#include <iterator>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

constexpr wchar_t kRootPlaceholder[] = L"${AM_ROOT}";
// std::size counts the terminating null, so one is subtracted to get the placeholder's character
// count.
constexpr size_t kRootPlaceholderLength = std::size(kRootPlaceholder) - 1;

}  // namespace

std::wstring StoredFolders::Expand(const std::wstring& stored) {
  // A text shorter than the placeholder, or one that only contains it further in, compares unequal
  // and comes back unchanged; only a leading placeholder is replaced.
  if (stored.compare(0, kRootPlaceholderLength, kRootPlaceholder) != 0) return stored;
  return amwin::FromUtf8(amwin::InstallRoot()) + stored.substr(kRootPlaceholderLength);
}

std::wstring StoredFolders::remember(const std::wstring& key, const std::wstring& stored) {
  // operator[] creates the record on first use and overwrites it on a later read of the same key,
  // so toStore compares against the latest read.
  Read& read = m_read[key];
  read.stored = stored;
  read.folder = Expand(stored);
  return read.folder;
}

std::wstring StoredFolders::toStore(const std::wstring& key, const std::wstring& folder) const {
  const auto found = m_read.find(key);
  // A key never remembered, or a folder changed since it was read, is stored as the plain folder
  // and loses its placeholder.
  return found != m_read.end() && found->second.folder == folder ? found->second.stored : folder;
}
