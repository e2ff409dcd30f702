// The end of a console log file as the console polls it: the last lines, each "N;text" with N its line
// number in the file (from 1), so the console can tell new lines from ones it has.
#pragma once

#include <cstddef>
#include <string>

class CStringList;

class ConsoleLogTail {
 public:
  static constexpr size_t kMaxLines = 3500;
  // A longer line gives only its first bytes: the file is the service account's, its lines unbounded.
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  // Appends the last `maxLines` lines of `path` (UTF-8; LF or CRLF line ends; a last line without an end
  // counts) to `out`. A missing file gives no lines and TRUE; FALSE when it exists but cannot be read, or is
  // not a plain file of one name (as root, a symbolic link is not followed).
  static bool Read(const std::string& path, CStringList& out, size_t maxLines = kMaxLines);
};
