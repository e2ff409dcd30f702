// The registry functions in their Windows form, over one text file in the regedit export format:
// amwin::RootFolder("registry") + "/registry.reg". Every call sees the other processes' latest writes;
// every change is a read-modify-write under an exclusive file lock, written back atomically.
//
// Wide text is wchar_t (4 bytes) in memory here, and the value functions keep that form: REG_SZ,
// REG_EXPAND_SZ and REG_MULTI_SZ data is handed in and out as wchar_t text with its terminator(s),
// and every size (cbData, maximum value length) counts bytes of wchar_t, so L"ab" is 12 bytes.
// Storing a string without a terminator stores it with one (and a multi-string with its final
// empty string). Name lengths (cchName, cchClass) count characters as on Windows.
//
// Key and value names are compared without regard to case and keep the case they were created with;
// enumeration runs in that case-insensitive order. A handle names a path: when another caller deletes
// the key, operations on the handle fail with ERROR_KEY_DELETED. Every function returns a Windows
// error number (ERROR_SUCCESS on success) and leaves the thread's last error alone. A registry file
// that does not parse makes every call fail with ERROR_BADDB (the reason goes to stderr) and is never
// written over.
#pragma once

#include <string>

#include "platform/win/WinError.h"
#include "platform/win/WinTypes.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define AM_PREDEFINED_HKEY(n) (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(n)))))
#define HKEY_CLASSES_ROOT AM_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER AM_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE AM_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS AM_PREDEFINED_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG AM_PREDEFINED_HKEY(0x80000005u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_EXECUTE 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

// RegGetValueW flags: which types are accepted, and how the result is shaped.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630u
#endif

// `securityAttributes` (a SECURITY_ATTRIBUTES*) is accepted and ignored, as are `lpClass` and the
// volatile option: every key is kept in the file. `lastWriteTime` (a FILETIME*) is zero-filled:
// the file keeps no write times.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* securityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegGetValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, void* pvData,
                  LPDWORD pcbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Fails with ERROR_ACCESS_DENIED when the key has subkeys, as on Windows.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// With a null or empty subkey: removes the key's values and subkeys and keeps the key.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, void* lastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      void* lastWriteTime);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegGetValue RegGetValueW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW

namespace amwin {

// Applies a .reg text (UTF-8, or UTF-16LE with its byte-order mark) to the registry as regedit
// imports it: keys and values are added or replaced, "[-KEY]" deletes a key with its subtree and
// "name"=- a value. A text that does not parse changes nothing (ERROR_BADDB; the reason in `error`).
LONG RegImportFile(const std::string& path, std::string* error = nullptr);
LONG RegImportText(const std::string& text, std::string* error = nullptr);

// The whole registry as .reg text (UTF-8); empty with `result` set when it cannot be read.
std::string RegExportText(LONG* result = nullptr);

}  // namespace amwin
