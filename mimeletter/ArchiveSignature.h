// A look at a file's first and last bytes that tells when no archive engine of a message can take it, so the
// engines (which open the file by name, the general one through libarchive's format detection) are not asked
// for plain text, HTML, PDF and the like. Only a sure "none" counts: whatever could start or end an archive of
// the general engine's formats (ArchiveReader's general set: the zip, 7z, tar, LHA and cabinet readers, their
// self-extracting forms, the gzip, bzip2 and xz filters, and lzma and lzip beside them) or the RAR engine's
// mark leaves the decision to the engines. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mimeletter {

class ArchiveSignature {
 public:
  // How many bytes of the start and of the end of the file the look needs (fewer when the file is shorter).
  static constexpr size_t kHeadBytes = 512;
  // A ZIP's end record lies within its last 65,557 bytes (a comment of at most 65,535); a ZIP64 locator and
  // record sit right before it.
  static constexpr size_t kTailBytes = 72 * 1024;

  // True when no engine takes a file of `size` bytes whose first min(size, kHeadBytes) bytes are `head` and
  // whose last min(size, kTailBytes) bytes are `tail`. Shorter views than that give false (not sure).
  static bool RulesOut(std::string_view head, std::string_view tail, uint64_t size);

 private:
  static bool MayStartArchive(std::string_view head);
  static bool MayBeTarHeader(std::string_view block);
  static bool MayEndZip(std::string_view tail);
};

}  // namespace mimeletter
