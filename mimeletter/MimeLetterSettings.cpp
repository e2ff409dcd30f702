// The message model's process-wide state; see MimeLetterSettings.h.
#include "mimeletter/MimeLetterSettings.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include "family/propstore/amSharedSemaphore.h"
#include "family/qelregistry/QELRegistry.h"

namespace mimeletter {

const SettingsValues& Settings() {
  static const SettingsValues values = [] {
    const ServerRegistry server = QELRegistry::getServerRegistry();
    return SettingsValues{server.getMimeLetterMaxDepth(), server.isDecompressionEnabled(),
                          server.getMaxFilesToDecompress(), server.isBidiDecodingDisabled(),
                          server.getMaxBytesToDecompress(), server.getDecompressCpuSeconds()};
  }();
  return values;
}

amSharedSemaphore& PathSemaphore() {
  static std::mutex guard;
  static amSharedSemaphore* semaphore = nullptr;
  static pid_t owner = 0;
  const std::lock_guard<std::mutex> lock(guard);
  if (semaphore == nullptr || owner != getpid()) {
    // A forked child opens the name anew: the object it inherited shares its parent's lock state. That object is
    // left alone (closing it could take the parent's lock files with it).
    semaphore = new amSharedSemaphore(L"Ambrel::CreatePathString");
    owner = getpid();
  }
  return *semaphore;
}

uint32_t NextUniqueNumber() {
  static uint32_t counter = [] {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<uint32_t>(std::rand() % 32768);  // the 0..32767 of the original's runtime
  }();
  return counter++;
}

}  // namespace mimeletter
