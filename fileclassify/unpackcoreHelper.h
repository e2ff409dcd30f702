// Loads the file decomposition engine library (ContentAccess/libunpackcore.so under the installation folder)
// once per process and hands out engine objects through its two exports. The library stays loaded when its last
// engine goes (the message model makes an engine for each text part, and loading the library again each time
// cost more than classifying); only when no engine is alive and the installation folder moved is it unloaded
// and the one there loaded. Process-wide by nature: one library, serialised by one lock.
#pragma once

#include <string>

#include "family/unpackcore/IFileDecompEngine.h"

class unpackcoreHelper {
 public:
  // True when the library is loaded with both exports (loading it when needed).
  static bool Load();
  // A new engine, or null when the library or its export is missing.
  static IFileDecompEngine* Create();
  // Destroys an engine (the library stays).
  static void Destroy(IFileDecompEngine* engine);
  // The library's path as Load uses it.
  static std::string LibraryPath();
};
