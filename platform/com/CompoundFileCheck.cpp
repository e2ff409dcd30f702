// Reading just enough of a compound file to judge its structure: header, DIFAT, FAT, directory.
#include "platform/com/CompoundFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/OwnedFd.h"

namespace amcom {

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kMostEntries = 1u << 20;  // far beyond any real document's directory

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

class CompoundReader {
 public:
  explicit CompoundReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}

  bool Sound() {
    struct stat status {};
    if (!m_fd.Valid() || ::fstat(m_fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    m_fileSize = static_cast<uint64_t>(status.st_size);
    return ReadHeader() && ReadFat() && ReadDirectory() && WalkTree();
  }

 private:
  bool Read(uint64_t offset, void* buffer, size_t count) {
    return ::pread(m_fd.Get(), buffer, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
  }
  bool ReadSector(uint32_t sector, std::vector<uint8_t>& data) {
    if (sector >= m_sectorsInFile) return false;
    data.resize(m_sectorSize);
    return Read(uint64_t{sector + 1} * m_sectorSize, data.data(), m_sectorSize);
  }

  // The header as the format fixes it, so that no reader can take it another way: byte order, version with its
  // sector size, mini sectors of 64 bytes below 4096, and unused table slots marked free.
  bool ReadHeader() {
    if (!Read(0, m_header, sizeof(m_header))) return false;
    const unsigned version = m_header[26] | (m_header[27] << 8);
    const unsigned byteOrder = m_header[28] | (m_header[29] << 8);
    const unsigned shift = m_header[30] | (m_header[31] << 8);
    const unsigned miniShift = m_header[32] | (m_header[33] << 8);
    if (byteOrder != 0xFFFE || miniShift != 6 || !((version == 3 && shift == 9) || (version == 4 && shift == 12))) {
      return false;
    }
    m_sectorSize = 1u << shift;
    m_sectorsInFile = static_cast<uint32_t>(m_fileSize > m_sectorSize ? (m_fileSize - 1) / m_sectorSize : 0);
    m_fatSectors = Le32(m_header + 44);
    m_firstDirectory = Le32(m_header + 48);
    m_miniCutoff = Le32(m_header + 56);
    if (m_fatSectors == 0 || m_fatSectors > m_sectorsInFile || m_miniCutoff != 4096) return false;
    for (uint32_t i = m_fatSectors; i < kHeaderDifat; ++i) {
      if (Le32(m_header + 76 + 4 * i) != kFree) return false;
    }
    return true;
  }

  // The FAT's sector numbers come from the header's 109 slots and then the DIFAT chain.
  bool ReadFat() {
    std::vector<uint32_t> fatSectors;
    for (uint32_t i = 0; i < kHeaderDifat && fatSectors.size() < m_fatSectors; ++i) {
      fatSectors.push_back(Le32(m_header + 76 + 4 * i));
    }
    uint32_t difat = Le32(m_header + 68);
    const uint32_t perSector = m_sectorSize / 4;
    std::vector<uint8_t> data;
    for (uint32_t hops = 0; fatSectors.size() < m_fatSectors; ++hops) {
      if (hops > m_sectorsInFile || !ReadSector(difat, data)) return false;
      for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < m_fatSectors; ++i) {
        fatSectors.push_back(Le32(data.data() + 4 * i));
      }
      difat = Le32(data.data() + 4 * (perSector - 1));
    }
    for (uint32_t sector : fatSectors) {
      if (!ReadSector(sector, data)) return false;
      for (uint32_t i = 0; i < perSector; ++i) m_fat.push_back(Le32(data.data() + 4 * i));
    }
    // The table marks its own sectors.
    for (uint32_t sector : fatSectors) {
      if (sector >= m_fat.size() || m_fat[sector] != kFatSector) return false;
    }
    return true;
  }

  // The directory's chain: inside the table and the file, no sector twice.
  bool ReadDirectory() {
    std::vector<bool> seen(m_fat.size(), false);
    std::vector<uint8_t> data;
    for (uint32_t sector = m_firstDirectory; sector != kEndOfChain;) {
      if (sector >= m_fat.size() || seen[sector] || !ReadSector(sector, data)) return false;
      seen[sector] = true;
      m_directory.insert(m_directory.end(), data.begin(), data.end());
      if (m_directory.size() / 128 > kMostEntries) return false;
      sector = m_fat[sector];
    }
    return !m_directory.empty();
  }

  // From the root, over child, left and right links: every link inside the directory, every entry once, every
  // entry a storage or a stream, every big stream starting inside the table and the file.
  bool WalkTree() {
    const uint32_t count = static_cast<uint32_t>(m_directory.size() / 128);
    std::vector<bool> seen(count, false);
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
      const uint32_t entry = pending.back();
      pending.pop_back();
      if (entry == kNoEntry) continue;
      if (entry >= count || seen[entry]) return false;
      seen[entry] = true;
      const uint8_t* record = m_directory.data() + 128 * size_t{entry};
      const uint8_t type = record[66];
      const bool root = entry == 0;
      if (root ? type != 5 : (type != 1 && type != 2)) return false;
      const uint32_t start = Le32(record + 116);
      const uint64_t size = Le32(record + 120);
      const bool bigStream = (type == 2 && size >= m_miniCutoff) || (root && size > 0);
      if (bigStream && start != kEndOfChain && (start >= m_fat.size() || start >= m_sectorsInFile)) return false;
      // The root has no siblings; any other entry may.
      if (root && (Le32(record + 68) != kNoEntry || Le32(record + 72) != kNoEntry)) return false;
      pending.push_back(Le32(record + 68));
      pending.push_back(Le32(record + 72));
      if (type != 2) pending.push_back(Le32(record + 76));
    }
    return true;
  }

  amwin::kobj::OwnedFd m_fd;
  uint8_t m_header[512] = {};
  uint64_t m_fileSize = 0;
  uint32_t m_sectorSize = 512;
  uint32_t m_sectorsInFile = 0;
  uint32_t m_fatSectors = 0;
  uint32_t m_firstDirectory = 0;
  uint32_t m_miniCutoff = 4096;
  std::vector<uint32_t> m_fat;
  std::vector<uint8_t> m_directory;
};

}  // namespace

bool CompoundFileIsSound(const std::string& utf8Path) { return CompoundReader(utf8Path).Sound(); }

}  // namespace amcom
