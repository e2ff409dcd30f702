// The file decomposition engine as its users see it: a shared object (ContentAccess/libunpackcore.so under the
// installation root) loaded at run time, exporting CreateFileDecompEngine and DestroyFileDecompEngine. An engine
// object belongs to one user at a time; the library may be unloaded once Destroy reports the last engine gone.
// The file IDs it answers are in FileIds.h.
#pragma once

#include <cstdint>

namespace unpackcore {

// GetFileState's answer for a document that needs a password to open.
constexpr int32_t kStatePasswordProtected = 11;
constexpr int32_t kStateNone = 0;

}  // namespace unpackcore

struct IFileDecompEngine {
  // The engine's file ID for the file at `utf8Path`; false when it cannot tell (or cannot read the file).
  virtual bool GetFileID(const char* utf8Path, int32_t* fileId) = 0;
  // The usual extension (with its dot) of a file ID, as the user's file-type table names it. The engine uses it
  // to choose between IDs that share one structure.
  virtual void RegisterCommonExtension(int32_t fileId, const wchar_t* extension) = 0;
  // The file's state: unpackcore::kStatePasswordProtected for an encrypted document, else kStateNone.
  virtual int32_t GetFileState(const char* utf8Path) = 0;

 protected:
  ~IFileDecompEngine() = default;
};

extern "C" {
typedef IFileDecompEngine* (*CreateFileDecompEngineFn)();
// True when the engine was the library's last one.
typedef bool (*DestroyFileDecompEngineFn)(IFileDecompEngine* engine);
}
