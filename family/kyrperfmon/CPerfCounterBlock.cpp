// The performance counter block file; see CPerfCounterBlock.h.
#include "family/kyrperfmon/CPerfCounterBlock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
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
// 8 bytes of magic, four 4-byte fields and an 8-byte time add up to 32 with no padding. The
// reader's checks rely on the version at offset 8, the header size at 12 and the counter count at
// 16.
static_assert(sizeof(BlockHeader) == 32);

// The 32 header bytes plus 64 counters of 4 bytes give 288 bytes, the exact size a reader must
// get.
constexpr ULONGLONG kFileSize = sizeof(BlockHeader) + CPerfCounterBlock::kCounterCount * sizeof(LONG);

// Separators are replaced so that a name such as "a/b" becomes "a_b.perf" and stays inside the run
// folder.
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
  // Only composes the path and creates nothing, unlike the writer's form.
  return amwin::InstallRoot() + "/run/" + FileName(name);
}

BOOL CPerfCounterBlock::Create(const std::string& path) {
  Close();
  // The temporary name carries the pid, so two processes creating the same block never share a
  // temporary file.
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
  // The header goes into the mapping before the rename, so the file appears at path already
  // complete.
  std::memcpy(m_file.GetData(), &header, sizeof header);
  // rename replaces any file at path in one step. The mapping stays attached to the renamed file,
  // so counters changed later land in the published block.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The error is taken from errno before Close and unlink, which could change it.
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
  // Opened as root opens what another account could put at a name: no link, FIFO or second name.
  const amwin::kobj::OwnedFd fd(amwin::OpenUnfollowed(path, O_RDONLY));
  if (!fd.Valid()) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  // Reads at most kFileSize bytes; anything beyond that in a longer file is ignored.
  std::vector<BYTE> block(kFileSize);
  size_t got = 0;
  while (got < block.size()) {
    const ssize_t n = ::pread(fd.Get(), block.data() + got, block.size() - got, static_cast<off_t>(got));
    // An interrupted read is retried. A read error or end of file stops the loop, and the size
    // check below refuses the partial result. For example, a file cut to 32 bytes gives got 32 and
    // ERROR_BAD_FORMAT.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  BlockHeader header{};
  // The vector was zero-filled when constructed, so the header copy is defined even when the file
  // was shorter.
  std::memcpy(&header, block.data(), sizeof header);
  if (got != block.size() || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
      header.headerSize != sizeof header || header.counterCount != kCounterCount) {
    SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  // The copy replaces m_copy only after every check passes. Because Close ran first, a refused
  // file leaves the object closed, and ReadCounter then answers 0.
  m_copy = std::move(block);
  return TRUE;
}

void CPerfCounterBlock::Close() {
  m_file.Close();
  m_copy.clear();
}

const BYTE* CPerfCounterBlock::Data() const {
  // A writer reads its own mapping, so ReadCounter shows its live values, while a reader sees its
  // copy.
  if (m_file.IsMapped()) return m_file.GetData();
  return m_copy.empty() ? nullptr : m_copy.data();
}

const LONG* CPerfCounterBlock::CounterBase() const {
  const BYTE* data = Data();
  // The counters start right after the 32-byte header.
  return data == nullptr ? nullptr : reinterpret_cast<const LONG*>(data + sizeof(BlockHeader));
}

LONG* CPerfCounterBlock::GetCounter(DWORD index) {
  // Only a writable mapping hands out counters; a reader's copy answers null.
  if (index >= kCounterCount || !m_file.IsWritable()) return nullptr;
  return const_cast<LONG*>(CounterBase()) + index;
}

LONG CPerfCounterBlock::ReadCounter(DWORD index) const {
  const LONG* base = CounterBase();
  if (base == nullptr || index >= kCounterCount) return 0;
  // A writer changes the value with atomic operations; read it the same way.
  return __atomic_load_n(base + index, __ATOMIC_RELAXED);
}

// Answers 64 while a block is open and 0 otherwise.
DWORD CPerfCounterBlock::GetCounterCount() const { return CounterBase() != nullptr ? kCounterCount : 0; }

DWORD CPerfCounterBlock::GetWriterPid() const {
  if (CounterBase() == nullptr) return 0;
  BlockHeader header{};
  // The header is copied into a local struct rather than read through a cast of the byte buffer.
  std::memcpy(&header, Data(), sizeof header);
  return header.writerPid;
}
