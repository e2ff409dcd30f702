// Finding /Encrypt in the trailer or cross-reference stream dictionaries of a PDF.
#include "family/unpackcore/PdfInspector.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace unpackcore {

namespace {

// The signature may sit anywhere in the first 1024 bytes, not only at offset 0.
constexpr uint32_t kSignatureWindow = 1024;
constexpr uint32_t kWindow = 8192;

std::string TextOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The search runs to the end of the text, and only the position found is checked against `to`.
bool Holds(const std::string& text, size_t from, size_t to) {
  const size_t at = text.find("/Encrypt", from);
  return at != std::string::npos && at < to;
}

// Every "trailer" dictionary and every cross-reference stream dictionary of the window.
bool WindowDeclaresEncryption(const std::string& text) {
  // Each trailer dictionary is taken to run from its keyword to the next startxref, or to the end
  // of the window when none follows.
  for (size_t at = text.find("trailer"); at != std::string::npos; at = text.find("trailer", at + 7)) {
    if (Holds(text, at, std::min(text.size(), text.find("startxref", at)))) return true;
  }
  for (size_t at = text.find("/XRef"); at != std::string::npos; at = text.find("/XRef", at + 5)) {
    // A cross-reference stream's dictionary is taken to span from the last "obj" before /XRef to
    // the next "stream"; with no "obj" it starts at the window's start.
    const size_t object = text.rfind("obj", at);
    const size_t stream = text.find("stream", at);
    if (Holds(text, object == std::string::npos ? 0 : object, std::min(text.size(), stream))) return true;
  }
  return false;
}

}  // namespace

bool IsPdf(const FileHead& file) {
  const uint32_t window = std::min<uint32_t>(file.Length(), kSignatureWindow);
  const std::string head(reinterpret_cast<const char*>(file.Data()), window);
  return head.find("%PDF-") != std::string::npos;
}

bool IsEncryptedPdf(const FileHead& file) {
  const std::string head(reinterpret_cast<const char*>(file.Data()), file.Length());
  if (WindowDeclaresEncryption(head)) return true;
  // The tail is the last 8192 bytes, or the whole file when it is smaller.
  const uint64_t tailStart = file.Size() > kWindow ? file.Size() - kWindow : 0;
  const std::string tail = TextOf(file.ReadAt(tailStart, kWindow));
  if (WindowDeclaresEncryption(tail)) return true;
  // The last startxref in the tail gives the offset of the last cross-reference section, and
  // strtoull skips the white space after the keyword's 9 letters. Example:
  // "startxref\n1234\n%%EOF" gives 1234, and the 8192 bytes at 1234 are searched.
  const size_t startxref = tail.rfind("startxref");
  if (startxref == std::string::npos) return false;
  const uint64_t offset = std::strtoull(tail.c_str() + startxref + 9, nullptr, 10);
  if (offset >= file.Size()) return false;
  return WindowDeclaresEncryption(TextOf(file.ReadAt(offset, kWindow)));
}

}  // namespace unpackcore
