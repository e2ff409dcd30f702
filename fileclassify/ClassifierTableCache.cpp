// The process's parsed file-type table; see ClassifierTableCache.h.
#include "fileclassify/ClassifierTableCache.h"

#include <sys/stat.h>

#include <mutex>

#include "fileclassify/FileTypeTable.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "fileclassify/FileTypeTableParser.h"

namespace {

// What tells one state of the user file from another; all zero when it is missing.
struct FileState {
  // When stat fails all fields stay zero. Two missing files then compare equal, while a file that
  // appears or disappears changes the state.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  // Nanoseconds are compared as well as seconds, and ctime is included, so a metadata change or a
  // same-size rewrite also counts as a new state when the file system records it.
  bool operator==(const FileState& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A failed stat returns the default, all-zero state.
FileState StateOf(const std::string& path) {
  FileState state;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return state;
  state.dev = st.st_dev;
  state.ino = st.st_ino;
  state.size = st.st_size;
  state.mtime = st.st_mtim;
  state.ctime = st.st_ctim;
  return state;
}

// The single process-wide entry; `valid` stays false until the first Get.
struct Cached {
  bool valid = false;
  std::string userFile;
  FileState state;
  ClassifierTableCache::Table table;
};

ClassifierTableCache::Table Parse(const std::string& userFile) {
  auto table = std::make_shared<FileTypeTable>();
  auto fileIds = std::make_shared<ClassifierTableCache::FileIds>();
  ClassifierTableCache::Table result;
  // The parser hands each file ID and extension to this callback, which collects them in parse
  // order for later engines.
  FileTypeTableParser parser(*table, [&fileIds](int32_t fileId, const std::wstring& extension) {
    fileIds->emplace_back(fileId, extension);
  });
  std::vector<std::wstring> lines;
  // When the built-in table cannot be read, nothing is parsed and the user file is not read. The
  // result is an empty table with builtInLoaded false.
  result.builtInLoaded = FileTypeTableLoader::ReadBuiltInTable(lines);
  if (result.builtInLoaded) {
    parser.Parse(lines);
    lines.clear();
    // The user file is parsed after the built-in table, into the same table. An unreadable user
    // file leaves the built-in rows as they are.
    if (FileTypeTableLoader::ReadUserFile(userFile, lines)) parser.Parse(lines);
  }
  result.table = std::move(table);
  result.fileIds = std::move(fileIds);
  return result;
}

}  // namespace

ClassifierTableCache::Table ClassifierTableCache::Get(const std::string& userFile) {
  static std::mutex lock;
  static Cached cached;
  // The file is stat'ed before the lock is taken, so the file system call is not serialized among
  // callers.
  const FileState state = StateOf(userFile);
  const std::lock_guard<std::mutex> guard(lock);
  // A built-in table that could not be read is tried again by the next caller.
  if (!cached.valid || cached.userFile != userFile || !(cached.state == state) || !cached.table.builtInLoaded) {
    // Parsing happens under the lock, so concurrent callers wait and then get the new table.
    // Callers still holding the old shared pointers keep the old table alive.
    cached.table = Parse(userFile);
    cached.userFile = userFile;
    cached.state = state;
    cached.valid = true;
  }
  // Copies of the shared pointers are returned; the table stays read-only to every holder.
  return cached.table;
}
