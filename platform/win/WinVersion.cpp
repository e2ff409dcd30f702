// Version-info calls over the ELF note the build stamps on programs and shared objects.
#include "platform/win/WinVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/OwnedFd.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

// The note is found by this exact section name, its owner string including the terminator, and
// this note type.
constexpr char kSectionName[] = ".note.amgate.version";
constexpr char kOwner[] = "AmGate";
constexpr uint32_t kNoteType = 1;
constexpr uint32_t kBlockMagic = 0x49564D41;  // "AMVI"

// What GetFileVersionInfoW writes: the header, then the fixed block.
struct VersionBlockHeader {
  DWORD magic;
  // Less than the full 60 bytes when the caller's buffer was short.
  DWORD length;  // bytes of the block actually present, header included
};
// 8 header bytes plus the 52-byte fixed block, 60 in all.
constexpr DWORD kBlockSize = sizeof(VersionBlockHeader) + sizeof(VS_FIXEDFILEINFO);

// Reads exactly `size` bytes at `offset`; false on a short file or an error.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    // A read cut short by a signal is retried; end of file (0 bytes) fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ELF note names and descriptors are padded to 4 bytes: 7 becomes 8, 52 stays 52.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The fixed block in a note section's bytes, when one of its notes is ours and well formed.
std::optional<VS_FIXEDFILEINFO> FindNote(const std::vector<char>& notes) {
  uint64_t pos = 0;
  // Each note starts with three 32-bit words: name size, descriptor size, type.
  while (pos + 12 <= notes.size()) {
    uint32_t header[3];
    std::memcpy(header, notes.data() + pos, sizeof header);
    uint64_t name = pos + 12;
    uint64_t desc = name + Align4(header[0]);
    // Example: a 7-byte owner pads to 8, so the descriptor starts 20 bytes after the note and a
    // 52-byte descriptor ends 72 bytes after it.
    uint64_t next = desc + Align4(header[1]);
    if (next > notes.size()) return std::nullopt;
    // The owner is compared with its terminating zero, since its size includes it.
    if (header[0] == sizeof kOwner && std::memcmp(notes.data() + name, kOwner, sizeof kOwner) == 0 &&
        header[2] == kNoteType && header[1] == sizeof(VS_FIXEDFILEINFO)) {
      VS_FIXEDFILEINFO info;
      std::memcpy(&info, notes.data() + desc, sizeof info);
      // A note with the wrong signature is skipped and the search goes on.
      if (info.dwSignature == VS_FFI_SIGNATURE) return info;
    }
    pos = next;
  }
  return std::nullopt;
}

// Walks the section headers of one ELF class to the version note section.
template <typename Ehdr, typename Shdr>
std::optional<VS_FIXEDFILEINFO> ReadFromSections(int fd, uint64_t fileSize) {
  Ehdr eh;
  if (!ReadAt(fd, 0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shoff == 0) return std::nullopt;
  uint64_t count = eh.e_shnum;
  uint64_t strIndex = eh.e_shstrndx;
  // When e_shnum is 0, the count is in section 0's sh_size; SHN_XINDEX means the string-table
  // index is in section 0's sh_link.
  if (count == 0 || strIndex == SHN_XINDEX) {  // large section counts live in section 0
    Shdr first;
    if (!ReadAt(fd, eh.e_shoff, &first, sizeof first)) return std::nullopt;
    if (count == 0) count = first.sh_size;
    if (strIndex == SHN_XINDEX) strIndex = first.sh_link;
  }
  // The division bounds the count by what fits in the file without multiplying, which could
  // overflow.
  if (count == 0 || strIndex >= count || eh.e_shoff > fileSize || count > (fileSize - eh.e_shoff) / sizeof(Shdr))
    return std::nullopt;
  std::vector<Shdr> sections(count);
  if (!ReadAt(fd, eh.e_shoff, sections.data(), count * sizeof(Shdr))) return std::nullopt;
  const Shdr& names = sections[strIndex];
  for (const Shdr& s : sections) {
    // Skips sections that are not notes and names that start past the end of the string table.
    if (s.sh_type != SHT_NOTE || s.sh_name >= names.sh_size) continue;
    char name[sizeof kSectionName] = {};
    uint64_t avail = names.sh_size - s.sh_name;
    // A name cut short by the table's end reads fewer bytes, fails the size check and is skipped.
    size_t want = avail < sizeof name ? static_cast<size_t>(avail) : sizeof name;
    // Compares the terminator too, so a longer name that starts with the same text does not match.
    if (!ReadAt(fd, names.sh_offset + s.sh_name, name, want) || want != sizeof name ||
        std::memcmp(name, kSectionName, sizeof name) != 0)
      continue;
    // A matching section that is out of bounds or larger than 64 KiB ends the search with no
    // result.
    if (s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset || s.sh_size > (1u << 16)) return std::nullopt;
    std::vector<char> notes(s.sh_size);
    if (!ReadAt(fd, s.sh_offset, notes.data(), notes.size())) return std::nullopt;
    return FindNote(notes);
  }
  return std::nullopt;
}

// The stamped block of `path`; on failure the last error is set and nothing is returned.
std::optional<VS_FIXEDFILEINFO> ReadVersionNote(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::string native = amwin::NativePath(path);
  amwin::kobj::OwnedFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
    // Open and stat failures get a path error from errno, not ERROR_RESOURCE_TYPE_NOT_FOUND.
    SetLastError(amwin::PathErrorFromErrno(errno, native));
    return std::nullopt;
  }
  std::optional<VS_FIXEDFILEINFO> info;
  unsigned char ident[EI_NIDENT];
  // Only regular little-endian ELF files are looked at; any other ELF class leaves `info` empty.
  if (S_ISREG(st.st_mode) && ReadAt(fd.Get(), 0, ident, sizeof ident) && std::memcmp(ident, ELFMAG, SELFMAG) == 0 &&
      ident[EI_DATA] == ELFDATA2LSB) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (ident[EI_CLASS] == ELFCLASS64) info = ReadFromSections<Elf64_Ehdr, Elf64_Shdr>(fd.Get(), size);
    if (ident[EI_CLASS] == ELFCLASS32) info = ReadFromSections<Elf32_Ehdr, Elf32_Shdr>(fd.Get(), size);
  }
  if (!info) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return info;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  // The file is opened and scanned here and again in GetFileVersionInfoW; the size is always 60
  // when a note is found.
  return ReadVersionNote(path) ? kBlockSize : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD /*handle*/, DWORD size, LPVOID data) {
  // A buffer too small even for the header fails before the file is opened.
  if (data == nullptr || size < sizeof(VersionBlockHeader)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::optional<VS_FIXEDFILEINFO> info = ReadVersionNote(path);
  if (!info) return FALSE;
  unsigned char block[kBlockSize];
  // With a 40-byte buffer the header records 40, only 40 bytes are copied, and VerQueryValueW
  // later rejects the block since 40 < 60.
  VersionBlockHeader header{kBlockMagic, size < kBlockSize ? size : kBlockSize};
  std::memcpy(block, &header, sizeof header);
  std::memcpy(block + sizeof header, &*info, sizeof *info);
  std::memcpy(data, block, header.length);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  VersionBlockHeader header;
  // The header is copied out so that an unaligned block can be read.
  if (block != nullptr) std::memcpy(&header, block, sizeof header);
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || header.magic != kBlockMagic ||
      header.length < kBlockSize || std::wcscmp(subBlock, L"\\") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = static_cast<char*>(const_cast<void*>(block)) + sizeof header;
  if (length != nullptr) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
