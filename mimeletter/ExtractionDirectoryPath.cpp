// Safe file names; see ExtractionDirectoryPath.h.
#include "mimeletter/ExtractionDirectoryPath.h"

#include <cwctype>

ExtractionDirectoryPath::~ExtractionDirectoryPath() = default;

BOOL ExtractionDirectoryPath::_istoneof(wchar_t c, const wchar_t* set) {
  if (set == nullptr) return FALSE;
  for (; *set != 0; ++set) {
    if (*set == c) return TRUE;
  }
  return FALSE;
}

void ExtractionDirectoryPath::ChangeInvalidChars(CStringW& name) {
  static const wchar_t kKept[] = L".,;-=$%'+_@{}~`!#()[] \x2013";
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    const bool bad = _istoneof(c, L"*?\"<>|") || (!std::iswalnum(static_cast<wint_t>(c)) && !_istoneof(c, kKept));
    if (bad) name.SetAt(i, L'_');
  }
}

CStringW ExtractionDirectoryPath::LastComponent(const CStringW& name) {
  const int slash = name.ReverseFind(L'/');
  const int backslash = name.ReverseFind(L'\\');
  CStringW last = name.Mid((slash > backslash ? slash : backslash) + 1);
  if (last == L"." || last == L"..") last.Empty();
  return last;
}

CStringW ExtractionDirectoryPath::MakeFilenameValid(const wchar_t* folder, const wchar_t* name) {
  CStringW safe = LastComponent(CStringW(name != nullptr ? name : L""));
  ChangeInvalidChars(safe);
  safe.Trim();
  if (safe.IsEmpty() || safe == L"." || safe == L"..") return CStringW();
  CStringW path(folder != nullptr ? folder : L"");
  if (!path.IsEmpty() && path[path.GetLength() - 1] != L'/') path += L'/';
  return path + safe;
}
