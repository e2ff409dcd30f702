// The host-filled settings store: one instance per process, guarded so a host may change values between parses.
#include "family/bytebuf/PelkConfig.h"

#include <memory>

namespace {

// Guards only the creation, destruction and lookup of g_instance; the values inside the instance
// are guarded by its own m_lock.
std::mutex g_instanceLock;
std::unique_ptr<PelkConfig> g_instance;

}  // namespace

PelkConfig* PelkConfig::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  return g_instance.get();
}

PelkConfig* PelkConfig::CreateInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // A repeated call returns the existing instance with its values intact.
  if (!g_instance) g_instance.reset(new PelkConfig());
  return g_instance.get();
}

void PelkConfig::DestroyInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  g_instance.reset();
}

void PelkConfig::SetValue(const char* name, const char* value) {
  if (name == nullptr) return;
  if (value == nullptr) {
    // Done before taking m_lock, because RemoveValue takes it itself and std::mutex is not
    // recursive.
    RemoveValue(name);
    return;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Inserts the name or overwrites its current value.
  m_values[name] = value;
}

void PelkConfig::RemoveValue(const char* name) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_values.erase(name);
}

void PelkConfig::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_values.clear();
}

BOOL PelkConfig::GetValue(const char* name, CBufferEx<char>& value) const {
  // Emptied before any check, so every FALSE return leaves the value empty.
  value.Empty();
  if (name == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_values.find(name);
  if (it == m_values.end()) return FALSE;
  // Copies the stored bytes into the caller's buffer while the lock is still held.
  value = std::string_view(it->second);
  return TRUE;
}
