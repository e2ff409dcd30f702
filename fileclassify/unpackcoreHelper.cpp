// Run-time loading of the decomposition engine library.
#include "fileclassify/unpackcoreHelper.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/win/Utf8.h"

namespace {

// The loaded library; guarded by LibraryLock().
struct EngineLibrary {
  // All three fields are null while no library is loaded; Unload puts them back to that state.
  void* handle = nullptr;
  CreateFileDecompEngineFn create = nullptr;
  DestroyFileDecompEngineFn destroy = nullptr;
};

// Function-local statics are built on first use, and that construction is thread-safe, so the
// library state and its lock exist before any caller needs them.
EngineLibrary& Library() {
  static EngineLibrary library;
  return library;
}

// The lock is recursive because Create takes it and then calls Load, which takes it again on the
// same thread.
std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Called with the lock held, from Destroy. When dlclose fails, the failure is asserted but the
// state is still reset, so the next Load opens the library again.
void Unload() {
  EngineLibrary& library = Library();
  if (library.handle != nullptr && dlclose(library.handle) != 0) {
    Tracer::Assert("Uninitialize()", "..\\unpackcore\\unpackcoreHelper", 198);
  }
  library = EngineLibrary();
}

}  // namespace

std::string unpackcoreHelper::LibraryPath() {
  return amwin::ToUtf8(QELRegistry::getInstallPath()) + "/ContentAccess/libunpackcore.so";
}

bool unpackcoreHelper::Load() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  EngineLibrary& library = Library();
  if (library.handle != nullptr) return true;
  const std::string path = LibraryPath();
  // The path comes from the registry; run as root, only a module nobody else could have put there is loaded.
  std::string checked;
  // MayLoad decides whether the path may be loaded and writes the path to open into `checked`,
  // which dlopen then uses.
  if (!amcom::ServerModuleTable::MayLoad(path, checked)) return false;
  // RTLD_NOW resolves every symbol when the library is opened, so a missing dependency fails here
  // rather than at the first call; RTLD_LOCAL keeps the library's symbols out of the global
  // namespace.
  void* handle = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    Tracer::TraceError("FileClassification: Error Loading DLL : %s\n", path.c_str());
    const char* reason = dlerror();
    if (reason != nullptr) {
      Tracer::TraceError("FileClassification: Error Loading Library - %s\n", reason);
    } else {
      Tracer::TraceError("FileClassification: Error Loading Library\n");
    }
    return false;
  }
  Tracer::TraceLocation("FileClassification: OK Loading DLL : %s\n", path.c_str());
  library.handle = handle;
  library.create = reinterpret_cast<CreateFileDecompEngineFn>(dlsym(handle, "CreateFileDecompEngine"));
  library.destroy = reinterpret_cast<DestroyFileDecompEngineFn>(dlsym(handle, "DestroyFileDecompEngine"));
  if (library.create == nullptr) Tracer::Assert("m_fpCreate", "..\\unpackcore\\unpackcoreHelper", 90);
  if (library.destroy == nullptr) Tracer::Assert("m_fpDestroy", "..\\unpackcore\\unpackcoreHelper", 91);
  if (library.create == nullptr || library.destroy == nullptr) {
    Tracer::TraceError("FileClassification: Error Finding Process Addresses\n");
    return false;
  }
  Tracer::TraceLocation("FileClassification: Process Addresses Detected for Create and Destroy\n");
  return true;
}

IFileDecompEngine* unpackcoreHelper::Create() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  IFileDecompEngine* engine = nullptr;
  try {
    // Load's result is not used here; the check of the create pointer below decides, and any
    // exception from loading or creating becomes a null engine.
    Load();
    if (Library().create == nullptr) {
      Tracer::TraceError("File Classification: unable to create engine\n");
      return nullptr;
    }
    engine = Library().create();
  } catch (...) {
    Tracer::TraceError("catch ... at %s:%d\n", "..\\unpackcore\\unpackcoreHelper", 165);
    engine = nullptr;
  }
  if (engine == nullptr) Tracer::Assert("FALSE", "..\\unpackcore\\unpackcoreHelper", 168);
  return engine;
}

void unpackcoreHelper::Destroy(IFileDecompEngine* engine) {
  // A null engine returns before the lock is taken, so nothing is destroyed or unloaded.
  if (engine == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (Library().destroy == nullptr) {
    Tracer::Assert("FALSE", "..\\unpackcore\\unpackcoreHelper", 203);
    return;
  }
  // destroy returns true once the engine's last object is gone, and only then is the library
  // closed, so the next Load opens it afresh.
  if (Library().destroy(engine)) Unload();
}
