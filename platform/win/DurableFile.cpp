// Whole-file replacement through a synced temporary; see DurableFile.h.
#include "platform/win/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/win/InstallRoot.h"

namespace amwin {

namespace {

// True only when the path ends in the six X's that mkostemp replaces: "cfg.XXXXXX" is unique,
// while "cfg.tmp" or a name shorter than six characters is fixed.
bool IsUniqueTemplate(const std::string& temp) {
  constexpr std::string_view kMark = "XXXXXX";
  return temp.size() >= kMark.size() && temp.compare(temp.size() - kMark.size(), kMark.size(), kMark) == 0;
}

}  // namespace

DurableFile::DurableFile(std::string target, DurableFileOptions options)
    : target_(std::move(target)), options_(std::move(options)), temp_(options_.temp) {}

DurableFile::~DurableFile() { Discard(); }

// Clearing made_ makes a second call, such as the destructor after Fail or Commit, unlink nothing.
void DurableFile::Discard() {
  fd_.Reset();
  if (made_) ::unlink(temp_.c_str());
  made_ = false;
}

// Discard runs first because closing and unlinking may change errno, which must hold `error` when
// the caller looks.
DurableResult DurableFile::Fail(DurableStep step, int error) {
  Discard();
  errno = error;
  return DurableResult{error, step};
}

DurableResult DurableFile::Create() {
  mode_t mode = options_.mode;
  struct stat old {};
  // stat follows a link at the target, and the mask drops the file-type bits; a missing target
  // keeps options_.mode.
  if (options_.keepTargetMode && ::stat(target_.c_str(), &old) == 0) mode = old.st_mode & 07777;
  if (IsUniqueTemplate(temp_)) {
    // mkostemp rewrites the X's in temp_ in place, so temp_ names the real file afterwards, and a
    // failed call leaves made_ false so nothing gets unlinked.
    fd_.Reset(::mkostemp(temp_.data(), O_CLOEXEC));
    made_ = fd_.Valid();
  } else {
    // A fixed name may hold what a crash left, or what someone planted: the name is ours to remove either way.
    made_ = true;
    fd_.Reset(OpenUnfollowed(temp_, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  }
  // The owner is set before the mode because SetNewFileOwner may narrow allowed_, which SetMode
  // then applies.
  if (!fd_.Valid() || !SetNewFileOwner(fd_.Get(), temp_, &allowed_) || !SetMode(mode)) {
    return Fail(DurableStep::kCreate, errno);
  }
  return {};
}

// For example, mode 0640 with allowed_ 0600 gives the file 0600.
bool DurableFile::SetMode(mode_t mode) { return ::fchmod(fd_.Get(), mode & allowed_) == 0; }

DurableResult DurableFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as EIO rather than retried, so the loop cannot spin.
    if (written <= 0) return Fail(DurableStep::kWrite, written < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

DurableResult DurableFile::Commit() {
  // After a failed Create or Write, Discard has already reset fd_, so a later Commit fails here.
  if (!fd_.Valid()) return Fail(DurableStep::kWrite, EBADF);
  if (options_.syncData && ::fsync(fd_.Get()) != 0) return Fail(DurableStep::kSyncData, errno);
  // close can report delayed write errors, so they count as the data step.
  if (!fd_.Close()) return Fail(DurableStep::kSyncData, errno);
  const int published = options_.replace ? (::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                                         : RenameNoReplace(temp_, target_, false);
  if (published != 0) return Fail(DurableStep::kPublish, published);
  // The temporary's name is gone after the rename, so the destructor must not unlink whatever
  // stands there later.
  made_ = false;
  if (options_.syncFolder) {
    // There is no Discard here: the target already holds the new content, and Replaced() stays
    // true for this step.
    if (const int error = SyncPath(ParentFolderOf(target_))) {
      errno = error;
      return DurableResult{error, DurableStep::kSyncFolder};
    }
  }
  return {};
}

DurableResult WriteFileDurably(const std::string& target, std::string_view bytes, DurableFileOptions options) {
  DurableFile file(target, std::move(options));
  DurableResult result = file.Create();
  if (result.Ok()) result = file.Write(bytes);
  if (result.Ok()) result = file.Commit();
  return result;
}

int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (isDir) {
    // The empty folder reserves the name, since rename over an empty folder succeeds while mkdir
    // fails if the name is taken.
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int err = errno;
    ::rmdir(to.c_str());  // still ours only if still empty; rmdir leaves it otherwise
    return err;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(to.c_str());
  return err;
}

int SyncPath(const std::string& path) {
  const kobj::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) return errno;
  return ::fsync(fd.Get()) == 0 ? 0 : errno;
}

std::string ParentFolderOf(const std::string& path) {
  // Examples: "a/b//" trims to end 3 and gives "a"; "/" gives "/"; "" gives "." because end is 0.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  if (end == 0 || slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace amwin
