// Files and folders with Windows semantics and Windows error numbers: create, remove, copy, move,
// attributes, temporary names, free space, full paths, the program's path and the current folder.
//
// Paths come in wide and go to the C library as UTF-8 (amwin::ToUtf8, lossless). '\' and '/' are both
// separators. There are no drives: "C:" is an ordinary name, and a relative path is relative to the
// current folder.
//
// Attributes: READONLY is the owner's write permission; DIRECTORY is the file type; HIDDEN is a name starting
// with '.' or a stored flag. ARCHIVE, SYSTEM, TEMPORARY, OFFLINE and NOT_CONTENT_INDEXED are kept in the
// extended attribute "user.amgate.attrib". A file without that attribute is ARCHIVE, as every new file is on
// Windows; clearing ARCHIVE records the file's modification time, and a later write sets ARCHIVE again. Where
// the file system or the file type (FIFO, device) takes no user extended attributes, a cleared ARCHIVE is
// kept as the sticky bit of the file's mode (meaningless for non-folders on Linux) and the other stored flags
// are dropped, as FAT drops what it cannot hold.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTime.h"
#include "platform/win/WinTypes.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Security descriptors have no meaning here; the parameter is accepted and ignored.
struct _SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef ULARGE_INTEGER* PULARGE_INTEGER;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;  // birth time where the file system keeps one, else the last status change
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;

// 183 when it exists, 3 when the parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// 145 when not empty, 267 when it is a file.
BOOL RemoveDirectoryW(LPCWSTR path);
// 2 or 3 when missing, 5 for a folder or a READONLY file.
BOOL DeleteFileW(LPCWSTR path);

// Copies content, permissions, stored attributes (ARCHIVE set on the copy) and the last write time through
// a temporary name in the target folder, so a half copy never shows under the target's name. With
// `failIfExists` an existing target gives 80 and stays untouched; a READONLY target gives 5.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// MoveFileW is MoveFileExW with MOVEFILE_COPY_ALLOWED, as on Windows. Without MOVEFILE_REPLACE_EXISTING an
// existing target gives 183 and is never overwritten, even by a move racing with this one. Folders move only
// within one file system (17 otherwise). MOVEFILE_WRITE_THROUGH syncs the data and the folders before
// returning. MOVEFILE_DELAY_UNTIL_REBOOT fails with ERROR_NOT_SUPPORTED: nothing here runs at boot to carry
// the move out, and reporting success for a move that never happens would lose it.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info);

// The installation's tmp folder (created when missing), with a trailing '/'. Returns the length without
// the terminator, or the size needed including it when the buffer is too small.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// `folder` (at most MAX_PATH - 14 characters, else ERROR_BUFFER_OVERFLOW) + prefix (up to 3 characters) + the
// number in upper-case hex + ".tmp" into a MAX_PATH buffer.
// With unique 0 a free number is found and the file created empty (267 when the folder is missing);
// otherwise the name is only formed from the low 16 bits. Returns the number used, 0 on failure.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);

// Lexical: joins a relative path to the current folder and resolves "." and ".." without looking at the
// disk; '/' separators in the result. `filePart`, when given, points at the last name in `buffer` (null
// when the path ends with a separator). Length rules as GetTempPathW.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// Only the program itself (module NULL) is known; other modules give ERROR_MOD_NOT_FOUND. A short buffer gets
// the truncated, terminated path, the return value `size` and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Length rules as GetTempPathW.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);

namespace amwin {

// A Windows path as the C library takes it: UTF-8, '\' turned into '/'.
std::string NativePath(std::wstring_view path);

// NativePath for one system call, held on the stack when the path is short and ASCII (as most are).
class NativePathText {
 public:
  explicit NativePathText(std::wstring_view path);
  NativePathText(const NativePathText&) = delete;
  NativePathText& operator=(const NativePathText&) = delete;
  const char* c_str() const { return m_long.empty() ? m_short : m_long.c_str(); }

 private:
  char m_short[256];
  std::string m_long;  // only for a path that does not fit m_short as it is
};

// The Windows error for a failed call on `nativePath`: ENOENT is 2 when the parent folder exists and 3 when
// it does not; ENOTDIR (a file used as a folder on the way) is 3; the rest as WinErrorFromErrno.
DWORD PathErrorFromErrno(int err, const std::string& nativePath);

// Attributes, times and size of a file or folder, following symbolic links. False sets the last error.
bool QueryAttributeData(const std::string& nativePath, WIN32_FILE_ATTRIBUTE_DATA& out);

// True when `path` names a folder (a link to one included): one status call, no stored attributes read.
bool IsFolder(std::wstring_view path);

// Clears ARCHIVE of the file open as `fd` (named `path`) and keeps its other attributes, as GetFileAttributesW
// and then SetFileAttributesW without ARCHIVE do, through the descriptor (three system calls instead of five).
// False sets the last error. `noneStored`: the caller made the file new and gave it no attributes, so there is
// no stored attribute to read (one system call less).
bool ClearArchiveAttribute(int fd, std::wstring_view path, bool noneStored = false);

}  // namespace amwin
