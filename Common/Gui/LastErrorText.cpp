// The last error's system text.
#include "Common/Gui/LastErrorText.h"

#include "platform/resources/LocalMemory.h"
#include "platform/resources/MessageApi.h"
#include "platform/win/WinError.h"

CString GetLastErrorText() {
  // Read before any other system call can replace the thread's last error.
  const DWORD code = GetLastError();
  if (code == 0) return CString();
  LPWSTR block = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // block, hence the cast of &block; length counts characters without the terminator.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<LPWSTR>(&block), 0, nullptr);
  CString text;
  if (length != 0 && block != nullptr) text = CString(block, static_cast<int>(length));
  // Freed with LocalFree even when length is 0.
  if (block != nullptr) LocalFree(block);
  return text;
}
