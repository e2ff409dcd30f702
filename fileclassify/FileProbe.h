// What one classification knows of its file: the path, the lower-case extension, the first and last 512
// bytes (each read once, on first need, through one open descriptor) and the open compound-document storage.
// Everything is released when the probe goes, so nothing stays open between classifications.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/Storage.h"
#include "platform/win/OwnedFd.h"

class FileProbe {
 public:
  static constexpr uint32_t kBufferSize = 512;

  explicit FileProbe(const std::wstring& path);
  FileProbe(const FileProbe&) = delete;
  FileProbe& operator=(const FileProbe&) = delete;

  const std::wstring& Path() const { return m_path; }
  const std::string& Utf8Path() const { return m_utf8Path; }
  // ".jpg" for "/x/photo.JPG"; empty when the name has no extension.
  const std::wstring& Extension() const { return m_extension; }

  const uint8_t* Head();
  uint32_t HeadLength();
  const uint8_t* Tail();
  uint32_t TailLength();

  IStorage* Storage() const { return m_storage.Get(); }
  IStorage** StorageOut() { return m_storage.Out(); }

  // The extension of a path's last component, lower-cased, with its dot.
  static std::wstring ExtensionOf(const std::wstring& path);

 private:
  bool Open();

  std::wstring m_path;
  std::string m_utf8Path;
  std::wstring m_extension;
  amwin::kobj::OwnedFd m_fd;
  bool m_opened = false;
  bool m_headRead = false;
  bool m_tailRead = false;
  uint8_t m_head[kBufferSize] = {};
  uint32_t m_headLength = 0;
  uint8_t m_tail[kBufferSize] = {};
  uint32_t m_tailLength = 0;
  amcom::ComPtr<IStorage> m_storage;
};
