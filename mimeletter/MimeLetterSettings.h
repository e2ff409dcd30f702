// The message model's process-wide state: the registry settings it reads once per process (on first use, not at
// load time, so no registry access runs inside the loader), the counter behind generated names and the named
// semaphore that serialises path making across processes.
#pragma once

#include <cstdint>

class amSharedSemaphore;

namespace mimeletter {

struct SettingsValues {
  int32_t maxDepth;
  bool decompressionEnabled;
  int32_t maxFilesToDecompress;
  bool bidiDecodingDisabled;
  uint32_t maxBytesToDecompress;   // a message's total
  uint32_t decompressCpuSeconds;   // a message's total
};

const SettingsValues& Settings();

// The semaphore "Ambrel::CreatePathString" (recursive for the thread that holds it).
amSharedSemaphore& PathSemaphore();
// The next value of the process-wide name counter (seeded from rand() after srand(time)); call with the
// path semaphore held.
uint32_t NextUniqueNumber();

}  // namespace mimeletter
