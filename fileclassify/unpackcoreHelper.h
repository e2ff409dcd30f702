// Loads the file decomposition engine library (ContentAccess/libunpackcore.so under the installation folder)
// once per process and hands out engine objects through its two exports. When the engine reports that its last
// object is gone the library is unloaded, so the next Load takes the one the installation holds then.
// Process-wide by nature: one library, serialised by one lock.
#pragma once

#include <string>

#include "family/unpackcore/IFileDecompEngine.h"

class unpackcoreHelper {
 public:
  // True when the library is loaded with both exports (loading it when needed).
  static bool Load();
  // A new engine, or null when the library or its export is missing.
  static IFileDecompEngine* Create();
  // Destroys an engine; unloads the library when that was the engine's last object.
  static void Destroy(IFileDecompEngine* engine);
  // The library's path as Load uses it.
  static std::string LibraryPath();
};
