// Starting a command and waiting for it, and ending running programs by their file name.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

namespace hotfix {

// Starts the command line (no shell; the first token is searched on the path) and waits up to timeoutMs
// (INFINITE for no limit). TRUE when it started; exitCode then holds its code. A non-empty extraVariable
// ("NAME=value") is added to the environment the command gets.
BOOL RunAndWait(const std::wstring& commandLine, DWORD timeoutMs, DWORD& exitCode,
                const std::wstring& extraVariable = std::wstring());
// Ends every other process whose program file name equals imageName ignoring case: SIGTERM, SIGKILL after
// 10 s, then waits up to timeoutMs for it to be gone. Returns how many it found.
int CloseProcess(const std::wstring& imageName, DWORD timeoutMs);

}  // namespace hotfix
