// The engine's bounded view of one file: its size, its first 4 KiB, and further reads at an offset, each capped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/OwnedFd.h"

namespace unpackcore {

class FileHead {
 public:
  static constexpr uint32_t kHeadSize = 4096;

  // Opens the file; Valid() is false when it cannot be opened or is not a regular file.
  explicit FileHead(const std::string& utf8Path);

  bool Valid() const { return m_fd.Valid(); }
  const std::string& Path() const { return m_path; }
  uint64_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_head.data(); }
  uint32_t Length() const { return static_cast<uint32_t>(m_head.size()); }
  // Whether the head holds `bytes` at `offset`.
  bool HasAt(uint32_t offset, const void* bytes, uint32_t count) const;
  // Up to `count` bytes at `offset`.
  std::vector<uint8_t> ReadAt(uint64_t offset, uint32_t count) const;

 private:
  std::string m_path;
  amwin::kobj::OwnedFd m_fd;
  uint64_t m_size = 0;
  std::vector<uint8_t> m_head;
};

// Little-endian reads within a buffer; 0 past its end.
uint16_t Le16(const std::vector<uint8_t>& data, size_t at);
uint32_t Le32(const std::vector<uint8_t>& data, size_t at);

}  // namespace unpackcore
