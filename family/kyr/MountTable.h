// Which mounted file system holds a path, read from /proc/self/mountinfo. The folder checks of the
// settings pages ask it whether a folder is on a network file system or on a kind of medium that must
// not hold queues.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
  std::string mountPoint;  // octal escapes (\040 for a blank) decoded
  std::string fsType;      // with its subtype, as "fuse.sshfs"
  std::string source;
  unsigned int major = 0;
  unsigned int minor = 0;

  // NFS, CIFS/SMB or sshfs.
  bool IsNetworkFileSystem() const;
  // Memory (tmpfs, ramfs) or an optical medium (iso9660, udf): no place for mail that must survive.
  bool IsVolatileOrReadOnlyMedium() const;
};

class MountTable {
 public:
  // The table of this process's mount namespace; empty when /proc cannot be read.
  static MountTable Current();
  // The lines of a mountinfo text; a line that does not parse is skipped.
  static MountTable Parse(std::string_view text);

  // The mount that holds the absolute, symlink-free `path`: the longest mount point that is the path or
  // one of its parents, the last mounted of equals. False when the table has none (an empty table).
  bool Find(const std::string& path, MountEntry& entry) const;

  const std::vector<MountEntry>& Entries() const { return entries_; }

 private:
  std::vector<MountEntry> entries_;
};
