// Listing a folder by a Windows wildcard pattern: FindFirstFileW, FindNextFileW, FindClose.
//
// The pattern is the last name of the path ("queue/*.eml", "C:\\in\\msg??.tmp"; '\' and '/' both separate).
// Wildcards follow Windows: '*' any run, '?' one character (none at a dot or the end of the name, so "a??"
// also finds "a"), "*.*" every name with or without a dot, "*." the names without one, "name.*" also "name";
// letters compare without regard to case. There are no 8.3 short names to match.
// Results come in byte order of their UTF-8 names, "." and ".." included for a pattern that matches them.
// The names are read once, at FindFirstFileW; each entry's attributes when it is handed out (an entry that has
// gone meanwhile is skipped).
#pragma once

#include <string_view>

#include "platform/win/WinFile.h"
#include "platform/win/WinTime.h"
#include "platform/win/WinTypes.h"

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];  // the name only, without the folder
  WCHAR cAlternateFileName[14];  // always empty
};
typedef WIN32_FIND_DATAW* PWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_FILE_NOT_FOUND when
// nothing in it matches. The handle must go back through FindClose.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry; ERROR_INVALID_HANDLE for a handle that is not an open
// search.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE search);

namespace amwin {

// Whether `name` matches the Windows wildcard `pattern` (the rules above).
bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

}  // namespace amwin
