// Compound files (OLE2) for tests, written by libgsf's own tool (`gsf createole`, package libgsf-bin) from a
// folder: names with a '/' become a storage and a stream in it. A missing tool fails the test that asks.
#pragma once

#include <map>
#include <string>

namespace harness {

// Writes `entries` (name → content) under work/src and makes work/<name>; returns its path.
std::string MakeCompoundFile(const std::string& work, const std::string& name,
                             const std::map<std::string, std::string>& entries);
// A hand-made version 3 compound file: FAT in sector 0, directory in sector 1, one 9-sector stream
// "WordDocument" from sector 2 (sector i holds 512 bytes of 0x20 + 2i: a Word header without the encryption
// bit). `damage` breaks it in one way: "none", "stream chain loop", "directory chain loop", "sector past the
// end", "directory cycle", "root is its own child", "root has a sibling", "stray table slot" (a header FAT slot
// past the FAT's sector count in use).
std::string CraftedCompoundFile(const std::string& damage);
// Sets the class ID of the root storage of a compound file ("{...}" text form).
void SetRootClassId(const std::string& path, const std::string& clsid);

}  // namespace harness
