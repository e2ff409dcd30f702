// Whether a configured folder can take files.
#pragma once

#include "platform/win/WinTypes.h"

// True when `path` is an existing folder in which this process can create a file. Otherwise false with
// the last error: ERROR_INVALID_NAME for an empty path, ERROR_PATH_NOT_FOUND or ERROR_FILE_NOT_FOUND
// when missing, ERROR_DIRECTORY for a file, ERROR_ACCESS_DENIED or ERROR_WRITE_PROTECT when it cannot be
// written.
bool ValidatePath(LPCWSTR path);
