// amregsvr: registers (or with -u unregisters) an in-process server in the registry by calling its
// DllRegisterServer (DllUnregisterServer). Exit status 0 on success.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/win/WinTypes.h"

int main(int argc, char** argv) {
  const bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
  if (argc != 2 && !unregister) {
    std::fprintf(stderr, "usage: amregsvr [-u] MODULE.so\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "amregsvr: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, name));
  if (entry == nullptr) {
    std::fprintf(stderr, "amregsvr: %s has no %s\n", path, name);
    return 1;
  }
  const HRESULT hr = entry();
  if (hr < 0) {
    std::fprintf(stderr, "amregsvr: %s failed with 0x%08X\n", name, static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("amregsvr: %s of %s succeeded\n", name, path);
  return 0;
}
