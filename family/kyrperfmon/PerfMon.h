// The receive service's performance counters: 32-bit counters by index, published in a counter block file
// in the run folder (see CPerfCounterBlock) that the pmread program reads while the service runs.
//
// The block is one per process and lives until the process ends, so that a counter pointer handed out
// stays valid on every thread. Until PM_OpenPerformanceData succeeds, and when it fails, the counters live
// in process memory only: callers work the same, nothing is published.
#pragma once

#include "platform/win/WinTypes.h"

// Publishes the counters as run/<name>.perf, the name defaulting to the program's own; every counter
// starts at its value so far. A second call keeps the block already open and answers TRUE.
BOOL PM_OpenPerformanceData(LPCTSTR lpszName = nullptr);

// FALSE (ERROR_INVALID_PARAMETER) for an index beyond the block.
BOOL PM_SetPerformanceCounter(DWORD dwIndex, LONG lValue);

// The counter itself, to be changed with interlocked operations; null for an index beyond the block.
// A pointer taken before PM_OpenPerformanceData points at the unpublished process copy.
LONG* PM_GetPerformanceCounterMemory(DWORD dwIndex);

// The counter's current value (0 for an index beyond the block).
LONG PM_GetPerformanceCounter(DWORD dwIndex);
