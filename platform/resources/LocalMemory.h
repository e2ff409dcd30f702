// LocalAlloc/LocalFree: the allocator whose blocks FormatMessage hands out with FORMAT_MESSAGE_ALLOCATE_BUFFER.
#pragma once

#include "platform/win/WinTypes.h"

typedef void* HLOCAL;

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Null (ERROR_NOT_ENOUGH_MEMORY) when the memory is not there. Blocks are always fixed; LMEM_ZEROINIT zero-fills.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as on Windows; null is accepted.
HLOCAL LocalFree(HLOCAL memory);
