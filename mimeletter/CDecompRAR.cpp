// The RAR decomposer; see CDecompRAR.h.
#include "mimeletter/CDecompRAR.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedSemaphore.h"
#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/RarExtractor.h"
#include "mimeletter/RarHeaders.h"
#include "platform/win/Handle.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinTime.h"

namespace {

constexpr uint32_t kShortestWaitSeconds = 10;
constexpr uint32_t kLongestWaitSeconds = 24 * 3600;
constexpr int kLongestLockName = 260;
constexpr uint32_t kExtractorWaitSeconds = 60;
constexpr size_t kPrintBlock = 65536;

// Closes a handle at scope end.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
  ~ScopedHandle() {
    if (m_handle != nullptr) CloseHandle(m_handle);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// A failure of the decomposer itself; 1 would read as success.
constexpr int kNothingUnpacked = 2;

// The extractor program lies beside the library that holds this code.
std::wstring ExtractorPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExtractorPath), &info) != 0 && info.dli_fname != nullptr) {
    std::string path(info.dli_fname);
    path = path.substr(0, path.rfind('/') + 1) + "amunrar";
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return amwin::FromUtf8(path);
  }
  return L"amunrar";
}

// One argument of a Windows command line: quoted when it holds blanks or quotes (backslashes before a quote
// doubled), as the command-line splitter reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This process's environment as a block of wide texts, with `name` set to `value`.
std::wstring EnvironmentWith(const char* name, const std::string& value) {
  const std::string prefix = std::string(name) + "=";
  std::wstring block;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0) continue;
    block += amwin::FromUtf8(*entry);
    block += L'\0';
  }
  block += amwin::FromUtf8(prefix + value);
  block += L'\0';
  return block;  // the final terminator is the string's own
}

// What the extractor left in its (flat) folder.
mimeletter::ArchiveUsage FolderUsage(const std::string& folder) {
  mimeletter::ArchiveUsage used;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return used;
  while (dirent* entry = ::readdir(dir)) {
    struct stat status {};
    if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
      used.bytes += static_cast<uint64_t>(status.st_size);
      ++used.members;
    }
  }
  ::closedir(dir);
  return used;
}

// Codes of the archive walk, as the UnRAR library numbers them. Out of memory has no other source here than a
// failed allocation; "Unknown error" (21) and the entry codes for volumes, formats, files and reads or writes
// (13, 14, 16 to 19) have no counterpart: nothing is unpacked or written in process, and the header reader
// tells damage only as bad data.
constexpr int kCodeNoMemory = 11;
constexpr int kCodeBadData = 12;
constexpr int kCodeNotRar = 13;
constexpr int kCodeCannotOpen = 15;
constexpr int kCodeVolumeOpen = 15;
constexpr int kTestPassed = 1;
constexpr int kTestBadData = 2000;

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The CPU time an ended extractor used. Should the system not tell, its running time stands in: an upper
// bound for the one-threaded extractor, so the budget is never charged too little.
uint64_t CpuNanosecondsOf(HANDLE process, std::chrono::steady_clock::time_point started) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    return (amwin::FileTimeToTicks(kernel) + amwin::FileTimeToTicks(user)) * 100u;
  }
  const auto took = std::chrono::steady_clock::now() - started;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
}

void TraceOpenFailure(int code, const std::string& name) {
  switch (code) {
    case kCodeNoMemory:
      Tracer::TraceError("\nNot enough memory");
      break;
    case kCodeBadData:
      Tracer::TraceError("\n%s: archive header broken", name.c_str());
      break;
    case kCodeNotRar:
      Tracer::TraceError("\n%s is not RAR archive", name.c_str());
      break;
    case kCodeCannotOpen:
      Tracer::TraceError("\nCannot open %s", name.c_str());
      break;
  }
}

void TraceEntryFailure(int code) {
  if (code == kCodeBadData) Tracer::TraceDump("CRC error");
  if (code == kCodeVolumeOpen) Tracer::TraceDump("Volume open error");
}

// The archive's comment text is packed inside the archive and is not read: only its flag is traced.
void TraceDescription(const std::string& name, const mimeletter::RarArchiveFlags& flags) {
  Tracer::TraceLocation("\nArchive %s\n", name.c_str());
  Tracer::TraceLocation("\nVolume:\t\t%s", YesNo(flags.volume));
  Tracer::TraceLocation("\nComment:\t%s", YesNo(flags.comment));
  Tracer::TraceLocation("\nLocked:\t\t%s", YesNo(flags.locked));
  Tracer::TraceLocation("\nSolid:\t\t%s", YesNo(flags.solid));
  Tracer::TraceLocation("\nNew naming:\t%s", YesNo(flags.newNaming));
  Tracer::TraceLocation("\nAuthenticity:\t%s", YesNo(flags.authenticity));
  Tracer::TraceLocation("\nRecovery:\t%s", YesNo(flags.recovery));
  Tracer::TraceLocation("\nEncr.headers:\t%s", YesNo(flags.encryptedHeaders));
  Tracer::TraceLocation("\nFirst volume:\t%s", flags.firstVolume ? "yes" : "no or older than 3.0");
  Tracer::TraceLocation("\n---------------------------\n");
}

// Adds one to the decimal number in name[start, end); false when there is none.
bool IncrementDigits(std::string& name, size_t start, size_t end) {
  if (start >= end) return false;
  for (size_t i = end; i > start; --i) {
    if (name[i - 1] != '9') {
      ++name[i - 1];
      return true;
    }
    name[i - 1] = '0';
  }
  name.insert(start, 1, '1');
  return true;
}

// The volume after `name`: name.part2.rar after name.part1.rar, name.r00 after name.rar, name.r01 after name.r00.
std::string NextVolumeName(std::string name, bool newNaming) {
  const size_t dot = name.rfind('.');
  const size_t end = dot == std::string::npos ? name.size() : dot;
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  if (newNaming && IncrementDigits(name, start, end)) return name;
  if (dot != std::string::npos && name.size() - dot == 4 && std::isdigit(static_cast<unsigned char>(name[dot + 2])) &&
      std::isdigit(static_cast<unsigned char>(name[dot + 3]))) {
    IncrementDigits(name, dot + 2, name.size());
    return name;
  }
  return name.substr(0, end) + ".r00";
}

// A stored member's data, written to standard output as the data blocks of a print run.
void PrintStoredData(const std::wstring& path, const mimeletter::RarMember& member) {
  std::FILE* file = std::fopen(amwin::ToUtf8(path).c_str(), "rb");
  if (file == nullptr) return;
  std::string block(kPrintBlock, '\0');
  if (fseeko(file, static_cast<off_t>(member.dataOffset), SEEK_SET) == 0) {
    for (uint64_t left = member.packedSize; left > 0;) {
      const size_t got = std::fread(block.data(), 1, static_cast<size_t>(std::min<uint64_t>(left, block.size())), file);
      if (got == 0) break;
      std::fwrite(block.data(), 1, got, stdout);
      std::fflush(stdout);
      left -= got;
    }
  }
  std::fclose(file);
}

// Opens the archive's headers: 0, or the code of the failure (traced).
int OpenHeaders(const std::wstring& path, const std::string& name, mimeletter::RarHeaders& headers,
                mimeletter::RarHeaders::Result& read) {
  int code = 0;
  if (std::FILE* file = std::fopen(amwin::ToUtf8(path).c_str(), "rb")) {
    std::fclose(file);
    try {
      read = headers.Read(path, size_t{mimeletter::RarExtractor::DefaultLimits().maxEntries} + 1);
      if (read == mimeletter::RarHeaders::Result::kNotRar) code = kCodeNotRar;
      if (read == mimeletter::RarHeaders::Result::kBroken && headers.Members().empty()) code = kCodeBadData;
    } catch (const std::bad_alloc&) {
      code = kCodeNoMemory;
    }
  } else {
    code = kCodeCannotOpen;
  }
  TraceOpenFailure(code, name);
  return code;
}

}  // namespace

// One member of the walk: 0 passed, else the entry code. Encrypted data cannot be opened here (libarchive
// decrypts no RAR): with no password to try it is asked for, and it reads as bad data as with a wrong one.
// A member going on in a next volume is not followed there.
int CDecompRAR::TestMember(const std::wstring& path, const std::string& name, const mimeletter::RarHeaders& headers,
                           const mimeletter::RarMember& member, int mode, bool havePassword) {
  if (member.encrypted) {
    if (!havePassword) Tracer::TraceLocation("\nPassword required: ");
    return kCodeBadData;
  }
  if (member.continuesInNext) {
    if ((mode & kModeAskVolume) != 0) {
      Tracer::TraceLocation("\n\nVolume %s is required - probably a split volume\n",
                            NextVolumeName(name, headers.Archive().newNaming).c_str());
    }
    return kCodeVolumeOpen;
  }
  if (!headers.StoredDataMatches(path, member)) return kCodeBadData;
  if ((mode & kModePrint) != 0 && member.stored && !member.directory) PrintStoredData(path, member);
  return 0;
}

CDecompRAR::CDecompRAR() : m_extractor(ExtractorPath()), m_waitSeconds(kExtractorWaitSeconds) {}

void CDecompRAR::SetExtractor(const CStringW& program, uint32_t waitSeconds) {
  m_extractor = program;
  m_waitSeconds = waitSeconds;
}
CDecompRAR::~CDecompRAR() = default;

bool CDecompRAR::CanProcessFile(const wchar_t* path) {
  if (path == nullptr) return false;
  const std::wstring shortPath = FerrinGetShortPath(path);
  char head[4] = {};
  m_ResourceError = 0;
  {
    errno = 0;
    std::ifstream file(amwin::ToUtf8(shortPath), std::ios::binary);
    if (!file && mimeletter::IsResourceShortage(errno)) m_ResourceError = errno;
    if (!file || !file.read(head, sizeof head) || std::string(head, 4) != "Rar!") return false;
  }
  std::lock_guard<std::mutex> lock(m_testLock);
  return TestArchive(shortPath.c_str(), kModeTest, L"-") > 0;
}

// Members are judged without unpacking (that is the extractor's, under its limits): extract mode writes
// nothing here either. Members begun in an earlier volume are not this volume's to test; a folder passes but
// alone is nothing worth unpacking, and neither is damage behind nothing else.
int CDecompRAR::TestArchive(const wchar_t* path, int mode, const wchar_t* password) {
  if (path == nullptr) return 0;
  const std::string name = amwin::ToUtf8(path);
  mimeletter::RarHeaders headers;
  mimeletter::RarHeaders::Result read = mimeletter::RarHeaders::Result::kNotRar;
  if (OpenHeaders(path, name, headers, read) != 0) return 0;
  TraceDescription(name, headers.Archive());
  const bool havePassword = password != nullptr && *password != L'\0';
  if (read == mimeletter::RarHeaders::Result::kHeadersEncrypted) {
    if (!havePassword) Tracer::TraceLocation("\nPassword required: ");
    return kTestBadData;
  }
  bool passed = false;
  for (const mimeletter::RarMember& member : headers.Members()) {
    if (member.continuedFromPrevious) continue;
    if ((mode & kModeExtract) != 0) Tracer::TraceLocation("\nExtracting %-45s", member.name.c_str());
    if ((mode & kModeTest) != 0) Tracer::TraceLocation("\nTesting %-45s", member.name.c_str());
    if ((mode & kModePrint) != 0) Tracer::TraceLocation("\nPrinting %-45s\n", member.name.c_str());
    const int code = TestMember(path, name, headers, member, mode, havePassword);
    if (code != 0) {
      TraceEntryFailure(code);
      return code == kCodeBadData ? kTestBadData : (passed ? kTestPassed : 0);
    }
    Tracer::TraceLocation(" Ok");
    if (!member.directory) passed = true;
  }
  if (passed && read == mimeletter::RarHeaders::Result::kBroken) return kTestBadData;
  return passed ? kTestPassed : 0;
}

int CDecompRAR::CompressFiles(CStringW, CStringList&, CStringW&) { return 0; }

CStringW CDecompRAR::CommandLine(const CStringW& archive, const CStringW& folder, const CStringW& password) const {
  const std::wstring passwordSwitch = password.IsEmpty() ? L"-p-" : L"-p" + password.GetStdString();
  return CStringW(Quoted(m_extractor.GetStdString()) + L" e " + Quoted(passwordSwitch) + L" " + Quoted(archive.GetStdString()) +
                  L" " + Quoted(folder.GetStdString()));
}

int CDecompRAR::DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, const wchar_t* attachDir) {
  const CStringW path = part.GetFullPath();
  std::wstring folder, name, extension;
  FerrinSplitFile(path.GetString(), folder, name, extension);
  const std::wstring fileName = name + extension;
  const std::wstring folderName = fileName.substr(0, fileName.find(L'.')) + L".dir";
  extractDir = ExtractionDirectoryPath::CreateExtractDir(attachDir, folder.c_str(), folderName.c_str());
  if (extractDir.IsEmpty()) {
    Tracer::TraceError(L"ERROR: Could not create a unique folder to decompress attachment: %s", path.GetString());
    return kNothingUnpacked;
  }
  const CStringW commandLine = CommandLine(FerrinGetShortPath(path.GetString()).c_str(),
                                          FerrinGetShortPath(extractDir.GetString()).c_str(), password);
  int32_t exitCode = 0;
  if (m_pBudget == nullptr) {
    exitCode = RunExtractorSerialised(commandLine, m_waitSeconds);
  } else {
    const std::wstring environment = EnvironmentWith(mimeletter::RarExtractor::kLimitsVariable,
                                                     mimeletter::RarExtractor::LimitsText(m_pBudget->Limits()));
    uint64_t cpuUsed = 0;
    exitCode = RunExtractorSerialised(commandLine, m_waitSeconds, environment.c_str(), &cpuUsed);
    m_pBudget->Settle(FolderUsage(amwin::NativePath(extractDir.GetStdString())), cpuUsed,
                      mimeletter::RarExtractor::ResultOfExit(exitCode));
  }
  const int result = mimeletter::RarExtractor::ResultOfExit(exitCode);
  ExtractionDirectoryPath::RemoveDirIfEmpty(extractDir.GetString());
  ExtractionDirectoryPath::SetFilesAsWriteable(extractDir);
  return result;
}

CStringW CDecompRAR::LockName(const CStringW& commandLine) {
  CStringW name;
  name.Format(L"AM-%s-3FCA2A3B-5045-11d6-B89A-0002552A1CD7", commandLine.GetString());
  name.Replace(L"%d", L"");
  name.Remove(L' ');
  name.Replace(L'\\', L'_');
  name.Replace(L'/', L'_');
  return name.Left(kLongestLockName);
}

int32_t CDecompRAR::RunExtractorSerialised(const CStringW& commandLine, uint32_t waitSeconds,
                                           const wchar_t* environment, uint64_t* cpuNanoseconds) {
  amSharedSemaphore semaphore(LockName(commandLine));
  amSemaphoreLock lock(semaphore);
  return RunProcessAndWait(commandLine, waitSeconds, environment, cpuNanoseconds);
}

int32_t CDecompRAR::RunProcessAndWait(const CStringW& commandLine, uint32_t waitSeconds, const wchar_t* environment,
                                      uint64_t* cpuNanoseconds) {
  if (cpuNanoseconds != nullptr) *cpuNanoseconds = 0;
  std::wstring line(commandLine.GetString());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  const DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP |
                      (environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, const_cast<wchar_t*>(environment),
                      nullptr, &startup, &info)) {
    Tracer::TraceError(L"DecompRAR - cannot start %s: %u", commandLine.GetString(), GetLastError());
    return -1;
  }
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  const auto started = std::chrono::steady_clock::now();
  const DWORD limitMs = std::clamp(waitSeconds, kShortestWaitSeconds, kLongestWaitSeconds) * 1000u;
  if (WaitForSingleObject(process.Get(), limitMs) != WAIT_OBJECT_0) {
    // Left running it would go on writing into the folder while the caller walks it. Its code becomes the
    // still-active one, unless it ended by itself in the meantime.
    Tracer::TraceError(L"DecompRAR - %s still running after %u s: ended", commandLine.GetString(), limitMs / 1000);
    TerminateProcessGroup(process.Get(), STILL_ACTIVE);
    WaitForSingleObject(process.Get(), INFINITE);
  }
  if (cpuNanoseconds != nullptr) *cpuNanoseconds = CpuNanosecondsOf(process.Get(), started);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.Get(), &code)) return -1;
  return static_cast<int32_t>(code);
}
