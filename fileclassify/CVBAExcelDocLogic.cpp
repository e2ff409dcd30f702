// The macro-project walk. The walk is bounded in depth and element count: a compound file may nest storages
// deeply, and its directory is untrusted.
#include "fileclassify/CVBAExcelDocLogic.h"

#include <cstring>

#include "family/unpackcore/FileIds.h"
#include "fileclassify/NoCaseLess.h"
#include "platform/com/ComPtr.h"

namespace {

// Walk stops at any storage deeper than this, so depths 0 to 32 are enumerated, with the root at
// depth 0.
constexpr int kDeepest = 32;
// One budget for the whole walk: m_elements is shared by every level of recursion, not counted per
// storage.
constexpr int kMostElements = 5000;
// At most this many bytes of the PROJECT stream are searched; `text` holds one more byte for the
// terminator.
constexpr ULONG kLongestProject = 2047;

bool ProjectNamesModule(IStorage* storage, const wchar_t* name) {
  amcom::ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()))) return false;
  char text[kLongestProject + 1] = {};
  ULONG read = 0;
  if (FAILED(stream->Read(text, kLongestProject, &read))) return false;
  // Read never returns more than kLongestProject bytes, so `read` indexes inside `text`.
  text[read] = '\0';
  // The stream is text, but may hold nulls; search the bytes read.
  const char* pattern = "Module=";
  const size_t length = std::strlen(pattern);
  // With fewer than seven bytes read, the loop never runs and the answer is false.
  for (ULONG i = 0; i + length <= read; ++i) {
    if (std::memcmp(text + i, pattern, length) == 0) return true;
  }
  return false;
}

}  // namespace

void CVBAExcelDocLogic::Walk(IStorage* storage, int depth) {
  amcom::ComPtr<IEnumSTATSTG> elements;
  // A storage that cannot be enumerated, or is too deep, is skipped silently, and the walk goes on
  // with its siblings.
  if (depth > kDeepest || FAILED(storage->EnumElements(0, nullptr, 0, elements.Out()))) return;
  STATSTG stat{};
  // The budget is checked before each Next, so once 5000 elements are counted every enclosing
  // level also stops.
  while (m_elements < kMostElements && elements->Next(1, &stat, nullptr) == S_OK) {
    ++m_elements;
    const std::wstring name = stat.pwcsName != nullptr ? stat.pwcsName : L"";
    // The name is copied first because the enumerator's string is freed here on every pass.
    CoTaskMemFree(stat.pwcsName);
    if (stat.type == STGTY_STORAGE) {
      // The mark is set before the child is walked, so a PROJECT stream inside that storage is
      // seen with the mark already set. A PROJECT stream met earlier in the walk is not looked at.
      if (EqualNoCase(name, L"_VBA_PROJECT_CUR")) m_projectStorage = true;
      amcom::ComPtr<IStorage> child;
      if (SUCCEEDED(
              storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Out()))) {
        Walk(child.Get(), depth + 1);
      }
    } else if (stat.type == STGTY_STREAM && m_projectStorage && !m_moduleNamed && EqualNoCase(name, L"PROJECT")) {
      // Once a PROJECT stream names a module, later PROJECT streams are not read.
      m_moduleNamed = ProjectNamesModule(storage, name.c_str());
    }
  }
}

BOOL CVBAExcelDocLogic::RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* /*head*/,
                                 int32_t /*headLength*/, int32_t fileId) {
  // For the Open XML macro-workbook ID only the name decides: ".xlsm" anywhere in the lowercased
  // name, so "Book.XLSM" matches. The storage is not used.
  if (fileId == unpackcore::FileId::kExcelMacroOpenXml) {
    return fileName != nullptr && ToLowerText(fileName).find(L".xlsm") != std::wstring::npos;
  }
  if (storage == nullptr) return FALSE;
  // The marks and the count are reset on each call, because the object carries them between calls.
  m_projectStorage = m_moduleNamed = false;
  m_elements = 0;
  Walk(storage, 0);
  return m_projectStorage && m_moduleNamed ? TRUE : FALSE;
}
