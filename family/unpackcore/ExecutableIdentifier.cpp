// PE and ELF header checks, reading at most the headers themselves.
#include "family/unpackcore/ExecutableIdentifier.h"

#include "family/unpackcore/FileIds.h"

namespace unpackcore {

namespace {

// Bound on the PE header offset taken from the DOS header; a larger value means the file is not
// treated as PE, rather than being read that far in.
constexpr uint32_t kLongestDosStub = 16u * 1024 * 1024;
constexpr uint16_t kImageFileDll = 0x2000;
constexpr uint32_t kMostProgramHeaders = 256;
constexpr uint32_t kProgramInterpreter = 3;

// Reads an unsigned integer of `bytes` bytes in either byte order and gives 0 when it would run
// past the buffer, so a short read never matches. Example: bytes {0x00, 0x03} give 3 big-endian
// and 0x0300 little-endian.
uint64_t Read(const std::vector<uint8_t>& data, size_t at, unsigned bytes, bool bigEndian) {
  if (at + bytes > data.size()) return 0;
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    const unsigned shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
    value |= uint64_t{data[at + i]} << shift;
  }
  return value;
}

bool IdentifyPe(const FileHead& file, int32_t& fileId) {
  const std::vector<uint8_t> dos = file.ReadAt(0, 64);
  // The DOS header holds the PE header's offset at 0x3C. A file shorter than 64 bytes gives 0
  // here, and the next check rejects it.
  const uint32_t peOffset = Le32(dos, 0x3C);
  if (peOffset < 64 || peOffset > kLongestDosStub || peOffset + 24 > file.Size()) return false;
  const std::vector<uint8_t> pe = file.ReadAt(peOffset, 24);
  if (pe.size() < 24 || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return false;
  // The COFF file header follows the 4-byte signature, and its characteristics field is at 18
  // within it, so it is 22 bytes from peOffset.
  fileId = (Le16(pe, 22) & kImageFileDll) != 0 ? FileId::kPeLibrary : FileId::kPeProgram;
  return true;
}

bool HasInterpreter(const FileHead& file, bool wide, bool bigEndian, const std::vector<uint8_t>& header) {
  // Program header table offset, entry size and count, read at their positions in the 32-bit or
  // 64-bit ELF header.
  const uint64_t offset = Read(header, wide ? 32 : 28, wide ? 8 : 4, bigEndian);
  const uint32_t entrySize = static_cast<uint32_t>(Read(header, wide ? 54 : 42, 2, bigEndian));
  const uint32_t count = static_cast<uint32_t>(Read(header, wide ? 56 : 44, 2, bigEndian));
  if (entrySize < 4 || count == 0 || count > kMostProgramHeaders || offset >= file.Size()) return false;
  const std::vector<uint8_t> table = file.ReadAt(offset, entrySize * count);
  for (uint32_t i = 0; i < count; ++i) {
    // In both classes an entry's first 4 bytes are its type. Entries cut off by the end of the
    // file read as 0 and never match.
    if (Read(table, size_t{i} * entrySize, 4, bigEndian) == kProgramInterpreter) return true;
  }
  return false;
}

bool IdentifyElf(const FileHead& file, int32_t& fileId) {
  const std::vector<uint8_t> header = file.ReadAt(0, 64);
  if (header.size() < 52) return false;
  // e_ident bytes 4 and 5 give the class (1 for 32-bit, 2 for 64-bit) and the byte order (1
  // little, 2 big); any other value is rejected.
  const bool wide = header[4] == 2;
  const bool bigEndian = header[5] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && !bigEndian)) return false;
  // The object type at offset 16, read in the file's own byte order: 1 is relocatable, 2 is
  // executable, 3 is a shared object.
  switch (Read(header, 16, 2, bigEndian)) {
    case 1:
      fileId = FileId::kElfObject;
      return true;
    case 2:
      fileId = FileId::kElfProgram;
      return true;
    // A shared object that names an interpreter is a position-independent program; one without an
    // interpreter is a library.
    case 3:
      fileId = HasInterpreter(file, wide, bigEndian, header) ? FileId::kElfProgram : FileId::kElfLibrary;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The first bytes alone choose the family, so a file that starts with MZ but is not a valid PE is
// never tried as ELF.
bool IdentifyExecutable(const FileHead& file, int32_t& fileId) {
  if (file.HasAt(0, "MZ", 2)) return IdentifyPe(file, fileId);
  if (file.HasAt(0,
                 "\x7f"
                 "ELF",
                 4))
    return IdentifyElf(file, fileId);
  return false;
}

}  // namespace unpackcore
