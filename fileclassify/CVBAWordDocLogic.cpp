// Looks for the macro storage among the root's first 5,000 elements.
#include "fileclassify/CVBAWordDocLogic.h"

#include "family/unpackcore/FileIds.h"
#include "fileclassify/NoCaseLess.h"
#include "platform/com/ComPtr.h"

namespace {

// Only the root's direct children are enumerated, up to this many. Nested storages are never
// opened.
constexpr int kMostElements = 5000;

}  // namespace

BOOL CVBAWordDocLogic::RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* /*head*/,
                                int32_t /*headLength*/, int32_t fileId) {
  // For the Open XML macro-document ID only the name decides: ".docm" anywhere in the lowercased
  // name, for example "Report.DOCM".
  if (fileId == unpackcore::FileId::kWordMacroOpenXml) {
    return fileName != nullptr && ToLowerText(fileName).find(L".docm") != std::wstring::npos;
  }
  if (storage == nullptr) return FALSE;
  amcom::ComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Out()))) return FALSE;
  bool found = false;
  STATSTG stat{};
  // The loop ends at the first match, but that element's name is still freed in the same pass.
  for (int i = 0; i < kMostElements && !found && elements->Next(1, &stat, nullptr) == S_OK; ++i) {
    // An element named "Macros" that is a stream, or that has no name, does not count.
    found = stat.type == STGTY_STORAGE && stat.pwcsName != nullptr && EqualNoCase(stat.pwcsName, L"Macros");
    CoTaskMemFree(stat.pwcsName);
  }
  return found ? TRUE : FALSE;
}
