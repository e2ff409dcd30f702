// errno -> Windows error numbers and the per-thread last error.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/win/WinError.h"

namespace {

// Each errno maps to exactly one Windows code, but several errno values share a code: EACCES,
// EPERM and EISDIR all give ERROR_ACCESS_DENIED, and EMFILE and ENFILE both give
// ERROR_TOO_MANY_OPEN_FILES. The table cannot be read backwards. Errno 0 gives ERROR_SUCCESS, so a
// call that did not fail reports success.
TEST(WinError, ErrnoTable) {
  struct Case {
    int err;
    DWORD expected;
  };
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {EBUSY, ERROR_BUSY},
      {ETXTBSY, ERROR_SHARING_VIOLATION},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {ENOTDIR, ERROR_DIRECTORY},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EROFS, ERROR_WRITE_PROTECT},
      {EIO, ERROR_GEN_FAILURE},
      {EAGAIN, ERROR_LOCK_VIOLATION},
      {ETIMEDOUT, ERROR_TIMEOUT},
      {EPIPE, ERROR_BROKEN_PIPE},
      {EBADF, ERROR_INVALID_HANDLE},
      {EFBIG, ERROR_FILE_TOO_LARGE},
      {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
      {ENOSYS, ERROR_NOT_SUPPORTED},
      {ENOTSUP, ERROR_NOT_SUPPORTED},
      {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
      {ECANCELED, ERROR_OPERATION_ABORTED},
      {ERANGE, ERROR_INSUFFICIENT_BUFFER},
      {EHWPOISON, ERROR_GEN_FAILURE},  // nothing better fits
  };
  // The errno value is streamed with each failure, so a wrong row is named by its number.
  for (const Case& c : cases) EXPECT_EQ(amwin::WinErrorFromErrno(c.err), c.expected) << "errno " << c.err;
}

TEST(WinError, SetLastErrorFromErrnoSetsAndReturns) {
  // SetLastErrorFromErrno reads the errno in force at the call, so errno is set first; the result
  // must be both returned and stored as the last error.
  errno = ENOTEMPTY;
  EXPECT_EQ(amwin::SetLastErrorFromErrno(), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST(WinError, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // 12345 is a sentinel, so the check below proves the thread really stored what it read: a new
  // thread starts with ERROR_SUCCESS, not with this thread's ERROR_ACCESS_DENIED.
  DWORD seenByOther = 12345;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  });
  // Join before either check, so the other thread's read and its ERROR_DISK_FULL are both done;
  // that value must not reach this thread.
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
