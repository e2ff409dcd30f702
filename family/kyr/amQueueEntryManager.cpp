// Queue folders, durable no-overwrite hand-off into them, and the pending-message alert thread.
#include "family/kyr/amQueueEntryManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/Guid.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFormat.h"
#include "platform/win/WinSystem.h"

namespace {

// A clash on the file's own name is retried under GUID names; these cannot clash in practice, so a
// run of clashes means something else is wrong.
constexpr int kMaxMoveAttempts = 16;

// Indexed by folder type (0 incoming, 1 processed, 2 work); FolderText appends the entry to the
// queue root when a type is given no path.
const wchar_t* const kDefaultFolders[amQueueEntryManager::kFolderTypes] = {L"incoming", L"processed", L"work"};

// The inserts are filled in WriteAlert's order: %1 machine name, %2 pending count, %3 threshold,
// %4 folder.
const wchar_t kDefaultAlertFormat[] =
    L"Queue folder %4 on %1 has %2!d! messages pending, more than the alert threshold of %3!d!.";

// Turns a configured path into the folder text kept in folders_. A null or empty path gives
// RootFolder("queue") + "/" + the type's default name; for example, type 2 gives
// ".../queue/work/".
std::wstring FolderText(LPCWSTR path, int folderType) {
  std::wstring folder;
  if (path != nullptr && *path != L'\0') {
    folder = amwin::FromUtf8(amwin::NativePath(path));
  } else {
    folder = amwin::FromUtf8(amwin::RootFolder("queue")) + L"/" + kDefaultFolders[folderType];
  }
  // The trailing '/' lets callers build a target as folder + name without adding a separator.
  if (folder.back() != L'/') folder += L'/';
  return folder;
}

// On success GetComputerNameW leaves in `size` the number of characters written without the
// terminator, so the string takes exactly the name; a failed call gives "localhost".
std::wstring MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring(L"localhost");
}

// Only these two errors count as a clash that is worth another name; any other move error ends the
// attempts at once.
bool IsNameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// The name under which a hand-off tries `attempt`: the base name, then with a GUID suffix.
std::wstring AttemptName(const std::wstring& base, int attempt, const std::wstring& extension) {
  std::wstring name = base;
  // Attempt 0 keeps the base name, so "m1" with ".msg" gives "m1.msg"; later attempts give
  // "m1_<GUID>.msg". An empty base gets the GUID alone even on attempt 0.
  if (attempt > 0 || name.empty()) {
    GUID guid{};
    CoCreateGuid(&guid);
    name += (name.empty() ? L"" : L"_") + amwin::FormatGuid(guid, false);
  }
  return name + extension;
}

}  // namespace

// A function-local static, built on the first call; C++11 makes that first construction happen
// once even when threads race.
amQueueEntryManager* amQueueEntryManager::GetInstance() {
  static amQueueEntryManager instance;
  return &instance;
}

// Every type starts on its default folder until SetQueues replaces it.
amQueueEntryManager::amQueueEntryManager() : alertFormat_(kDefaultAlertFormat) {
  for (int type = 0; type < kFolderTypes; ++type) folders_[type] = FolderText(nullptr, type);
  // The alert thread writes through the trace log; made first, the log outlives the process's manager.
  Tracer::GetInstance();
}

// Stop joins the alert thread in the body, before any member is destroyed. The thread runs Run and
// CheckThresholds, which use mutex_, folders_ and alerts_.
amQueueEntryManager::~amQueueEntryManager() { Stop(); }

void amQueueEntryManager::SetQueues(LPCWSTR incoming, LPCWSTR processed, LPCWSTR work) {
  const LPCWSTR paths[kFolderTypes] = {incoming, processed, work};
  std::lock_guard<std::mutex> lock(mutex_);
  for (int type = 0; type < kFolderTypes; ++type) folders_[type] = FolderText(paths[type], type);
}

std::wstring amQueueEntryManager::GetFolderPath(int folderType) const {
  if (!IsValidType(folderType)) return std::wstring();
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_[folderType];
}

void amQueueEntryManager::SetAlertThreshold(int folderType, LPCWSTR extension, int32_t threshold, bool enabled) {
  if (!IsValidType(folderType)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  alerts_[folderType].Configure(extension == nullptr ? std::wstring() : std::wstring(extension), threshold, enabled);
}

void amQueueEntryManager::SetAlertLogFormat(LPCWSTR format) {
  std::lock_guard<std::mutex> lock(mutex_);
  alertFormat_ = format == nullptr || *format == L'\0' ? kDefaultAlertFormat : format;
}

// Clearing stopping_ lets a manager that was stopped start again. A thread that cannot be created
// leaves thread_ unjoinable, and the error code becomes the last error.
bool amQueueEntryManager::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) return true;
  stopping_ = false;
  try {
    thread_ = std::thread(&amQueueEntryManager::Run, this);
  } catch (const std::system_error& e) {
    Tracer::TraceError("amQueueEntryManager::Start - cannot start the alert thread: %s", e.what());
    SetLastError(amwin::WinErrorFromErrno(e.code().value()));
    return false;
  }
  return true;
}

// The thread is moved out under the lock and joined after the lock is released. Run must take
// mutex_ to see stopping_ and leave; joining while holding it would deadlock. A second Stop finds
// an empty thread and returns.
void amQueueEntryManager::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    thread.swap(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void amQueueEntryManager::InitThresholdAlert() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rearm runs under the lock, as the check reads the alerts there. checkNow_ ends Run's wait
    // before kCheckPeriod has passed.
    for (amQueueThresholdAlert& alert : alerts_) alert.Rearm();
    checkNow_ = true;
  }
  wake_.notify_all();
}

void amQueueEntryManager::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // wait_for also returns at the timeout with the predicate false, so the check runs every
    // kCheckPeriod as well as when woken early.
    wake_.wait_for(lock, kCheckPeriod, [this] { return stopping_ || checkNow_; });
    if (stopping_) break;
    checkNow_ = false;
    // CheckThresholds takes mutex_ itself and std::mutex is not recursive, so the lock is released
    // around it.
    lock.unlock();
    CheckThresholds();
    lock.lock();
  }
}

// For each enabled type, the folder and extension are copied under the lock, the folder is counted
// without it, and the lock is taken again to ask whether an alert is due. A disabled type, a
// negative count or an alert that is not due writes nothing.
int amQueueEntryManager::CheckThresholds() {
  int alerts = 0;
  for (int type = 0; type < kFolderTypes; ++type) {
    std::wstring folder;
    std::wstring extension;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!alerts_[type].IsEnabled()) continue;
      folder = folders_[type];
      extension = alerts_[type].GetExtension();
    }
    // Counted without the lock: hand-offs go on meanwhile.
    const int64_t count = amQueueThresholdAlert::CountPending(amwin::NativePath(folder), extension);
    int32_t threshold = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count < 0 || !alerts_[type].IsAlertDue(count, amQueueThresholdAlert::Clock::now())) continue;
      threshold = alerts_[type].GetThreshold();
    }
    WriteAlert(folder, count, threshold);
    ++alerts;
  }
  return alerts;
}

// The format is copied under the lock so that SetAlertLogFormat may run while the text is being
// formatted.
void amQueueEntryManager::WriteAlert(const std::wstring& folder, int64_t count, int32_t threshold) {
  std::wstring format;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    format = alertFormat_;
  }
  const std::vector<std::wstring> inserts = {MachineName(), std::to_wstring(count), std::to_wstring(threshold),
                                             folder};
  // The service log thread takes these over once it exists; until then the trace log always records them.
  Tracer::GetInstance().Write(Tracer::kLevelError, amwin::FormatMessageStrings(format.c_str(), inserts));
}

// Checks the source and type first, then copies the folder and extension under the lock. Callers
// then work on these copies, even if SetQueues changes the folders meanwhile.
bool amQueueEntryManager::Destination(LPCWSTR sourcePath, int folderType, std::wstring& folder,
                                      std::wstring& extension) const {
  if (sourcePath == nullptr || *sourcePath == L'\0' || !IsValidType(folderType)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  folder = folders_[folderType];
  extension = alerts_[folderType].GetExtension();
  return true;
}

// The source's own extension is dropped and the folder's is used, so "/tmp/a.tmp" handed to
// incoming becomes "a.msg". Only a clash moves on to the next name; any other error returns with
// MoveFileExW's last error.
bool amQueueEntryManager::amMoveFile(LPCWSTR sourcePath, int folderType, std::wstring& fileName,
                                     std::wstring& filePath) {
  fileName.clear();
  filePath.clear();
  std::wstring folder;
  std::wstring extension;
  if (!Destination(sourcePath, folderType, folder, extension)) return false;
  if (!FerrinMakeDir(folder.c_str())) return false;
  // The write-through move syncs the data before the rename and the folders after it.
  std::wstring dir, base, oldExtension;
  FerrinSplitFile(sourcePath, dir, base, oldExtension);
  for (int attempt = 0; attempt < kMaxMoveAttempts; ++attempt) {
    const std::wstring name = AttemptName(base, attempt, extension);
    const std::wstring target = folder + name;
    if (MoveFileExW(sourcePath, target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      fileName = name;
      filePath = target;
      return true;
    }
    if (!IsNameTaken(GetLastError())) return false;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

bool amQueueEntryManager::HandOff(LPCWSTR sourcePath, int folderType, std::wstring& fileName, std::wstring& filePath,
                                  amQueueCommitter::Done done, bool askerMayWait, int handle) {
  // The descriptor is ours whatever happens: the committer closes it, or it is closed here.
  amwin::kobj::OwnedFd owned(handle);
  fileName.clear();
  filePath.clear();
  std::wstring folder;
  std::wstring extension;
  if (!Destination(sourcePath, folderType, folder, extension)) return false;
  const std::string source = amwin::NativePath(sourcePath);
  struct stat sourceStat {};
  // An open descriptor tells the same without walking the path again.
  const bool found = owned.Valid() ? ::fstat(owned.Get(), &sourceStat) == 0 && sourceStat.st_nlink > 0
                                       : ::stat(source.c_str(), &sourceStat) == 0;
  if (!found) {
    SetLastError(amwin::PathErrorFromErrno(owned.Valid() ? ENOENT : errno, source));
    return false;
  }
  const std::string nativeFolder = amwin::NativePath(folder);
  dev_t folderDevice = 0;
  if (!FolderDevice(folder, nativeFolder, folderDevice)) return false;
  // renameat2 cannot cross file systems, so a source on another device takes the copy path.
  if (folderDevice != sourceStat.st_dev) {
    // Another file system: no rename can publish it, so the durable copy of amMoveFile.
    owned.Reset();
    if (!amMoveFile(sourcePath, folderType, fileName, filePath)) return false;
    done(true);
    return true;
  }
  std::wstring dir, base, oldExtension;
  FerrinSplitFile(sourcePath, dir, base, oldExtension);
  for (int attempt = 0; attempt < kMaxMoveAttempts; ++attempt) {
    const std::wstring name = AttemptName(base, attempt, extension);
    const std::wstring target = folder + name;
    const std::string native = amwin::NativePath(target);
    struct stat taken {};
    // A name that lstat finds, or any lstat error but ENOENT, moves on to the next attempt. A name
    // taken after this check makes RENAME_NOREPLACE fail in publish, and done then gets false.
    if (::lstat(native.c_str(), &taken) == 0 || errno != ENOENT) continue;
    fileName = name;
    filePath = target;
    // Renamed by the committer; the no-replace rename still refuses a name taken meanwhile.
    auto renamed = std::make_shared<bool>(false);
    auto publish = [this, source, native, folder, renamed] {
      *renamed = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) == 0;
      if (!*renamed && errno == ENOENT && FerrinMakeDir(folder.c_str())) {
        // The folder went away since it was last seen: made again.
        *renamed = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) == 0;
      }
      if (!*renamed) {
        const int error = errno;
        Tracer::TraceError("amQueueEntryManager::HandOff - cannot rename %s: errno %d", source.c_str(), error);
        // Dropping the cached device makes the next hand-off stat the folder again, making it when
        // missing.
        ForgetFolder(folder);
      }
      return *renamed;
    };
    auto answer = [source, native, renamed, done = std::move(done)](bool synced) {
      // Not durable: not handed off either.
      if (!synced) ::unlink(*renamed ? native.c_str() : source.c_str());
      done(synced);
    };
    // True here means only that the commit was asked for; durability is reported later through
    // done.
    committer_.Commit(nativeFolder, std::move(publish), std::move(answer), native, askerMayWait, owned.Release());
    return true;
  }
  // Reached only after kMaxMoveAttempts names in a row were found taken.
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

bool amQueueEntryManager::FolderDevice(const std::wstring& folder, const std::string& nativeFolder, dev_t& device) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = folderDevices_.find(folder);
    if (known != folderDevices_.end()) {
      device = known->second;
      return true;
    }
  }
  struct stat folderStat {};
  int found = ::stat(nativeFolder.c_str(), &folderStat);
  // mkdir runs only when stat reports ENOENT, and is followed by a second stat of the new folder;
  // any other stat error is returned as the last error.
  if (found != 0 && errno == ENOENT) {
    // Made only when missing: a mkdir per message would cost the hot path for nothing.
    if (!FerrinMakeDir(folder.c_str())) return false;
    found = ::stat(nativeFolder.c_str(), &folderStat);
  }
  if (found != 0) {
    SetLastError(amwin::PathErrorFromErrno(errno, nativeFolder));
    return false;
  }
  device = folderStat.st_dev;
  // The device is stored under the lock, while the stat before it ran without it.
  std::lock_guard<std::mutex> lock(mutex_);
  folderDevices_[folder] = device;
  return true;
}

// Called from publish on the committer's thread, so it takes mutex_ like every other reader of
// folderDevices_.
void amQueueEntryManager::ForgetFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folderDevices_.erase(folder);
}
