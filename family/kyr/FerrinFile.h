// File and folder helpers of the product family: splitting a path, moving and copying files, finding a
// free name beside an existing one, short paths and making folder trees.
//
// Paths are wide; '\' and '/' both separate. Nothing here overwrites a file unless the caller asks for it.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

// Splits `path` into its folder (with the trailing separator, as written), its name and its extension
// (from the last '.', the dot included), so that folder + name + extension is the path again. A leading
// dot does not start an extension: ".profile" is a name. A null path gives three empty texts.
void FerrinSplitFile(LPCWSTR path, std::wstring& folder, std::wstring& name, std::wstring& extension);

// Moves a file, also to another file system (a durable copy in the target's folder, then the source goes).
// Without MOVEFILE_REPLACE_EXISTING in `flags` an existing target is never replaced (FALSE, 183). On
// failure `errorText` gets the system's text for the last error.
BOOL FerrinMoveFile(LPCWSTR from, LPCWSTR to);
BOOL FerrinMoveFile(LPCWSTR from, LPCWSTR to, std::wstring& errorText, DWORD flags);

// Copies a file; the target appears whole or not at all. With `failIfExists` an existing target gives
// FALSE (80) and stays untouched.
BOOL FerrinCopyFile(LPCWSTR from, LPCWSTR to, BOOL failIfExists = FALSE);

// `path` itself when nothing of that name exists (not even a dangling link), else the first free variant
// "name(1).ext", "name(2).ext", ... in the same folder. A trailing separator (a folder candidate) is kept.
// Without `reserve` another process may take the name before the caller does; with it the free name is
// created, atomically, as an empty file (a folder for a path with a trailing separator), so that
// concurrent callers always get different names.
// Empty when no free name could be found or reserved (last error set).
std::wstring FerrinChangeFileIfExist(LPCWSTR path, bool reserve = false);

// There are no 8.3 names here: the path itself (empty for null).
std::wstring FerrinGetShortPath(LPCWSTR path);

// Whether the path fits the file system's limits as written on disk (UTF-8): PATH_MAX bytes with its NUL,
// NAME_MAX bytes per name. Without 8.3 short forms a path that is too long cannot be shortened, so it is
// left as it is and the answer is false.
bool MakeShorterIfExceedMaxLen(std::wstring& path);

// Creates the folder with every missing parent. TRUE when the folder exists afterwards; FALSE with the
// last error set and `errorText` the system's text for it.
BOOL FerrinMakeDir(LPCWSTR path);
BOOL FerrinMakeDir(LPCWSTR path, std::wstring& errorText);
