// Processes: starting programs from a Windows command line, waiting for them (WaitForSingleObject on the
// process handle), exit codes, termination, priority classes.
//
// CreateProcessW splits the command line as a Windows program would (CommandLine.h) and runs the program
// directly, without a shell. Without an application name the first token is searched in the folder of the
// running program, the current folder, then PATH; "name.exe" that is not found is looked for as "name".
// Children inherit only descriptors 0-2, get default signal handling and an empty signal mask. A program that
// cannot be started fails the call (ERROR_FILE_NOT_FOUND when it does not exist). Every child is reaped when
// it ends, whether or not anybody waits for it or still holds its handle.
//
// Exit codes: what the child passed to exit; TerminateProcess's code when it ended by TerminateProcess; 128 plus
// the signal number when a signal ended it otherwise (as shells report it). STILL_ACTIVE (259) while it runs.
// For a process that is not our child (OpenProcess) the code is known only when we terminated it;
// GetExitCodeProcess fails with ERROR_NOT_SUPPORTED otherwise.
#pragma once

#include "platform/win/Handle.h"
#include "platform/win/WinTime.h"

#define STILL_ACTIVE 259u

#define PROCESS_TERMINATE 0x00000001u
#define PROCESS_QUERY_INFORMATION 0x00000400u
#define PROCESS_SET_INFORMATION 0x00000200u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x00001000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

#define DEBUG_PROCESS 0x00000001u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_NO_WINDOW 0x08000000u

#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// CreateProcessW does not read it: window placement, desktop, title and standard handles do not apply here.
typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

// hThread is a second handle to the process (its main thread ends with it); dwThreadId equals dwProcessId.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The command line must be given unless the application name is; handle inheritance, security attributes and
// the start-up information do not apply. CREATE_SUSPENDED fails with ERROR_NOT_SUPPORTED;
// CREATE_NEW_PROCESS_GROUP makes the child lead a process group of its own (so TerminateProcessGroup can end
// it with whatever it starts); other creation flags are accepted and ignored but for CREATE_UNICODE_ENVIRONMENT.
// A working folder that is not a folder fails with ERROR_DIRECTORY.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The start and end (system time) and the CPU time in kernel and user mode of a child started by
// CreateProcessW, once it has ended: a child still running, or another process, fails with ERROR_NOT_SUPPORTED.
BOOL GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                     LPFILETIME userTime);

// Ends the process with SIGKILL; its exit code becomes `exitCode`. ERROR_ACCESS_DENIED when it has ended.
// On GetCurrentProcess() the calling process ends at once.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Ours, not Windows' (where a job object does this): ends with SIGKILL a child started with
// CREATE_NEW_PROCESS_GROUP together with every process of its group, so nothing it started goes on writing.
// The child's exit code becomes `exitCode`. ERROR_ACCESS_DENIED when the child has ended, ERROR_INVALID_PARAMETER
// for a process that is not such a child of ours.
BOOL TerminateProcessGroup(HANDLE process, UINT exitCode);

// The pseudo handle (HANDLE)-1 for this process, as on Windows. It needs no closing and CloseHandle refuses it;
// the process functions and DuplicateHandle accept it, waits refuse it (a process cannot outlive itself).
HANDLE GetCurrentProcess();

// Any process by id. ERROR_INVALID_PARAMETER when there is none.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);

DWORD GetProcessId(HANDLE process);

// Sets the nice value of every thread of the process: IDLE 19, BELOW_NORMAL 10, NORMAL 0, ABOVE_NORMAL -5,
// HIGH -10, REALTIME -20 (raising needs privilege: ERROR_ACCESS_DENIED otherwise).
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// The class whose nice value is nearest to the main thread's; 0 on failure.
DWORD GetPriorityClass(HANDLE process);

// cb and lpTitle (the path of the running program) are filled in; everything else is zero.
void GetStartupInfoW(LPSTARTUPINFOW startupInfo);
