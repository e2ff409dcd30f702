// A stand-in decomposition engine for the classifier's tests: answers ID 1711 for every file named *.rec and
// nothing else, so the classifier's own re-check of that ID can be shown.
#include <atomic>
#include <cstring>
#include <new>

#include "family/unpackcore/FileIds.h"
#include "family/unpackcore/IFileDecompEngine.h"

namespace {

std::atomic<int> g_live{0};

class RecordEngine : public IFileDecompEngine {
 public:
  bool GetFileID(const char* utf8Path, int32_t* fileId) override {
    const size_t length = std::strlen(utf8Path);
    if (length < 4 || std::strcmp(utf8Path + length - 4, ".rec") != 0) return false;
    *fileId = unpackcore::FileId::kRecordData;
    return true;
  }
  void RegisterCommonExtension(int32_t, const wchar_t*) override {}
  int32_t GetFileState(const char*) override { return unpackcore::kStateNone; }
  virtual ~RecordEngine() = default;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IFileDecompEngine* CreateFileDecompEngine() {
  ++g_live;
  return new (std::nothrow) RecordEngine();
}

extern "C" __attribute__((visibility("default"))) bool DestroyFileDecompEngine(IFileDecompEngine* engine) {
  delete static_cast<RecordEngine*>(engine);
  return --g_live == 0;
}
