// BSTR: length-prefixed wide text. The pointer addresses the first character; the 32-bit byte length
// (characters x sizeof(OLECHAR)) sits just before it and a terminator just after the characters, so a
// BSTR may contain embedded nulls. A null BSTR is an empty string for every function here.
#pragma once

#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

// A copy of a terminated string; null for a null argument or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
// `ui` characters copied from `strIn` (which may hold nulls), or left zero-filled when `strIn` is null;
// null when memory runs out or the length does not fit the prefix.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Replaces *pbstr with a copy of psz (freeing the old one); FALSE (and *pbstr unchanged) on failure.
BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR bstrString);
// Characters, not counting the terminator; 0 for null.
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
