// File version resources: the ELF note ".note.amgate.version" that the build stamps on every program and
// shared object (cmake/AmModule.cmake) read through the Windows version-info calls. A file without that
// note - any other ELF file, a text file, a stripped-of-notes copy - has no version resource.
//
// The block GetFileVersionInfoW fills is this layer's own: a small header and the 52-byte fixed block. Only
// the root block "\" can be queried; string tables and translations are not stamped.
#pragma once

#include "platform/win/WinTypes.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VFT_UNKNOWN 0u
#define VFT_APP 1u
#define VFT_DLL 2u

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the block GetFileVersionInfoW needs, 0 on failure: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// for a missing file, ERROR_RESOURCE_TYPE_NOT_FOUND when it is not an ELF file or carries no valid note.
// `handle`, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);

// Fills `data` with at most `size` bytes of the block. A short buffer gets a truncated block whose root
// cannot be queried (its header records only what was copied).
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);

// `subBlock` "\" gives a pointer into `block` at its VS_FIXEDFILEINFO and its size. Any other sub-block,
// a null or truncated block, fails with ERROR_RESOURCE_TYPE_NOT_FOUND.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
