// The file steps of the footer rule that must not lose mail: a new file written whole and synced, moved to
// its final name without replacing anything, and the reserved name of an embedded message's file.
#pragma once

#include <string>

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"

class CException;

namespace footerfiles {

// Creates `path` (which must not exist), writes all bytes and syncs them; on failure nothing is left at
// path and `error` says why.
bool WriteNewFile(const CString& path, const CBufferEx<char>& bytes, std::string& error);
// Replaces the content of an existing (reserved, empty) file; on failure the file is removed.
bool WriteReservedFile(const CString& path, const CBufferEx<char>& bytes, std::string& error);
// Moves from to `to` (never replacing a file there) and syncs the folder; on failure `from` is removed.
bool MoveWithoutReplacing(const CString& from, const CString& to, std::string& error);
// The exception's message for traces.
std::string ExceptionText(const CException& e);

}  // namespace footerfiles
