// The block headers of a RAR archive (version 4 and version 5 layouts), read without unpacking anything: what
// the RAR decomposer must know before libarchive reads the data, which libarchive does not tell or check itself:
// which members are encrypted (RAR5 member encryption, encrypted headers), which continue into another volume,
// and the checksums of members stored without compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mimeletter {

struct RarMember {
  std::string name;  // as stored
  bool directory = false;
  bool encrypted = false;
  bool continuedFromPrevious = false;  // the data began in an earlier volume
  bool continuesInNext = false;        // the data goes on in the next volume
  bool stored = false;                 // no compression: the data area is the member itself
  bool hasCrc = false;
  uint32_t crc = 0;
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
  uint64_t dataOffset = 0;  // of the data area in the file
};

// What the archive header tells of the archive as a whole.
struct RarArchiveFlags {
  bool volume = false;
  bool comment = false;
  bool locked = false;
  bool solid = false;
  bool newNaming = false;  // volumes named name.partN.rar rather than name.rNN
  bool authenticity = false;
  bool recovery = false;
  bool encryptedHeaders = false;
  bool firstVolume = false;  // only archives of RAR 3.0 and later mark it
};

class RarHeaders {
 public:
  enum class Result {
    kRead,              // every header up to the end read
    kNotRar,            // no RAR signature at the start
    kBroken,            // a header is damaged or cut off (the members before it are listed)
    kHeadersEncrypted,  // the headers themselves are encrypted: nothing can be listed
    kLimitReached,      // more file members than asked for: the first ones are listed, the rest not read
  };

  // Reads the file's headers, at most `mostFiles` file members (folders not counted) and what lies between
  // them. Members are listed in archive order.
  Result Read(const std::wstring& path, size_t mostFiles = SIZE_MAX);
  const std::vector<RarMember>& Members() const { return m_members; }
  const RarArchiveFlags& Archive() const { return m_archive; }
  bool AnyEncrypted() const;
  // Whether a stored member's data matches its checksum (true for members without one or not stored).
  bool StoredDataMatches(const std::wstring& path, const RarMember& member) const;

 private:
  std::vector<RarMember> m_members;
  RarArchiveFlags m_archive;
};

}  // namespace mimeletter
