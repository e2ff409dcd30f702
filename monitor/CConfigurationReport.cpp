// Writing the configuration report and opening it in the editor.
#include "monitor/CConfigurationReport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "monitor/CServiceParameters.h"
#include "monitor/DataStoreReaders.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Formats `when` in local time with strftime_l and a "C" locale made for this one call, so day and
// month names do not follow the process's own LC_TIME setting. The 128-byte buffer starts zeroed,
// and its text is widened through FromUtf8.
CString Strftime(const char* format, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[128] = {};
  // Day and month names in English whatever the user's locale.
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  strftime_l(text, sizeof text, format, &local, c);
  freelocale(c);
  return CString(amwin::FromUtf8(text));
}

// True only when the file opens and its first four bytes are the ELF magic 0x7F 'E' 'L' 'F'. A
// file shorter than four bytes fails the read and counts as not ELF.
bool IsElf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// A program here is a regular file not named "*.so", with the owner's execute bit set and an ELF
// header. An executable script therefore fails the ELF check and is not listed.
bool IsProgram(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec) || entry.path().extension() == ".so") return false;
  const auto perms = entry.status(ec).permissions();
  return (perms & fs::perms::owner_exec) != fs::perms::none && IsElf(entry.path());
}

// The ".so" extension alone decides. A versioned name such as "libx.so.1" has the extension ".1"
// and is left out.
bool IsSharedObject(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && entry.path().extension() == ".so";
}

// Lists only the direct entries of `folder` that pass `wanted`, sorted by path so the report's
// order is stable. A missing or unreadable folder sets `ec` instead of throwing, and the list
// stays empty.
std::vector<fs::path> Files(const fs::path& folder, bool (*wanted)(const fs::directory_entry&)) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (wanted(entry)) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each line is the file name right-aligned in 30 columns, then ": " and the version, ending in
// CRLF like the rest of the report.
CString VersionLines(const std::vector<fs::path>& files) {
  CString text;
  for (const fs::path& file : files) {
    CString version;
    if (!GetFileVersionString(CString(file.wstring()), version)) version = L"Not available";
    CString line;
    line.Format(L"% 30s: %s\r\n", file.filename().wstring().c_str(), version.GetString());
    text += line;
  }
  return text;
}

// The running executable's folder, read from the /proc/self/exe link. If the link cannot be read,
// read_symlink returns an empty path, so the result is empty.
std::string ProgramFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The editor command: $VISUAL's first word when it names a program on the path, else xdg-open.
std::string FindOnPath(const std::string& name) {
  // A name containing a slash is checked as given, with no PATH search; an unset PATH falls back
  // to "/usr/bin:/bin".
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The loop runs while start <= size so that a trailing ':' still yields a last, empty segment.
  // Empty segments are skipped by end > start rather than meaning the current folder. Example:
  // "/a::/b" tries "/a/name" and then "/b/name". After the last segment, start becomes size + 1
  // and the loop ends.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

// The folder is fixed here, once. An empty argument resolves to the executable's folder, and
// ModuleVersions always reads this stored value.
CConfigurationReport::CConfigurationReport(std::vector<CServiceParameters*> services, std::string programFolder)
    : m_services(std::move(services)),
      m_programFolder(programFolder.empty() ? ProgramFolder() : std::move(programFolder)) {}

// Builds the text top to bottom: the dated header, then the version with its commas turned into
// dots, then the current server with its web port. Next come each non-null service's own section
// in m_services order, the tool paths and the module versions, with fixed resource texts between
// the sections.
CString CConfigurationReport::BuildText(std::time_t when) const {
  CString text;
  CString line;
  line.Format(LoadResString(1474), Strftime("%A, %B %d, %Y %H:%M:%S", when).GetString());
  text += line;
  CString version(kProductVersion);
  version.Replace(L',', L'.');
  line.Format(LoadResString(1552), version.GetString());
  text += line;
  const std::wstring server = QELRegistryCurrentUser::getMonitorRegistry().getCurrentServer();
  const ServerRegistry serverSection = QELRegistry::getServerRegistry();
  line.FormatMessage(LoadResString(1584), server.c_str(), serverSection.getWebPort());
  text += line;
  for (CServiceParameters* service : m_services) {
    if (service != nullptr) text += service->GetConfigText();
  }
  text += LoadResString(1586);
  text += LoadResString(1440);
  // Each tool path is paired with the resource line that labels it. A path left empty in the
  // server section gets no line at all.
  const std::pair<UINT, std::wstring> paths[] = {{1587, serverSection.getMessageAdminPath()},
                                                 {1588, serverSection.getRulesAdminPath()},
                                                 {1589, serverSection.getQueueViewPath()},
                                                 {1590, serverSection.getSchedulerAdminPath()}};
  for (const auto& [id, path] : paths) {
    if (path.empty()) continue;
    line.Format(LoadResString(id), path.c_str());
    text += line;
  }
  text += LoadResString(1591);
  text += ModuleVersions();
  text += LoadResString(1592);
  return text;
}

// Three listings separated by blank lines. A missing "plugins" folder leaves only its listing
// empty.
CString CConfigurationReport::ModuleVersions() const {
  const fs::path folder(m_programFolder);
  CString text = L"\r\nMODULE VERSIONS\r\n===============\r\n";
  text += VersionLines(Files(folder, IsProgram));
  text += L"\r\n";
  text += VersionLines(Files(folder, IsSharedObject));
  text += L"\r\n";
  text += VersionLines(Files(folder / "plugins", IsSharedObject));
  text += L"\r\n";
  return text;
}

// The C locale in Strftime keeps the month abbreviation in English. With minute resolution, a
// second report in the same minute gets the same path and is written over the first.
std::string CConfigurationReport::FileName(std::time_t when) {
  return "TARQCFG_" + amwin::ToUtf8(Strftime("%d_%b_%Y_%H%M", when).GetStdString()) + ".txt";
}

// Encodes to UTF-16 little-endian after a byte-order mark, two bytes per unit, low byte first.
// Code points above 0xFFFF become surrogate pairs. Example: U+1F600 less 0x10000 is 0xF600, so the
// pair is 0xD800 + (0xF600 >> 10 = 0x3D) = 0xD83D and 0xDC00 + 0x200 = 0xDE00. Values past
// 0x10FFFF become U+FFFD.
bool CConfigurationReport::WriteFile(const std::string& path, const CString& text) {
  std::string bytes;
  auto unit = [&bytes](uint32_t u) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  unit(0xFEFF);
  for (wchar_t ch : text.GetStdString()) {
    uint32_t cp = static_cast<uint32_t>(ch);
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp > 0x10FFFF ? 0xFFFD : cp);
    }
  }
  // Locked before it is emptied: a report another program holds keeps its content. The reports folder is the
  // service account's: run by root, what the account put at the name (a link, a FIFO, a file of its own) is
  // neither followed, waited on nor written, and the report stays root's alone.
  int fd = amwin::OpenRootsFile(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  // LOCK_NB makes a report locked by another process fail at once instead of waiting.
  bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0;
  // write may take fewer bytes than asked, so the loop resumes at `done`. A return of 0 or -1
  // stops it with ok false.
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close runs even after a failed lock or write, and a failing close also makes the result false.
  ok = close(fd) == 0 && ok;
  return ok;
}

// $VISUAL is used only when its first space-separated word is found by FindOnPath. It runs through
// /bin/sh -c with the path passed as "$1", so the path is never parsed as command text, while
// $VISUAL's own options still split. Otherwise xdg-open gets the path directly.
bool CConfigurationReport::OpenInEditor(const std::string& path) {
  const char* visual = std::getenv("VISUAL");
  std::vector<std::string> argv;
  if (visual != nullptr && *visual != '\0') {
    std::string command(visual);
    std::string first = command.substr(0, command.find(' '));
    if (!FindOnPath(first).empty()) argv = {"/bin/sh", "-c", command + " \"$1\"", "sh", path};
  }
  if (argv.empty()) {
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return false;
    argv = {opener, path};
  }
  // The pointers point into the strings of `argv`, which stay unchanged until execv, so building
  // them before fork serves the grandchild too.
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Detached: a grandchild in a session of its own, so the console never waits for the editor.
    setsid();
    // The middle process exits at once. The waitpid below therefore returns promptly, and the
    // grandchild is not left as this process's child.
    if (fork() != 0) _exit(0);
    // The editor's standard streams go to /dev/null, so it cannot read or write the console's
    // terminal.
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // A failed execv ends the grandchild with 127, which this process never sees. The result is
    // true once the first fork succeeded, whether or not an editor started.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return true;
}

// The path is returned even when no editor could be opened. Only an unwritable report gives an
// empty path, and then no editor is tried.
std::string CConfigurationReport::Print(std::time_t when) const {
  const std::string path = WriteReport(when);
  if (!path.empty() && !OpenInEditor(path)) {
    Tracer::TraceError("No editor to open the configuration report %s", path.c_str());
  }
  return path;
}

std::string CConfigurationReport::WriteReport(std::time_t when) const {
  const fs::path folder = amwin::RootFolder("reports");
  std::error_code ec;
  // Errors are ignored here; a folder that could not be made shows up as a failed WriteFile.
  fs::create_directories(folder, ec);
  const std::string path = (folder / FileName(when)).string();
  if (!WriteFile(path, BuildText(when))) {
    Tracer::TraceError("Cannot write the configuration report %s", path.c_str());
    return std::string();
  }
  return path;
}
