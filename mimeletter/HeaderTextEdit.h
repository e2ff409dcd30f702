// The header-string find-and-replace that the envelope and message headers apply to single field values.
#pragma once

#include "family/bytebuf/BufferEx.h"

namespace mimeletter {

// Rewrites one 8-bit field value: FindReplace on its decoded pieces, then the value in transfer form (encoded
// words re-encoded where a piece changed).
void FindReplaceHeaderText(CBufferEx<char>& value, const wchar_t* find, const wchar_t* replace, const wchar_t* third,
                           bool flag);

}  // namespace mimeletter
