// RAR block headers; see RarHeaders.h. Layouts as RAR's published technical notes give them: version 4 blocks
// (2-byte header checksum, type, flags, size) after the 7-byte marker, version 5 headers (CRC32, then
// variable-length integers) after the 8-byte signature.
#include "mimeletter/RarHeaders.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/win/Utf8.h"

namespace mimeletter {

namespace {

// A file is read as version 5 only when all eight bytes of kRar5Marker start it, and as version 4
// when the seven of kRar4Marker do. Each walk begins right after its marker.
const char kRar4Marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
const char kRar5Marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// A version 5 header that claims more than 2 MiB is taken as damage, which also bounds what a
// single ReadAt allocates.
constexpr uint64_t kLongestHeader = 2 * 1024 * 1024;
// A cap on listed members, folders included, whatever `mostFiles` says. A walk stopped by it ends
// as kBroken unless it stopped exactly at the end of the file.
constexpr size_t kMostMembers = 1000000;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The wide path goes to fopen as UTF-8, and the File closes itself when it goes out of scope.
File OpenFile(const std::wstring& path) { return File(std::fopen(amwin::ToUtf8(path).c_str(), "rb")); }

// `out` is sized before the seek. A short read is a failure, such as a 7-byte head asked for with
// only 5 bytes left.
bool ReadAt(std::FILE* file, uint64_t offset, size_t size, std::string& out) {
  out.assign(size, '\0');
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, size, file) == size;
}

// zlib's CRC32 of the whole string, started from 0; version 4 keeps only its low 16 bits.
uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Little-endian fields and RAR5's variable-length integers out of one header.
class Fields {
 public:
  // Only a reference to `bytes` is kept, so the string must outlive the object. The first read
  // past the end clears m_ok for good, so callers read a run of fields and check Ok once.
  explicit Fields(const std::string& bytes, size_t at = 0) : m_bytes(bytes), m_at(at) {}
  bool Ok() const { return m_ok; }
  size_t At() const { return m_at; }
  // Compared against what is left rather than added to m_at, so a huge n cannot wrap the position.
  void Skip(uint64_t n) {
    if (n > m_bytes.size() - m_at) m_ok = false;
    else m_at += static_cast<size_t>(n);
  }
  // Little-endian: the bytes 34 12 read with Fixed(2) give 0x1234.
  uint64_t Fixed(int bytes) {
    uint64_t value = 0;
    if (m_at + static_cast<size_t>(bytes) > m_bytes.size()) {
      m_ok = false;
      return 0;
    }
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
    m_at += static_cast<size_t>(bytes);
    return value;
  }
  // Seven bits per byte, lowest group first, while the top bit says another byte follows: the
  // bytes AC 02 give 0x2C + (2 << 7) = 300. More than ten bytes, or running off the end, fails and
  // returns 0.
  uint64_t Vint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (m_at >= m_bytes.size()) break;
      const unsigned char byte = static_cast<unsigned char>(m_bytes[m_at++]);
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    m_ok = false;
    return 0;
  }
  // A copy of the next n bytes; it is empty, with m_ok cleared, when fewer are left.
  std::string Text(uint64_t n) {
    if (n > m_bytes.size() - m_at) {
      m_ok = false;
      return {};
    }
    std::string text = m_bytes.substr(m_at, static_cast<size_t>(n));
    m_at += static_cast<size_t>(n);
    return text;
  }

 private:
  const std::string& m_bytes;
  size_t m_at;
  bool m_ok = true;
};

// Version 4: blocks of HEAD_CRC(2) HEAD_TYPE(1) HEAD_FLAGS(2) HEAD_SIZE(2) [ADD_SIZE(4)].
class Rar4Walk {
 public:
  Rar4Walk(std::FILE* file, uint64_t size, std::vector<RarMember>& members, RarArchiveFlags& archive, size_t mostFiles)
      : m_file(file), m_size(size), m_members(members), m_archive(archive), m_mostFiles(mostFiles) {}

  // kLimitReached comes only when something still follows the mostFiles-th file member, so an
  // archive with exactly that many files and nothing after them reads as kRead.
  RarHeaders::Result Run() {
    uint64_t offset = sizeof kRar4Marker;
    while (offset < m_size && m_members.size() < kMostMembers) {
      if (m_files >= m_mostFiles) return RarHeaders::Result::kLimitReached;
      std::string head;
      // The seven fixed bytes are read first to learn the header size; fewer than seven left in
      // the file is damage.
      if (!ReadAt(m_file, offset, 7, head)) return RarHeaders::Result::kBroken;
      Fields fields(head);
      const uint32_t crc = static_cast<uint32_t>(fields.Fixed(2));
      const int type = static_cast<int>(fields.Fixed(1));
      const uint32_t flags = static_cast<uint32_t>(fields.Fixed(2));
      const uint64_t headSize = fields.Fixed(2);
      std::string header;
      // HEAD_SIZE counts the fixed part, so anything under 7 cannot be a header. The whole header
      // is then read again from the block's start.
      if (headSize < 7 || !ReadAt(m_file, offset, static_cast<size_t>(headSize), header)) {
        return RarHeaders::Result::kBroken;
      }
      // The checksum covers the header from the type on, leaving out its own two bytes, and only
      // its low 16 bits are stored.
      if ((Crc32(header.substr(2)) & 0xFFFF) != crc) return RarHeaders::Result::kBroken;
      uint64_t dataSize = 0;
      // Only blocks of type 0x74, the ones handed to AddMember, have their data size read here; a
      // header too short for it leaves 0.
      if (type == 0x74 && header.size() >= 11) dataSize = Fields(header, 7).Fixed(4);
      // A block whose header and data run past the end of the file is damage, not a last block cut
      // short.
      if (offset + headSize + dataSize > m_size) return RarHeaders::Result::kBroken;
      if (type == 0x73) {
        ReadArchiveFlags(flags);
        // This is the same bit ReadArchiveFlags stored as encryptedHeaders. The members that
        // follow cannot be read, so the walk stops with nothing listed.
        if ((flags & 0x0080) != 0) return RarHeaders::Result::kHeadersEncrypted;
      } else if (type == 0x74) {
        // AddMember replaces dataSize with the full packed size, high 32 bits included, so the
        // walk steps over the member's data.
        if (!AddMember(header, flags, offset + headSize, dataSize)) return RarHeaders::Result::kBroken;
      } else if (type == 0x7B) {
        return RarHeaders::Result::kRead;
      } else if ((flags & 0x8000) != 0) {
        Fields extra(header, 7);
        dataSize = extra.Fixed(4);
        if (!extra.Ok()) return RarHeaders::Result::kBroken;
      }
      offset += headSize + dataSize;
    }
    // The walk is whole only when the last block ends exactly at the end of the file; stopping
    // short of it or overshooting it means damage.
    return offset == m_size ? RarHeaders::Result::kRead : RarHeaders::Result::kBroken;
  }

 private:
  void ReadArchiveFlags(uint32_t flags) {
    m_archive.volume = (flags & 0x0001) != 0;
    m_archive.comment = (flags & 0x0002) != 0;
    m_archive.locked = (flags & 0x0004) != 0;
    m_archive.solid = (flags & 0x0008) != 0;
    m_archive.newNaming = (flags & 0x0010) != 0;
    m_archive.authenticity = (flags & 0x0020) != 0;
    m_archive.recovery = (flags & 0x0040) != 0;
    m_archive.encryptedHeaders = (flags & 0x0080) != 0;
    m_archive.firstVolume = (flags & 0x0100) != 0;
  }

  // The fixed file fields take 25 bytes after the 7-byte block head, so the name starts 32 bytes
  // in, or 40 with the two high 32-bit halves that flag 0x0100 adds.
  bool AddMember(const std::string& header, uint32_t flags, uint64_t dataOffset, uint64_t& dataSize) {
    Fields fields(header, 7);
    RarMember member;
    uint64_t packed = fields.Fixed(4);
    uint64_t unpacked = fields.Fixed(4);
    fields.Skip(1);  // host system
    member.crc = static_cast<uint32_t>(fields.Fixed(4));
    fields.Skip(5);  // time, version needed
    const int method = static_cast<int>(fields.Fixed(1));
    const uint64_t nameSize = fields.Fixed(2);
    fields.Skip(4);  // attributes
    if ((flags & 0x0100) != 0) {
      packed |= fields.Fixed(4) << 32;
      unpacked |= fields.Fixed(4) << 32;
    }
    member.name = fields.Text(nameSize);
    if (!fields.Ok()) return false;
    // A Unicode name follows the OEM one after a zero byte.
    if ((flags & 0x0200) != 0) member.name = member.name.substr(0, member.name.find('\0'));
    // A folder has all three bits of 0x00E0 set, and only non-folders get a checksum to check.
    member.directory = (flags & 0x00E0) == 0x00E0;
    member.encrypted = (flags & 0x0004) != 0;
    member.continuedFromPrevious = (flags & 0x0001) != 0;
    member.continuesInNext = (flags & 0x0002) != 0;
    // Only members with method 0x30 count as stored, and only those are checked by
    // StoredDataMatches.
    member.stored = method == 0x30;
    member.hasCrc = !member.directory;
    member.packedSize = packed;
    member.unpackedSize = unpacked;
    member.dataOffset = dataOffset;
    dataSize = packed;
    // m_files counts file members only, which is what mostFiles limits.
    if (!member.directory) ++m_files;
    m_members.push_back(member);
    return true;
  }

  std::FILE* m_file;
  uint64_t m_size;
  std::vector<RarMember>& m_members;
  RarArchiveFlags& m_archive;
  size_t m_mostFiles;
  size_t m_files = 0;
};

// Version 5: headers of CRC32(4) size(vint) type(vint) flags(vint) [extra size] [data size] ...
class Rar5Walk {
 public:
  Rar5Walk(std::FILE* file, uint64_t size, std::vector<RarMember>& members, RarArchiveFlags& archive, size_t mostFiles)
      : m_file(file), m_size(size), m_members(members), m_archive(archive), m_mostFiles(mostFiles) {}

  RarHeaders::Result Run() {
    uint64_t offset = sizeof kRar5Marker;
    while (offset < m_size && m_members.size() < kMostMembers) {
      if (m_files >= m_mostFiles) return RarHeaders::Result::kLimitReached;
      std::string start;
      // Up to 16 bytes is enough for the 4-byte CRC and a size vint of at most ten bytes; near the
      // end of the file fewer are read.
      if (!ReadAt(m_file, offset, static_cast<size_t>(std::min<uint64_t>(16, m_size - offset)), start)) {
        return RarHeaders::Result::kBroken;
      }
      Fields prefix(start);
      const uint32_t crc = static_cast<uint32_t>(prefix.Fixed(4));
      const uint64_t size = prefix.Vint();
      // A size of 0 or above kLongestHeader is damage, as is a size vint cut off.
      if (!prefix.Ok() || size == 0 || size > kLongestHeader) return RarHeaders::Result::kBroken;
      // The CRC covers the size field and the `size` bytes after it. With the CRC at offset 8 and
      // a one-byte size of 13, sizeField is 1, 14 bytes are read from offset 12, and the data
      // starts at 26.
      const size_t sizeField = prefix.At() - 4;
      std::string header;
      if (!ReadAt(m_file, offset + 4, sizeField + static_cast<size_t>(size), header)) {
        return RarHeaders::Result::kBroken;
      }
      if (Crc32(header) != crc) return RarHeaders::Result::kBroken;
      Fields fields(header, sizeField);
      const uint64_t type = fields.Vint();
      const uint64_t flags = fields.Vint();
      const uint64_t extraSize = (flags & 0x0001) != 0 ? fields.Vint() : 0;
      const uint64_t dataSize = (flags & 0x0002) != 0 ? fields.Vint() : 0;
      // The extra area lies inside the header, so it cannot be longer than the header's size.
      if (!fields.Ok() || extraSize > size) return RarHeaders::Result::kBroken;
      const uint64_t dataOffset = offset + 4 + header.size();
      // dataOffset lies within the file because the header read succeeded, so the subtraction
      // cannot wrap.
      if (dataSize > m_size - dataOffset) return RarHeaders::Result::kBroken;
      // A type 4 header makes the rest unreadable, so the walk stops with the members before it
      // listed and encryptedHeaders set.
      if (type == 4) {
        m_archive.encryptedHeaders = true;
        return RarHeaders::Result::kHeadersEncrypted;
      }
      // Type 1 carries the archive flags in the vint after the common fields. Type 5 ends the walk
      // as read, whatever follows, and type 2 is a member. Every other type is stepped over
      // together with its data.
      if (type == 1) ReadArchiveFlags(fields.Vint());
      if (type == 5) return RarHeaders::Result::kRead;
      if (type == 2 && !AddMember(fields, header, flags, extraSize, dataSize, dataOffset)) {
        return RarHeaders::Result::kBroken;
      }
      offset = dataOffset + dataSize;
    }
    return offset == m_size ? RarHeaders::Result::kRead : RarHeaders::Result::kBroken;
  }

 private:
  // Version 5 has neither authenticity information nor the old volume naming.
  void ReadArchiveFlags(uint64_t flags) {
    // Version 5 names volumes in the new way only, so newNaming is set whenever the main header is
    // read.
    m_archive.newNaming = true;
    m_archive.volume = (flags & 0x0001) != 0;
    m_archive.firstVolume = m_archive.volume && (flags & 0x0002) == 0;  // later volumes carry their number
    m_archive.solid = (flags & 0x0004) != 0;
    m_archive.recovery = (flags & 0x0008) != 0;
    m_archive.locked = (flags & 0x0010) != 0;
  }

  // Reads the file fields after the common ones: file flags, unpacked size, attributes, a 4-byte
  // field skipped when file flag 0x0002 is set, the CRC when 0x0004 is set, the compression
  // information, the host system and the name. The extra area is the last extraSize bytes of the
  // header.
  bool AddMember(Fields& fields, const std::string& header, uint64_t flags, uint64_t extraSize, uint64_t dataSize,
                 uint64_t dataOffset) {
    RarMember member;
    const uint64_t fileFlags = fields.Vint();
    member.unpackedSize = fields.Vint();
    fields.Vint();  // attributes
    if ((fileFlags & 0x0002) != 0) fields.Skip(4);
    if ((fileFlags & 0x0004) != 0) {
      member.hasCrc = true;
      member.crc = static_cast<uint32_t>(fields.Fixed(4));
    }
    const uint64_t compression = fields.Vint();
    fields.Vint();  // host system
    member.name = fields.Text(fields.Vint());
    // The fields read must leave room for the extra area; a header whose fields overrun it is
    // damage.
    if (!fields.Ok() || header.size() - fields.At() < extraSize) return false;
    member.encrypted = HasEncryptionRecord(header.substr(header.size() - static_cast<size_t>(extraSize)));
    member.directory = (fileFlags & 0x0001) != 0;
    // The split flags are taken from the header's common flags, not from the file flags read here.
    member.continuedFromPrevious = (flags & 0x0008) != 0;
    member.continuesInNext = (flags & 0x0010) != 0;
    // Stored when bits 7 to 9 of the compression information are all zero: a value of 0x00 is
    // stored, 0x80 is not.
    member.stored = ((compression >> 7) & 0x7) == 0;
    // The packed size is the header's data size, since only the unpacked size is read from the
    // file fields.
    member.packedSize = dataSize;
    member.dataOffset = dataOffset;
    if (!member.directory) ++m_files;
    m_members.push_back(member);
    return true;
  }

  // Extra records: size(vint, from the type on) type(vint) data; type 1 is the member's encryption.
  static bool HasEncryptionRecord(const std::string& extra) {
    // `size` counts from the type on, so after the type is read, the rest of the record is skipped
    // by size minus the bytes the type took. A size smaller than that wraps to a huge skip, which
    // Skip refuses, and the loop ends with false.
    Fields fields(extra);
    while (fields.Ok() && fields.At() < extra.size()) {
      const uint64_t size = fields.Vint();
      const size_t start = fields.At();
      if (fields.Vint() == 1 && fields.Ok()) return true;
      fields.Skip(size - (fields.At() - start));
    }
    return false;
  }

  std::FILE* m_file;
  uint64_t m_size;
  std::vector<RarMember>& m_members;
  RarArchiveFlags& m_archive;
  size_t m_mostFiles;
  size_t m_files = 0;
};

}  // namespace

// Clears the previous reading first, so one RarHeaders can read several files. A file that cannot
// be opened or sized counts as kNotRar, as does one shorter than the version 4 marker.
RarHeaders::Result RarHeaders::Read(const std::wstring& path, size_t mostFiles) {
  m_members.clear();
  m_archive = RarArchiveFlags();
  File file = OpenFile(path);
  if (!file) return Result::kNotRar;
  if (fseeko(file.get(), 0, SEEK_END) != 0) return Result::kNotRar;
  const uint64_t size = static_cast<uint64_t>(ftello(file.get()));
  std::string marker;
  if (!ReadAt(file.get(), 0, std::min<uint64_t>(size, sizeof kRar5Marker), marker)) return Result::kNotRar;
  if (marker == std::string(kRar5Marker, sizeof kRar5Marker)) return Rar5Walk(file.get(), size, m_members, m_archive, mostFiles).Run();
  if (marker.compare(0, sizeof kRar4Marker, std::string(kRar4Marker, sizeof kRar4Marker)) == 0) {
    return Rar4Walk(file.get(), size, m_members, m_archive, mostFiles).Run();
  }
  return Result::kNotRar;
}

// Only listed members are looked at. With encrypted headers the list is empty and this returns
// false, so callers also check the Read result.
bool RarHeaders::AnyEncrypted() const {
  for (const RarMember& member : m_members) {
    if (member.encrypted) return true;
  }
  return false;
}

bool RarHeaders::StoredDataMatches(const std::wstring& path, const RarMember& member) const {
  // Members that cannot be checked pass: compressed data, no CRC, folders, and split members whose
  // data here is only a part of the whole.
  if (!member.stored || !member.hasCrc || member.directory || member.continuesInNext || member.continuedFromPrevious) {
    return true;
  }
  File file = OpenFile(path);
  // A file that cannot be opened or a data area cut short counts as a mismatch, which Extract
  // reports as bad data.
  if (!file || fseeko(file.get(), static_cast<off_t>(member.dataOffset), SEEK_SET) != 0) return false;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::string buffer(64 * 1024, '\0');
  // Reads packedSize bytes from dataOffset in 64 KiB blocks, carrying the CRC along. For a stored
  // member these bytes are the member itself, so their CRC32 must equal the recorded one.
  for (uint64_t left = member.packedSize; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, want, file.get()) != want) return false;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(want));
    left -= want;
  }
  return static_cast<uint32_t>(crc) == member.crc;
}

}  // namespace mimeletter
