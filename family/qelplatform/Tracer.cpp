// The trace log; see Tracer.h.
#include "family/qelplatform/Tracer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "family/qelplatform/RegistryKey.h"
#include "platform/win/ErrorTrace.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/ObjectFolder.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFormat.h"

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Trace";
constexpr size_t kMaxEntryBytes = 64 * 1024;  // one write per entry keeps it whole

const char* LevelTag(int level) {
  switch (level) {
    case Tracer::kLevelError: return "ERROR";
    case Tracer::kLevelLocation: return "TRACE";
    case Tracer::kLevelDump: return "DUMP";
    default: return "L";
  }
}

std::string Timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
  return buf;
}

// The entry's text on one line: trailing line breaks dropped, inner ones written as escapes.
std::string OneLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  if (out.size() > kMaxEntryBytes) {
    out.resize(kMaxEntryBytes);
    out += "...";
  }
  return out;
}

}  // namespace

Tracer& Tracer::GetInstance() {
  // Never destroyed: traces from static destructors of other modules must still find it.
  static Tracer* instance = new Tracer();
  return *instance;
}

Tracer::Tracer() : name_(std::string(program_invocation_short_name) + ".trace.log") { ReloadSettings(); }

Tracer::~Tracer() {
  if (fd_ >= 0) ::close(fd_);
}

void Tracer::ReloadSettings() {
  RegistryKey key(kSettingsKey, HKEY_LOCAL_MACHINE);
  int level = 0;
  uint64_t maxSize = kDefaultMaxFileSize;
  if (key.open(KEY_READ)) {
    level = static_cast<int>(key.getDWORDValue(L"TraceLevel", 0));
    maxSize = key.getDWORDValue(L"MaxFileSize", static_cast<DWORD>(kDefaultMaxFileSize));
    if (maxSize == 0) maxSize = kDefaultMaxFileSize;
  }
  if (const char* env = std::getenv("AM_TRACE_LEVEL"); env != nullptr && *env != '\0') level = std::atoi(env);
  std::lock_guard<std::mutex> guard(mutex_);
  level_ = level;
  maxFileSize_ = maxSize;
}

bool Tracer::IsLevelEnabled(int level) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return level <= kLevelError || level <= level_;
}

int Tracer::GetLevel() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return level_;
}

void Tracer::SetLevel(int level) {
  std::lock_guard<std::mutex> guard(mutex_);
  level_ = level;
}

void Tracer::SetMaxFileSize(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  maxFileSize_ = bytes;
}

std::string Tracer::GetFilePath() const {
  // Root's traces, and their rotation lock, never stand where the service account could fill or hold them.
  return (::geteuid() == 0 ? amwin::NamedObjectFolder() : amwin::RootFolder("log")) + "/" + name_;
}

void Tracer::ReleaseFile() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// The trace file at `path`: root's own in its folder of named objects (made 0600, refused when anyone else
// could have put or changed it there), or the caller's in the log folder.
int OpenTraceFile(const std::string& path) {
  if (::geteuid() != 0) return amwin::OpenPrivateFile(path, O_WRONLY | O_APPEND);
  const int fd = amwin::OpenNamedObjectFile(path, true);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  return fd;
}

}  // namespace

void Tracer::Write(int level, std::wstring_view text) {
  if (IsLevelEnabled(level)) Write(level, std::string_view(amwin::ToUtf8(text)));
}

void Tracer::Write(int level, std::string_view utf8Text) {
  if (!IsLevelEnabled(level)) return;
  std::string line = Timestamp();
  line += ' ';
  line += std::to_string(::getpid()) + ":" + std::to_string(::gettid()) + " ";
  line += LevelTag(level);
  if (level != kLevelError && level != kLevelLocation && level != kLevelDump) line += std::to_string(level);
  line += ' ';
  line += OneLine(utf8Text);
  line += '\n';
  WriteLine(line);
}

void Tracer::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!EnsureOpen()) return;  // tracing never fails its caller
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  RotateIfFull();
}

bool Tracer::EnsureOpen() {
  const std::string path = GetFilePath();
  if (fd_ >= 0) {
    // Another process may have rotated the file, or this one changed user: follow the name to the new one.
    struct stat mine, named;
    if (path == openPath_ && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
      return true;
    }
    ::close(fd_);
    fd_ = -1;
  }
  fd_ = OpenTraceFile(path);
  openPath_ = path;
  return fd_ >= 0;
}

void Tracer::RotateIfFull() {
  struct stat mine;
  if (::fstat(fd_, &mine) != 0 || static_cast<uint64_t>(mine.st_size) < maxFileSize_) return;
  // One process rotates; the lock and the second look keep two from renaming the new file away.
  // Never waited for: a holder is rotating now (the next entry follows the name to its new file), or is no
  // writer of ours and would hold every tracer for good; the entries then go on into the full file.
  const std::string lockPath = openPath_ + ".lock";
  const amwin::kobj::OwnedFd lock(::geteuid() == 0 ? amwin::OpenNamedObjectFile(lockPath, true)
                                                   : amwin::OpenPrivateFile(lockPath, O_RDWR));
  if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat named;
  if (::stat(openPath_.c_str(), &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev &&
      static_cast<uint64_t>(named.st_size) >= maxFileSize_) {
    ::rename(openPath_.c_str(), (openPath_ + ".1").c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

namespace {

void WriteFormatted(int level, const wchar_t* format, va_list args) {
  Tracer& tracer = Tracer::GetInstance();
  if (tracer.IsLevelEnabled(level)) tracer.Write(level, std::wstring_view(amwin::FormatV(format, args)));
}

void WriteFormatted(int level, const char* format, va_list args) {
  Tracer& tracer = Tracer::GetInstance();
  if (tracer.IsLevelEnabled(level)) tracer.Write(level, std::string_view(amwin::FormatV(format, args)));
}

// The layers below this library report their errors through amwin::TraceError: into this log once it is loaded.
void WriteLowerLayerError(std::wstring_view text) { Tracer::GetInstance().Write(Tracer::kLevelError, text); }
[[maybe_unused]] const bool g_lowerLayerErrorsTraced = (amwin::SetErrorTraceSink(&WriteLowerLayerError), true);

}  // namespace

#define AM_TRACE_FORWARD(level)     \
  va_list args;                     \
  va_start(args, format);           \
  WriteFormatted(level, format, args); \
  va_end(args)

void Tracer::TraceError(const wchar_t* format, ...) { AM_TRACE_FORWARD(kLevelError); }
void Tracer::TraceError(const char* format, ...) { AM_TRACE_FORWARD(kLevelError); }
void Tracer::TraceLocation(const wchar_t* format, ...) { AM_TRACE_FORWARD(kLevelLocation); }
void Tracer::TraceLocation(const char* format, ...) { AM_TRACE_FORWARD(kLevelLocation); }
void Tracer::TraceDump(const wchar_t* format, ...) { AM_TRACE_FORWARD(kLevelDump); }
void Tracer::TraceDump(const char* format, ...) { AM_TRACE_FORWARD(kLevelDump); }

void Tracer::Trace(int level, const wchar_t* format, ...) { AM_TRACE_FORWARD(level); }

#undef AM_TRACE_FORWARD

void Tracer::Assert(const char* expression, const char* file, int line) {
  GetInstance().Write(kLevelError, std::string_view("ASSERT(" + std::string(expression ? expression : "") +
                                                    ") false at " + (file ? file : "") + ":" +
                                                    std::to_string(line)));
}

void Tracer::Assert(const wchar_t* expression, const wchar_t* file, int line) {
  GetInstance().Write(kLevelError, std::wstring_view(L"ASSERT(" + std::wstring(expression ? expression : L"") +
                                                     L") false at " + (file ? file : L"") + L":" +
                                                     std::to_wstring(line)));
}
