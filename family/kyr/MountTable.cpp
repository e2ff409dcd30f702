// mountinfo reader; see MountTable.h. The line format: id parent major:minor root mount-point options
// [optional fields...] - fstype source super-options.
#include "family/kyr/MountTable.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace {

// Decodes backslash escapes of exactly three octal digits whose first is 0 to 3, so the value fits
// a byte. "a\040b" becomes "a b"; any other backslash is kept as it is.
std::string DecodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool ParseLine(const std::string& line, MountEntry& entry) {
  std::istringstream in(line);
  std::string id, parent, device, root, mountPoint, options;
  if (!(in >> id >> parent >> device >> root >> mountPoint >> options)) return false;
  std::string field;
  // Skips the optional fields up to the "-" separator; a line that lacks it is rejected.
  while (in >> field && field != "-") {
  }
  if (field != "-") return false;
  std::string fsType, source;
  if (!(in >> fsType >> source)) return false;
  // The major:minor field must hold two unsigned numbers, as in "8:1".
  if (std::sscanf(device.c_str(), "%u:%u", &entry.major, &entry.minor) != 2) return false;
  entry.mountPoint = DecodeOctal(mountPoint);
  entry.fsType = fsType;
  entry.source = DecodeOctal(source);
  // Only absolute mount points are kept.
  return !entry.mountPoint.empty() && entry.mountPoint[0] == '/';
}

// Whether `mountPoint` is `path` or one of its parent folders.
bool Holds(const std::string& mountPoint, const std::string& path) {
  // The root holds every absolute path.
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  // The match must end at a '/' or at the end of the path, so "/data" holds "/data/q" but not
  // "/database".
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

bool IsOneOf(const std::string& type, std::initializer_list<const char*> types) {
  for (const char* t : types) {
    if (type == t) return true;
  }
  return false;
}

}  // namespace

bool MountEntry::IsNetworkFileSystem() const {
  return IsOneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs"});
}

bool MountEntry::IsVolatileOrReadOnlyMedium() const { return IsOneOf(fsType, {"tmpfs", "ramfs", "iso9660", "udf"}); }

MountTable MountTable::Current() {
  // An unreadable file leaves the text empty, and the table then has no entries.
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return Parse(text.str());
}

MountTable MountTable::Parse(std::string_view text) {
  MountTable table;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    MountEntry entry;
    if (ParseLine(line, entry)) table.entries_.push_back(entry);
  }
  return table;
}

bool MountTable::Find(const std::string& path, MountEntry& entry) const {
  const MountEntry* best = nullptr;
  for (const MountEntry& candidate : entries_) {
    if (!Holds(candidate.mountPoint, path)) continue;
    // Using >= lets a later line of the same length win, so of mounts stacked on one point, the
    // last one listed is chosen.
    if (best == nullptr || candidate.mountPoint.size() >= best->mountPoint.size()) best = &candidate;
  }
  if (best == nullptr) return false;
  entry = *best;
  return true;
}
