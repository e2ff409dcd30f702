// Cabinet files unpacked through libmspack (every cabinet compression method, Quantum included, which libarchive
// lacks): members written flat through a FlatFolderWriter, with their DOS times and only the read-only
// attribute kept; a member continued in a next cabinet is not followed.
#pragma once

#include <string>

#include "mimeletter/FlatFolderWriter.h"

namespace mimeletter {

class CabExtractor {
 public:
  // Unpacks `cabinet` through `writer` (a counting writer only reads every member back). Results as
  // ArchiveExtractor; `members` receives how many members came out whole.
  static int Extract(const std::wstring& cabinet, FlatFolderWriter& writer, const ArchiveLimits& limits,
                     uint32_t& members);
};

}  // namespace mimeletter
