// Compound files (OLE2) for tests, written by libgsf's own tool (`gsf createole`, package libgsf-bin) from a
// folder: names with a '/' become a storage and a stream in it. A missing tool fails the test that asks.
#pragma once

#include <map>
#include <string>

namespace harness {

// Writes `entries` (name → content) under work/src and makes work/<name>; returns its path.
std::string MakeCompoundFile(const std::string& work, const std::string& name,
                             const std::map<std::string, std::string>& entries);
// Sets the class ID of the root storage of a compound file ("{...}" text form).
void SetRootClassId(const std::string& path, const std::string& clsid);

}  // namespace harness
