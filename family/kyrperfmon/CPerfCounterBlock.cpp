// The performance counter block file; see CPerfCounterBlock.h.
#include "family/kyrperfmon/CPerfCounterBlock.h"

#include <ctime>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

const char kMagic[8] = {'A', 'M', 'P', 'E', 'R', 'F', 'C', '\0'};

// The file's fixed head; the counters follow it, each 4-byte aligned since the mapping is page aligned.
struct BlockHeader {
  char magic[8];
  uint32_t version;
  uint32_t headerSize;
  uint32_t counterCount;
  uint32_t writerPid;
  uint64_t createdAt;  // seconds since 1970
};
static_assert(sizeof(BlockHeader) == 32);

constexpr ULONGLONG kFileSize = sizeof(BlockHeader) + CPerfCounterBlock::kCounterCount * sizeof(LONG);

std::string FileName(const std::wstring& name) {
  std::string file = amwin::ToUtf8(name);
  for (char& c : file) {
    if (c == '/' || c == '\\') c = '_';
  }
  return file + ".perf";
}

}  // namespace

std::string CPerfCounterBlock::WriterPath(const std::wstring& name) {
  return amwin::RootFolder("run") + "/" + FileName(name);
}

std::string CPerfCounterBlock::ReaderPath(const std::wstring& name) {
  return amwin::InstallRoot() + "/run/" + FileName(name);
}

BOOL CPerfCounterBlock::Create(const std::string& path) {
  Close();
  std::string temporary = path + ".new." + std::to_string(::getpid());
  std::wstring wideTemporary = amwin::FromUtf8(temporary);
  ::unlink(temporary.c_str());  // a leftover of a crashed writer with our pid
  if (!m_file.Open(wideTemporary.c_str(), TRUE, kFileSize)) return FALSE;
  BlockHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.headerSize = sizeof(BlockHeader);
  header.counterCount = kCounterCount;
  header.writerPid = static_cast<uint32_t>(::getpid());
  header.createdAt = static_cast<uint64_t>(::time(nullptr));
  std::memcpy(m_file.GetData(), &header, sizeof header);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    DWORD error = amwin::SetLastErrorFromErrno();
    m_file.Close();
    ::unlink(temporary.c_str());
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL CPerfCounterBlock::OpenForRead(const std::string& path) {
  Close();
  std::wstring widePath = amwin::FromUtf8(path);
  if (!m_file.Open(widePath.c_str(), FALSE)) return FALSE;
  BlockHeader header{};
  bool valid = m_file.GetLength() >= sizeof header;
  if (valid) {
    std::memcpy(&header, m_file.GetData(), sizeof header);
    valid = std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.version == kVersion &&
            header.headerSize == sizeof header && header.counterCount == kCounterCount &&
            m_file.GetLength() >= kFileSize;
  }
  if (!valid) {
    m_file.Close();
    SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  return TRUE;
}

const LONG* CPerfCounterBlock::CounterBase() const {
  if (!m_file.IsMapped() || m_file.GetData() == nullptr) return nullptr;
  return reinterpret_cast<const LONG*>(m_file.GetData() + sizeof(BlockHeader));
}

LONG* CPerfCounterBlock::GetCounter(DWORD index) {
  if (index >= kCounterCount || !m_file.IsWritable()) return nullptr;
  return const_cast<LONG*>(CounterBase()) + index;
}

LONG CPerfCounterBlock::ReadCounter(DWORD index) const {
  const LONG* base = CounterBase();
  if (base == nullptr || index >= kCounterCount) return 0;
  // A writer changes the value with atomic operations; read it the same way.
  return __atomic_load_n(base + index, __ATOMIC_RELAXED);
}

DWORD CPerfCounterBlock::GetCounterCount() const { return CounterBase() != nullptr ? kCounterCount : 0; }

DWORD CPerfCounterBlock::GetWriterPid() const {
  if (CounterBase() == nullptr) return 0;
  BlockHeader header{};
  std::memcpy(&header, m_file.GetData(), sizeof header);
  return header.writerPid;
}
