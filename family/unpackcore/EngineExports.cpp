// The library's two exports. The count of live engines tells the loader when the library may go.
#include <atomic>
#include <new>

#include "family/unpackcore/FileDecompEngine.h"

namespace {

std::atomic<int> g_liveEngines{0};  // process-wide by nature: the library's own use count

}  // namespace

extern "C" __attribute__((visibility("default"))) IFileDecompEngine* CreateFileDecompEngine() {
  auto* engine = new (std::nothrow) unpackcore::FileDecompEngine();
  if (engine != nullptr) ++g_liveEngines;
  return engine;
}

extern "C" __attribute__((visibility("default"))) bool DestroyFileDecompEngine(IFileDecompEngine* engine) {
  if (engine == nullptr) return g_liveEngines.load() == 0;
  delete static_cast<unpackcore::FileDecompEngine*>(engine);
  return --g_liveEngines == 0;
}
