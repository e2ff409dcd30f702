// The table of system error texts.
#include "platform/resources/SystemMessages.h"

#include <algorithm>
#include <iterator>

#include "platform/win/WinError.h"

namespace amres {
namespace {

// One entry of the table: a Windows error or HRESULT code and its English text. Each text in the
// table ends in "\r\n".
struct SystemText {
  // Codes are held as DWORD, so an HRESULT is stored by its unsigned bit pattern. With the top bit
  // set, HRESULTs sort after all plain error codes.
  DWORD code;
  // Points to a string literal with static storage, so a caller may keep the pointer for as long
  // as the program runs.
  const wchar_t* text;
};

// Sorted by code.
constexpr SystemText kTexts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_NO_MORE_FILES, L"There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, L"The media is write protected.\r\n"},
    {ERROR_NOT_READY, L"The device is not ready.\r\n"},
    {ERROR_BAD_LENGTH, L"The program issued a command but the command length is incorrect.\r\n"},
    {ERROR_SEEK, L"The drive cannot locate a specific area or track on the disk.\r\n"},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_SHARING_BUFFER_EXCEEDED, L"Too many files opened for sharing.\r\n"},
    {ERROR_HANDLE_EOF, L"Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, L"The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    {ERROR_NETNAME_DELETED, L"The specified network name is no longer available.\r\n"},
    {ERROR_FILE_EXISTS, L"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended.\r\n"},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long.\r\n"},
    {ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
    {ERROR_WAIT_NO_CHILDREN, L"There are no child processes to wait for.\r\n"},
    {ERROR_NEGATIVE_SEEK, L"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_SEEK_ON_DEVICE, L"The file pointer cannot be set on the specified device or file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
    {ERROR_BUSY, L"The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, L"The file is not a valid application for this system.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, L"The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_PIPE_BUSY, L"All pipe instances are busy.\r\n"},
    {ERROR_NO_DATA, L"The pipe is being closed.\r\n"},
    {ERROR_PIPE_NOT_CONNECTED, L"No process is on the other end of the pipe.\r\n"},
    {ERROR_MORE_DATA, L"More data is available.\r\n"},
    {WAIT_TIMEOUT, L"The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, L"No more data is available.\r\n"},
    {ERROR_DIRECTORY, L"The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_TOO_MANY_POSTS, L"Too many posts were made to a semaphore.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for the message number in the message file.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, L"Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_OPERATION_ABORTED,
     L"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_IO_PENDING, L"Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, L"Invalid access to memory location.\r\n"},
    {ERROR_BADDB, L"The configuration registry database is corrupt.\r\n"},
    {ERROR_BADKEY, L"The configuration registry key is invalid.\r\n"},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, L"The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written.\r\n"},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, L"No mapping for the Unicode character exists in the target code page.\r\n"},
    {ERROR_POSSIBLE_DEADLOCK, L"A potential deadlock condition has been detected.\r\n"},
    {ERROR_TOO_MANY_LINKS, L"An attempt was made to create more links on a file than the file system supports.\r\n"},
    {ERROR_NOT_FOUND, L"Element not found.\r\n"},
    {ERROR_CANCELLED, L"The operation was canceled by the user.\r\n"},
    {ERROR_CONNECTION_REFUSED, L"The remote computer refused the network connection.\r\n"},
    {ERROR_ADDRESS_ALREADY_ASSOCIATED, L"An address has already been associated with the transport endpoint.\r\n"},
    {ERROR_NETWORK_UNREACHABLE, L"The network location cannot be reached.\r\n"},
    {ERROR_HOST_UNREACHABLE, L"The remote host cannot be reached.\r\n"},
    {ERROR_CONNECTION_ABORTED, L"The network connection was aborted by the local system.\r\n"},
    {ERROR_DISK_QUOTA_EXCEEDED, L"The requested file operation failed because the storage quota was exceeded.\r\n"},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, L"The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, L"The name of the file cannot be resolved by the system.\r\n"},
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer\r\n"},
    {static_cast<DWORD>(E_ABORT), L"Operation aborted\r\n"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure\r\n"},
};

// Requires strictly rising codes, so a duplicate code fails just as an out-of-order one does. The
// lower_bound search below depends on this order to find entries.
constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kTexts); ++i) {
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  }
  return true;
}
// Evaluated at compile time, so an entry added in the wrong place stops the build instead of being
// silently missed by the search.
static_assert(IsSorted(), "system texts must stay sorted by code");

}  // namespace

// Returns null for any code the table does not hold, and the caller decides what to report then.
const wchar_t* SystemMessageText(DWORD code) {
  // An HRESULT that wraps a Win32 error (severity bit set, facility 7) is reduced to its low 16
  // bits, so 0x80070002 is looked up as 2. Other HRESULTs, such as E_FAIL, are searched as they
  // are.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;  // HRESULT_FROM_WIN32
  // A binary search: lower_bound yields the first entry whose code is not below `code`.
  const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                   [](const SystemText& entry, DWORD c) { return entry.code < c; });
  // lower_bound only gives the insertion point, so the code must also match exactly. A code that
  // falls between two entries lands on the larger one and is refused.
  return (it != std::end(kTexts) && it->code == code) ? it->text : nullptr;
}

}  // namespace amres
