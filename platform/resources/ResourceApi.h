// The Windows resource calls over resource bundles: LoadLibrary/FreeLibrary/GetModuleHandle of "<Name>_res.dll"
// open the bundle folder <Name>_res (see ResourceBundle.h), LoadStringW reads its string table, FindResourceW and
// friends its raw resources. Module handles name bundles only; a null module is the program itself, which holds no
// resources. Errors are reported through GetLastError as Windows does.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

typedef void* HRSRC;
typedef void* HGLOBAL;

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif
#define RT_RCDATA MAKEINTRESOURCEW(10)

// The bundle for a library name in the installation's resources folder (or the folder the name carries).
// Flags are accepted and ignored: every bundle is data only. Null with the last error set on failure.
HMODULE LoadLibraryW(LPCWSTR libraryName);
HMODULE LoadLibraryExW(LPCWSTR libraryName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// The already open bundle of that name, without counting a use; null gives the program itself. A deliverable's own
// module ("MimeLetter.dll") is always there: its bundle is opened on first ask and stays open.
HMODULE GetModuleHandleW(LPCWSTR libraryName);

// As on Windows: copies string `id` into `buffer`, cut to bufferMax - 1 characters and terminated, and returns the
// characters copied. With bufferMax 0, `buffer` receives a read-only pointer to the whole string (valid while the
// bundle is open) and the string's length is returned. 0 when the string is missing or empty (the buffer is then
// left empty; ERROR_RESOURCE_NAME_NOT_FOUND), for an unknown module (ERROR_INVALID_HANDLE) or a null buffer
// (ERROR_INVALID_PARAMETER).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
inline int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  return LoadStringW(instance, id, buffer, bufferMax);
}

// Raw resources by name and type, each a text or MAKEINTRESOURCEW(number). The data is read-only and lives as long
// as the bundle is open; there is nothing to free.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace amres {

// LoadLibraryExW with the folder that holds the bundles given by the caller ("" = the installation's folder).
HMODULE LoadBundle(std::wstring_view libraryName, const std::string& resourceFolder = "");

// A string or message-table entry as text; false with the last error as LoadStringW or FormatMessageW set it.
bool LoadStringText(HMODULE module, UINT id, std::wstring& out);
bool LoadMessageText(HMODULE module, DWORD id, std::wstring& out);

}  // namespace amres
