// Loads the file decomposition engine library (ContentAccess/libunpackcore.so under the installation folder)
// once per process, hands out engine objects through its two exports, and unloads it when the library reports
// its last engine destroyed. Process-wide by nature: one library, serialised by one lock.
#pragma once

#include <string>

#include "family/unpackcore/IFileDecompEngine.h"

class unpackcoreHelper {
 public:
  // True when the library is loaded with both exports (loading it when needed).
  static bool Load();
  // A new engine, or null when the library or its export is missing.
  static IFileDecompEngine* Create();
  // Destroys an engine; unloads the library when it was the last one.
  static void Destroy(IFileDecompEngine* engine);
  // The library's path as Load uses it.
  static std::string LibraryPath();
};
