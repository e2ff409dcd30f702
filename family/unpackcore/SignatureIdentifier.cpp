// Signature tables of archives and the HTML sniff.
#include "family/unpackcore/SignatureIdentifier.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "family/unpackcore/FileIds.h"

namespace unpackcore {

namespace {

// One magic-byte test: `length` bytes at `offset` of the head. The length is stored because
// several signatures hold zero bytes that would end a C string.
struct Signature {
  uint32_t offset;
  const char* bytes;
  uint32_t length;
  int32_t fileId;
};

// Tried in order, and the first match wins. Every offset lies within the head, because HasAt looks
// nowhere else; the tar test at 257 needs a head of at least 262 bytes.
const Signature kSignatures[] = {
    {0, "\x1f\x8b", 2, FileId::kGzip},
    {0,
     "\xfd"
     "7zXZ\x00",
     6, FileId::kXz},
    {0, "7z\xbc\xaf\x27\x1c", 6, FileId::kSevenZip},
    {0, "Rar!\x1a\x07\x00", 7, FileId::kRar},
    {0, "Rar!\x1a\x07\x01\x00", 8, FileId::kRar},
    {0, "MSCF\x00\x00\x00\x00", 8, FileId::kCabinet},
    {0, "\x28\xb5\x2f\xfd", 4, FileId::kZstd},
    {257, "ustar", 5, FileId::kTar},
};

}  // namespace

bool IdentifyArchive(const FileHead& file, int32_t& fileId) {
  for (const Signature& signature : kSignatures) {
    if (file.HasAt(signature.offset, signature.bytes, signature.length)) {
      fileId = signature.fileId;
      return true;
    }
  }
  // "BZh" and the block size digit.
  if (file.HasAt(0, "BZh", 3) && file.Length() > 3 && file.Data()[3] >= '1' && file.Data()[3] <= '9') {
    fileId = FileId::kBzip2;
    return true;
  }
  return false;
}

bool IdentifyHtml(const FileHead& file, int32_t& fileId) {
  // Only the first 1024 bytes are sniffed.
  const uint32_t window = std::min<uint32_t>(file.Length(), 1024);
  std::string text(reinterpret_cast<const char*>(file.Data()), window);
  // A UTF-8 byte order mark is skipped. On a text shorter than 3 bytes, compare simply reports
  // unequal.
  size_t start = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  start = text.find_first_not_of(" \t\r\n", start);
  // The first non-blank character must be '<'; a window of only white space gives npos and is not
  // HTML.
  if (start == std::string::npos || text[start] != '<') return false;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  // The text is lower-cased first, so both tests ignore case. The doctype must open the text,
  // while "<html" may appear anywhere after the start.
  if (text.compare(start, 14, "<!doctype html") != 0 && text.find("<html", start) == std::string::npos) return false;
  fileId = FileId::kHtml;
  return true;
}

}  // namespace unpackcore
