// RAR archives written by the tests from RAR's published format (no Debian tool makes them): members stored
// without compression in the version 4 and version 5 layouts, with folders in their names, encrypted members,
// a wrong checksum or data that goes on in a next volume that is not there.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rarfixture {

struct Member {
  std::string name;
  std::string data;
  bool directory = false;
  bool encrypted = false;
  bool badCrc = false;
  bool continuesInNext = false;  // only the first half of the data is in this volume
};

inline uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string Le(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

inline std::string Vint(uint64_t value) {
  std::string out;
  do {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}

inline bool AnySplit(const std::vector<Member>& members) {
  for (const Member& m : members) {
    if (m.continuesInNext) return true;
  }
  return false;
}

inline std::string VolumePart(const Member& m) { return m.continuesInNext ? m.data.substr(0, m.data.size() / 2) : m.data; }

// A version 4 block: header checksum, type, flags, size, the rest of the header.
inline std::string Rar4Block(int type, uint32_t flags, const std::string& rest) {
  const std::string body = Le(static_cast<uint64_t>(type), 1) + Le(flags, 2) + Le(7 + rest.size(), 2) + rest;
  return Le(Crc32(body) & 0xFFFF, 2) + body;
}

// Version 4: marker, archive header, a file header (with its data) per member, end of archive.
inline std::string Rar4(const std::vector<Member>& members) {
  const auto block = Rar4Block;
  std::string out("Rar!\x1A\x07\x00", 7);
  out += block(0x73, AnySplit(members) ? 0x0101 : 0, std::string(6, '\0'));
  for (const Member& m : members) {
    const std::string data = m.directory ? std::string() : VolumePart(m);
    uint32_t flags = 0x8000;
    if (m.directory) flags |= 0x00E0;
    if (m.encrypted) flags |= 0x0004;
    if (m.continuesInNext) flags |= 0x0002;
    const uint32_t crc = Crc32(data) ^ (m.badCrc ? 0xFFFFFFFFu : 0u);
    std::string rest = Le(data.size(), 4) + Le(m.directory ? 0 : m.data.size(), 4) + Le(3, 1) + Le(crc, 4) +
                       Le(0x5A8C6000, 4) + Le(20, 1) + Le(0x30, 1) + Le(m.name.size(), 2) +
                       Le(m.directory ? 040755 : 0100644, 4) + m.name;
    out += block(0x74, flags, rest) + data;
  }
  out += block(0x7B, 0x4000, std::string());
  return out;
}

// Version 5: signature, main header, a file header (with its data) per member, end of archive.
// File headers always have a data area (of size 0 for folders and empty files).
inline std::string Rar5Header(uint64_t type, uint64_t flags, const std::string& fields, const std::string& extra,
                              uint64_t dataSize) {
  const bool data = type == 2;
  std::string body = Vint(type) + Vint(flags | (extra.empty() ? 0 : 0x0001) | (data ? 0x0002 : 0));
  if (!extra.empty()) body += Vint(extra.size());
  if (data) body += Vint(dataSize);
  body += fields + extra;
  const std::string sized = Vint(body.size()) + body;
  return Le(Crc32(sized), 4) + sized;
}

inline std::string Rar5(const std::vector<Member>& members) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  out += Rar5Header(1, 0, Vint(AnySplit(members) ? 0x0001 : 0), std::string(), 0);
  for (const Member& m : members) {
    const std::string data = m.directory ? std::string() : VolumePart(m);
    std::string fields = Vint(m.directory ? 0x0001 : 0x0004) + Vint(m.directory ? 0 : m.data.size()) +
                         Vint(m.directory ? 040755 : 0100644);
    if (!m.directory) fields += Le(Crc32(m.data) ^ (m.badCrc ? 0xFFFFFFFFu : 0u), 4);
    fields += Vint(0) + Vint(1) + Vint(m.name.size()) + m.name;
    std::string extra;
    if (m.encrypted) {
      const std::string record = Vint(1) + Vint(0) + Vint(0) + std::string(1, '\x0F') + std::string(32, '\x5A');
      extra = Vint(record.size()) + record;
    }
    out += Rar5Header(2, m.continuesInNext ? 0x0010 : 0, fields, extra, data.size()) + data;
  }
  out += Rar5Header(5, 0, Vint(AnySplit(members) ? 0x0001 : 0), std::string(), 0);
  return out;
}

// Archives whose headers are encrypted: the version 4 archive header's flag, the version 5 encryption header.
inline std::string EncryptedHeaders(int version) {
  if (version == 4) {
    return std::string("Rar!\x1A\x07\x00", 7) + Rar4Block(0x73, 0x0080, std::string(6, '\0')) +
           std::string(48, '\x5A');
  }
  return std::string("Rar!\x1A\x07\x01\x00", 8) +
         Rar5Header(4, 0, Vint(0) + Vint(0) + std::string(1, '\x0F') + std::string(16, '\x5A'), std::string(), 0) +
         std::string(48, '\x5A');
}

// The archive in the format of RAR `version` (4 or 5).
inline std::string Rar(int version, const std::vector<Member>& members) {
  return version == 4 ? Rar4(members) : Rar5(members);
}

}  // namespace rarfixture
