// The engine object: identifies a file by structure (compound files, ZIP packages, PDF, PE, ELF), by archive
// signature, or as HTML, reading a bounded amount of it, and reports encrypted documents.
#pragma once

#include <map>
#include <string>

#include "family/unpackcore/IFileDecompEngine.h"

namespace unpackcore {

class FileDecompEngine : public IFileDecompEngine {
 public:
  bool GetFileID(const char* utf8Path, int32_t* fileId) override;
  void RegisterCommonExtension(int32_t fileId, const wchar_t* extension) override;
  int32_t GetFileState(const char* utf8Path) override;

  virtual ~FileDecompEngine() = default;

 private:
  std::map<std::wstring, int32_t> m_extensionIds;  // lower-case extension with its dot
};

}  // namespace unpackcore
