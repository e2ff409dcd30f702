// The diagnostic trace log of a program: one file per program, amwin::RootFolder("log") +
// "/<program>.trace.log" (run by root: in root's own folder of named objects, amwin::NamedObjectFolder(),
// where nobody else can fill, hold or replace it; a process that switches from root to the service account
// follows to the log folder at its next entry, or at once through ReleaseFile), one line per entry ("2024-05-01 12:00:00.123 <pid>:<tid> ERROR text"),
// appended with O_APPEND so that the entries of threads and processes never mix within a line.
// Line breaks inside an entry are written as "\n" and "\r"; trailing ones are dropped.
// At MaxFileSize the file is renamed to "<program>.trace.log.1" (replacing the older one) and begun anew.
//
// Levels: errors (TraceError, assertions) are always written; TraceLocation at level 1 and up,
// TraceDump at level 3 and up; callers that trace whole session transcripts ask IsLevelEnabled(5)
// first. The level comes from the registry, HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email
// Filter\Trace: "TraceLevel" (DWORD, default 0) and "MaxFileSize" (DWORD bytes, default 10 MiB);
// the environment variable AM_TRACE_LEVEL, when set, overrides the level.
//
// Formats follow Windows printf rules (amwin::Format): in a wide format "%s" takes a wide string and
// "%S" a narrow one; narrow formats take their text as UTF-8.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class Tracer {
 public:
  static constexpr int kLevelError = 0;
  static constexpr int kLevelLocation = 1;
  static constexpr int kLevelDump = 3;
  static constexpr int kLevelSession = 5;
  static constexpr uint64_t kDefaultMaxFileSize = 10u * 1024 * 1024;

  // The process's trace log; its settings are read on first use. Process-wide by nature: one log
  // file per program.
  static Tracer& GetInstance();

  bool IsLevelEnabled(int level) const;
  int GetLevel() const;
  void SetLevel(int level);
  void SetMaxFileSize(uint64_t bytes);
  // Reads level and size from the registry (and AM_TRACE_LEVEL) again.
  void ReloadSettings();
  // The file the calling process writes, as it is now (root's or the log folder's).
  std::string GetFilePath() const;
  // Closes the open file: a process that has just become another user opens its own at the next entry.
  void ReleaseFile();

  // One entry at `level`, written when that level is enabled.
  void Write(int level, std::string_view utf8Text);
  void Write(int level, std::wstring_view text);

  static void TraceError(const wchar_t* format, ...);
  static void TraceError(const char* format, ...);
  static void TraceLocation(const wchar_t* format, ...);
  static void TraceLocation(const char* format, ...);
  static void TraceDump(const wchar_t* format, ...);
  static void TraceDump(const char* format, ...);
  static void Trace(int level, const wchar_t* format, ...);

  // A failed assertion: traces "ASSERT(<expression>) false at <file>:<line>" as an error; the caller
  // goes on.
  static void Assert(const char* expression, const char* file, int line);
  static void Assert(const wchar_t* expression, const wchar_t* file, int line);

  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

 private:
  Tracer();
  ~Tracer();

  bool EnsureOpen();
  void RotateIfFull();
  void WriteLine(const std::string& line);

  mutable std::mutex mutex_;
  int level_ = 0;
  uint64_t maxFileSize_ = kDefaultMaxFileSize;
  std::string name_;  // "<program>.trace.log"
  std::string openPath_;  // the path fd_ was opened at
  int fd_ = -1;  // the open log, reopened when another process rotated it or this one changed user
};

// Traces a failed assertion with the expression text, source file and line, and goes on.
#define QEL_ASSERT(expr)                                 \
  do {                                                   \
    if (!(expr)) Tracer::Assert(#expr, __FILE__, __LINE__); \
  } while (0)
