// The files behind a named kernel object; see SharedObjectFile.h.
#include "platform/win/SharedObjectFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/ObjectFolder.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace amwin::kobj {

namespace {

constexpr uint32_t kMagic = 0x6B6F626Au;  // "jbok"
constexpr size_t kFileSize = 8192;
constexpr size_t kStateOffset = 64;
constexpr size_t kLongestStem = 160;
constexpr int kOpenAttempts = 1000;
// The guard and the open mark are held for short steps only: one held longer is not one of our steps at work
// (a stopped process, or another account holding what it can open), and the caller fails rather than wait.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(50);

struct Header {
  uint32_t magic;
  uint32_t kind;
  uint32_t wake;
};

std::wstring_view WithoutNamespace(std::wstring_view name) {
  for (std::wstring_view prefix : {std::wstring_view(L"Global\\"), std::wstring_view(L"Local\\")}) {
    if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
  }
  return name;
}

uint64_t Fnv1a(std::string_view bytes, uint64_t basis) {
  uint64_t hash = basis;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

void AppendHex(std::string& out, uint64_t value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

int FlockRetrying(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// `operation` (LOCK_EX or LOCK_SH) without waiting, tried again for kLockWait; false with EWOULDBLOCK then.
bool FlockBounded(int fd, int operation) {
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  auto pause = kFirstPause;
  for (;;) {
    if (FlockRetrying(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

bool SharedObjectFile::IsUnnamed(LPCWSTR name) { return name == nullptr || WithoutNamespace(name).empty(); }

std::string SharedObjectFile::PathStem(std::wstring_view name) {
  const std::string bytes = amwin::ToUtf8(WithoutNamespace(name));
  std::string stem;
  for (unsigned char c : bytes) {
    if (IsPlain(c)) {
      stem += static_cast<char>(c);
    } else {
      stem += '%';
      AppendHex(stem, c, 2);
    }
  }
  if (stem.size() > kLongestStem) {
    stem.resize(kLongestStem - 33);
    stem += '~';
    AppendHex(stem, Fnv1a(bytes, 0xCBF29CE484222325ull), 16);
    AppendHex(stem, Fnv1a(bytes, 0x84222325CBF29CE4ull), 16);
  }
  return amwin::NamedObjectFolder() + "/sync." + stem;
}

std::unique_ptr<SharedObjectFile> SharedObjectFile::Open(const std::string& stem, ObjectKind kind, bool create,
                                                         const std::function<bool(SharedObjectFile&)>& init,
                                                         bool* existed) {
  // Another round is needed only when the object's last user removed the files between our open and our
  // guard, which takes another process ending the object each time.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    std::unique_ptr<SharedObjectFile> file(new SharedObjectFile);
    if (!file->OpenFiles(stem, create)) return nullptr;
    bool removed = false;
    if (file->Attach(kind, create, init, existed, &removed)) return file;
    if (!removed) return nullptr;
  }
  SetLastError(ERROR_BUSY);
  return nullptr;
}

SharedObjectFile::~SharedObjectFile() {
  if (map_ != nullptr) ::munmap(map_, kFileSize);
  if (state_.Valid() && use_.Valid() && own_.Valid()) RemoveIfLast();
}

bool SharedObjectFile::Attach(ObjectKind kind, bool create, const std::function<bool(SharedObjectFile&)>& init,
                              bool* existed, bool* removed) {
  Guard guard(*this);
  if (!guard.Held()) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  if (StateFileRemoved()) {
    *removed = true;
    return false;
  }
  if (FlockRetrying(use_.Get(), LOCK_EX | LOCK_NB) == 0) {
    if (!create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    if (!MapFresh(kind) || !init(*this)) return false;
    *existed = false;
  } else {
    if (errno != EWOULDBLOCK) {
      amwin::SetLastErrorFromErrno();
      return false;
    }
    if (!MapExisting(kind)) return false;
    *existed = true;
  }
  // Under the guard none of our steps holds the exclusive lock now; a holder outside them is not waited for.
  if (!FlockBounded(use_.Get(), LOCK_SH)) {
    if (errno == EWOULDBLOCK) {
      SetLastError(ERROR_BUSY);
    } else {
      amwin::SetLastErrorFromErrno();
    }
    return false;
  }
  return true;
}

// The last process to close the object removes its files, so that names used once (one per archive, say) do
// not pile up in the objects' folder. The state file goes last: whoever opened it before it went notices, once
// it holds the guard, that it was removed, and opens afresh.
void SharedObjectFile::RemoveIfLast() {
  Guard guard(*this);
  if (!guard.Held() || StateFileRemoved() || FlockRetrying(use_.Get(), LOCK_EX | LOCK_NB) != 0) return;
  ::unlink((stem_ + ".own").c_str());
  ::unlink((stem_ + ".use").c_str());
  ::unlink((stem_ + ".obj").c_str());
}

bool SharedObjectFile::StateFileRemoved() const {
  struct stat info {};
  return ::fstat(state_.Get(), &info) != 0 || info.st_nlink == 0;
}

void* SharedObjectFile::State() const { return static_cast<char*>(map_) + kStateOffset; }

uint32_t* SharedObjectFile::WakeWord() const { return &static_cast<Header*>(map_)->wake; }

bool SharedObjectFile::OpenFiles(const std::string& stem, bool create) {
  stem_ = stem;
  state_.Reset(amwin::OpenNamedObjectFile(stem + ".obj", create));
  if (state_.Valid()) use_.Reset(amwin::OpenNamedObjectFile(stem + ".use", create));
  if (use_.Valid()) own_.Reset(amwin::OpenNamedObjectFile(stem + ".own", create));
  if (own_.Valid()) return true;
  if (errno == ENOENT && !create) {
    SetLastError(ERROR_FILE_NOT_FOUND);
  } else {
    amwin::SetLastErrorFromErrno();
  }
  return false;
}

bool SharedObjectFile::MapFresh(ObjectKind kind) {
  // Truncating first zeroes whatever an earlier life of the object left behind.
  if (::ftruncate(state_.Get(), 0) != 0 || ::ftruncate(state_.Get(), kFileSize) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  map_ = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, state_.Get(), 0);
  if (map_ == MAP_FAILED) {
    map_ = nullptr;
    amwin::SetLastErrorFromErrno();
    return false;
  }
  auto* header = static_cast<Header*>(map_);
  header->magic = kMagic;
  header->kind = static_cast<uint32_t>(kind);
  return true;
}

bool SharedObjectFile::MapExisting(ObjectKind kind) {
  struct stat info {};
  if (::fstat(state_.Get(), &info) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  if (static_cast<size_t>(info.st_size) != kFileSize) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  map_ = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, state_.Get(), 0);
  if (map_ == MAP_FAILED) {
    map_ = nullptr;
    amwin::SetLastErrorFromErrno();
    return false;
  }
  const auto* header = static_cast<const Header*>(map_);
  if (header->magic != kMagic) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (header->kind != static_cast<uint32_t>(kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

SharedObjectFile::Guard::Guard(const SharedObjectFile& file)
    : fd_(file.state_.Get()), held_(FlockBounded(fd_, LOCK_EX)) {}

SharedObjectFile::Guard::~Guard() {
  if (held_) ::flock(fd_, LOCK_UN);
}

}  // namespace amwin::kobj
