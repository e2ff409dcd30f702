// The record of open message files.
#include "Common/amACEFramework/amACEFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "family/qelplatform/Tracer.h"
#include "platform/win/Utf8.h"

amACEFileManager& amACEFileManager::Instance() {
  static amACEFileManager manager;
  return manager;
}

int amACEFileManager::OpenFile(LPCWSTR lpszPath, int flags) {
  if (lpszPath == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const std::string path = amwin::ToUtf8(lpszPath);
  // Received mail is no business of other local users: the owner writes, the service's group reads. The
  // open runs outside the lock (creating a file waits for its folder); a fresh handle cannot be in the
  // record, since CloseFile forgets a handle before closing it.
  const int handle = ::open(path.c_str(), (flags & ~kOverlappedFlag) | O_CLOEXEC, 0640);
  if (handle < 0) return -1;
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_FileMap.count(handle) != 0) Tracer::Assert("m_FileMap.count( ret_val ) == 0", __FILE__, __LINE__);
  m_FileMap[handle] = handle;
  return handle;
}

bool amACEFileManager::CloseFile(int& handle) {
  int file = -1;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    auto found = m_FileMap.find(handle);
    if (found == m_FileMap.end()) {
      Tracer::Assert("0", __FILE__, __LINE__);
      return false;
    }
    file = found->second;
    m_FileMap.erase(found);
  }
  // Forgotten first, closed after: the number is reused only once the close is done, and the close (which
  // may write back) holds no other session up.
  handle = -1;
  return ::close(file) == 0;
}

int amACEFileManager::DetachFile(int& handle) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  auto found = m_FileMap.find(handle);
  if (found == m_FileMap.end()) return -1;
  const int file = found->second;
  m_FileMap.erase(found);
  handle = -1;
  return file;
}

void amACEFileManager::CloseAll() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  for (const auto& file : m_FileMap) {
    if (file.second != -1) ::close(file.second);
  }
  m_FileMap.clear();
}

size_t amACEFileManager::GetOpenCount() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_FileMap.size();
}
