// The text format of a bundle's tables (strings.txt, messages.txt): one entry a line, "<id> <text>", UTF-8,
// '#' comment lines and blank lines ignored, escapes \n \r \t \\ \xHH \uHHHH in the text. resources/README.md
// describes it for whoever adds texts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace amres {

enum class TableKind {
  kStrings,   // ids 0..65535, as string tables allow
  kMessages,  // any 32-bit id; the top two bits are the severity
};

struct TableError {
  int line = 0;  // 1-based
  std::string reason;
};

// Parses the whole text of one table file into `out`. On the first bad line, returns false with `error` set and
// `out` left holding the entries before it.
bool ParseTable(std::string_view text, TableKind kind, std::map<DWORD, std::wstring>& out, TableError& error);

}  // namespace amres
