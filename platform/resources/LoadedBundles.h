// The bundles this process has open, as the loader's module list is on Windows: one counted entry per bundle
// folder, so that loading a library twice gives the same handle and it goes away with the last FreeLibrary.
// Process-wide by nature (module handles are valid in every thread); guarded by one mutex.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/resources/ResourceBundle.h"
#include "platform/win/WinTypes.h"

namespace amres {

class LoadedBundles {
 public:
  static LoadedBundles& Instance();

  // Loads the bundle, or counts one more use of it when it is open already. Null with the last error set.
  HMODULE Acquire(const std::string& folder);
  // Counts one use less; the bundle is dropped after the last. FALSE (ERROR_INVALID_HANDLE) for an unknown handle.
  BOOL Release(HMODULE module);
  // The handle of an open bundle without counting a use; null (ERROR_MOD_NOT_FOUND) when it is not open.
  HMODULE Find(const std::string& folder) const;
  // The bundle behind a handle; null for an unknown handle. Callers keep it alive while they use it.
  std::shared_ptr<const ResourceBundle> Get(HMODULE module) const;
  // The program's own module: always there, holds no texts.
  HMODULE ProcessModule() const;

 private:
  struct Entry {
    std::string folder;
    std::shared_ptr<const ResourceBundle> bundle;
    int uses = 0;
  };

  LoadedBundles();
  static std::string Key(const std::string& folder);

  mutable std::mutex m_mutex;
  std::map<HMODULE, Entry> m_open;
  std::shared_ptr<const ResourceBundle> m_process;
};

}  // namespace amres
