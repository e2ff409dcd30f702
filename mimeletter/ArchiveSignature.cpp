// The first and last bytes that leave a file to the archive engines; see ArchiveSignature.h. Every test is
// wider than the reader it stands for: a wrong "maybe" costs one look by the engines, a wrong "none" would
// leave an archive unopened.
#include "mimeletter/ArchiveSignature.h"

#include <algorithm>
#include <cstring>

namespace mimeletter {

namespace {

constexpr size_t kTarBlock = 512;
constexpr size_t kTarChecksumAt = 148;
constexpr size_t kTarChecksumLength = 8;

// Marks a reader of the engines recognises at the start of a file (with the self-extracting programs that
// 7z, cabinet, LHA and ZIP archives hide behind).
constexpr std::string_view kStartMarks[] = {
    "PK",                                     // ZIP, read as a stream
    std::string_view("7z\xBC\xAF", 4),        // 7z
    "MZ",                                     // Windows program: a self-extracting archive behind it
    "\x7F" "ELF",                             // Unix program: the same
    "MSCF",                                   // cabinet
    "\x1F\x8B",                               // gzip
    "BZh",                                    // bzip2
    "\xFD" "7zXZ",                            // xz
    "LZIP",                                   // lzip
    "Rar!",                                   // the RAR engine's own test
};

}  // namespace

bool ArchiveSignature::RulesOut(std::string_view head, std::string_view tail, uint64_t size) {
  if (head.size() != std::min<uint64_t>(size, kHeadBytes) || tail.size() != std::min<uint64_t>(size, kTailBytes)) {
    return false;
  }
  // An empty file is no archive of any engine (the general one refuses it before looking).
  if (size == 0) return true;
  return !MayStartArchive(head) && !MayEndZip(tail);
}

bool ArchiveSignature::MayStartArchive(std::string_view head) {
  for (std::string_view mark : kStartMarks) {
    if (head.substr(0, mark.size()) == mark) return true;
  }
  const auto byte = [&head](size_t i) { return static_cast<unsigned char>(head[i]); };
  // lzma without a container: a properties byte up to 224, then a dictionary size, a multiple of 256.
  if (head.size() >= 2 && byte(0) <= 224 && byte(1) == 0) return true;
  // LHA: the method "-lh5-" (and its kin) at offset 2.
  if (head.size() >= 7 && head[2] == '-' && head[6] == '-') return true;
  return head.size() >= kTarBlock && MayBeTarHeader(head.substr(0, kTarBlock));
}

bool ArchiveSignature::MayBeTarHeader(std::string_view block) {
  // An end-of-archive block of zeros is an empty tar file.
  if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; })) return true;
  const std::string_view field = block.substr(kTarChecksumAt, kTarChecksumLength);
  // A header's checksum field holds the sum of its bytes (unsigned, or signed by old writers), the field counted
  // as blanks. Every number a reader could take from the field is compared: each run of octal digits, and all
  // its digits read as one number; no digit at all reads as 0; a field whose first byte has its high bit set,
  // read in base 256 (the rest of that byte's bits, with or without the next one as a sign, then the others).
  int64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    const bool inField = i >= kTarChecksumAt && i < kTarChecksumAt + kTarChecksumLength;
    unsignedSum += inField ? ' ' : static_cast<unsigned char>(block[i]);
    signedSum += inField ? ' ' : static_cast<signed char>(block[i]);
  }
  const auto matches = [&](int64_t value) { return value == unsignedSum || value == signedSum; };
  const auto first = static_cast<unsigned char>(field[0]);
  if ((first & 0x80) != 0) {
    int64_t withSign = (first & 0x40) != 0 ? (first & 0x3F) - 64 : (first & 0x3F);
    int64_t withoutSign = first & 0x7F;
    for (size_t i = 1; i < field.size(); ++i) {
      withSign = withSign * 256 + static_cast<unsigned char>(field[i]);
      withoutSign = withoutSign * 256 + static_cast<unsigned char>(field[i]);
    }
    if (matches(withSign) || matches(withoutSign)) return true;
  }
  int64_t run = 0;
  int64_t allDigits = 0;
  for (char c : field) {
    if (c >= '0' && c <= '7') {
      run = run * 8 + (c - '0');
      allDigits = allDigits * 8 + (c - '0');
      continue;
    }
    if (matches(run)) return true;
    run = 0;
  }
  return matches(run) || matches(allDigits);
}

bool ArchiveSignature::MayEndZip(std::string_view tail) {
  // The end of central directory record, or a ZIP64 end record or locator in front of one.
  for (size_t at = tail.find("PK"); at != std::string_view::npos && at + 4 <= tail.size(); at = tail.find("PK", at + 1)) {
    const char third = tail[at + 2];
    const char fourth = tail[at + 3];
    if ((third == '\x05' && fourth == '\x06') || (third == '\x06' && (fourth == '\x06' || fourth == '\x07'))) {
      return true;
    }
  }
  return false;
}

}  // namespace mimeletter
