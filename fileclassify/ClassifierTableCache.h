// The classifier's parsed file-type table, shared by every classifier object of the process. Parsing the
// built-in table is most of what an Initialize costs, and the message model makes a classifier object for each
// text part; so the table is parsed once and handed out read-only. Process-wide by nature (one table for the
// installation); thread-safe. The user file is parsed again when its status (inode, size, times) changed, so an
// edited user file still counts from the next Initialize on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FileTypeTable;

class ClassifierTableCache {
 public:
  // The file IDs the parse handed on, in its order, each with its type's common extension: what a new engine
  // is told, as the first parse told the engine then.
  typedef std::vector<std::pair<int32_t, std::wstring>> FileIds;

  struct Table {
    std::shared_ptr<const FileTypeTable> table;  // read-only from here on
    std::shared_ptr<const FileIds> fileIds;
    bool builtInLoaded = false;
  };

  // The table of the built-in table and the user file at `userFile` (see LoadClassifierTable).
  static Table Get(const std::string& userFile);
};
