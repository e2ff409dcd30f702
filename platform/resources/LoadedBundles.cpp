// The counted list of open bundles behind LoadLibrary, FreeLibrary and GetModuleHandle.
#include "platform/resources/LoadedBundles.h"

#include <filesystem>
#include <system_error>

#include "platform/win/WinError.h"

namespace amres {

LoadedBundles& LoadedBundles::Instance() {
  static LoadedBundles instance;
  return instance;
}

LoadedBundles::LoadedBundles() : m_process(std::make_shared<ResourceBundle>()) {}

std::string LoadedBundles::Key(const std::string& folder) {
  std::error_code ec;
  // Canonical paths make "a/../b" and "b" the same entry; if that fails the lexically normalized
  // path is used instead.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  return ec ? std::filesystem::path(folder).lexically_normal().string() : canonical.string();
}

HMODULE LoadedBundles::Acquire(const std::string& folder) {
  // The key is computed before locking, so its filesystem access runs outside the mutex.
  const std::string key = Key(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [handle, entry] : m_open) {
    if (entry.folder == key) {
      ++entry.uses;
      return handle;
    }
  }
  // Loading runs under the lock, so two threads acquiring the same folder cannot both load it.
  std::shared_ptr<const ResourceBundle> bundle = ResourceBundle::Load(folder);
  if (!bundle) return nullptr;
  // The handle is the bundle's address and stays valid while this entry holds the bundle.
  HMODULE handle = const_cast<ResourceBundle*>(bundle.get());
  m_open[handle] = Entry{key, std::move(bundle), 1};
  return handle;
}

BOOL LoadedBundles::Release(HMODULE module) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The process module is never counted, so releasing it always succeeds.
  if (module != nullptr && module == m_process.get()) return TRUE;
  const auto it = m_open.find(module);
  if (it == m_open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Erasing drops only this list's reference; a bundle still held through Get stays alive until
  // that holder lets go.
  if (--it->second.uses == 0) m_open.erase(it);
  return TRUE;
}

HMODULE LoadedBundles::Find(const std::string& folder) const {
  const std::string key = Key(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [handle, entry] : m_open) {
    if (entry.folder == key) return handle;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

std::shared_ptr<const ResourceBundle> LoadedBundles::Get(HMODULE module) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (module != nullptr && module == m_process.get()) return m_process;
  const auto it = m_open.find(module);
  return it == m_open.end() ? nullptr : it->second.bundle;
}

HMODULE LoadedBundles::ProcessModule() const {
  return const_cast<ResourceBundle*>(m_process.get());
}

}  // namespace amres
