// Prints what the header parser makes of a message file, as JSON with every byte string in hex, for the
// comparison with Python's email package (compare_python.py). Usage: header_dump FILE [CHUNK_SIZE] [FILE CHUNK_SIZE]...
// One JSON line per file, in the order given: one run serves a whole folder, since each start of the sanitized
// tool costs far more than the parsing.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipientArrayWrapper.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "\"";
}

std::string Hex(const CBufferEx<char>& b) { return Hex(b.View()); }

const char* KindName(Field::Kind kind) {
  switch (kind) {
    case Field::Normal:
      return "field";
    case Field::EnvelopeFrom:
      return "from";
    case Field::Unparsed:
      return "unparsed";
    case Field::Terminator:
      break;
  }
  return "terminator";
}

std::string Addresses(Field& f) {
  auto* list = static_cast<CRecipientArrayWrapper*>(f.GetValue(CHeaderTextManagerBase::RecipientList));
  std::string out = "[";
  for (const CRecipient& r : list->GetRecipientData().GetRecipients()) {
    if (out.size() > 1) out += ",";
    out += "[" + Hex(r.GetDisplayName()) + "," + Hex(r.GetAddress()) + "," + Hex(r.GetGroup()) + "," +
           (r.IsEmptyGroup() ? "true" : "false") + "]";
  }
  return out + "]";
}

// Writes the JSON line of one file read in `chunk`-byte pieces; false when the file cannot be read.
bool Dump(const char* path, size_t chunk) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "header_dump: cannot read %s\n", path);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (chunk == 0) chunk = 102400;
  CKYRHeaderParser parser(1);
  long taken = 0;
  for (size_t pos = 0; pos < text.size(); pos += chunk) {
    size_t n = std::min(chunk, text.size() - pos);
    int got = parser.Read(text.data() + pos, static_cast<int>(n));
    taken += got;
    if (static_cast<size_t>(got) < n) break;
  }

  std::string out = "{\"taken\":" + std::to_string(taken) + ",\"offset\":" +
                    std::to_string(parser.GetEndOfHeaderOffset()) + ",\"fields\":[";
  bool first = true;
  for (auto it = parser.GetBeginIterator(); it != parser.GetEndIterator(); ++it) {
    Field& f = **it;
    out += first ? "" : ",";
    first = false;
    out += "{\"kind\":\"" + std::string(KindName(f.GetKind())) + "\",\"name\":" + Hex(f.GetName()) +
           ",\"value\":" + Hex(f.GetText());
    if (f.GetKind() == Field::Normal) {
      auto* text = static_cast<CHeaderStringParser*>(f.GetValue(CHeaderTextManagerBase::HeaderString));
      out += ",\"decoded\":" + Hex(text->GetDecodedDataAsUTF8()) + ",\"addresses\":" + Addresses(f);
    }
    out += "}";
  }
  Field* terminator = parser.GetFieldTerminator();
  out += "],\"terminator\":" + (terminator ? Hex(terminator->GetRawdata()) : std::string("null"));
  CRecipient from;
  CBufferEx<char> details;
  if (parser.GetFromDetails(from, details))
    out += ",\"envelopeSender\":" + Hex(from.GetAddress()) + ",\"envelopeDetails\":" + Hex(details);
  CBufferEx<char> stored, decoded;
  parser.Write(stored, true, true);
  parser.Write(decoded, true, false);
  out += ",\"stored\":" + Hex(stored) + ",\"decodedBlock\":" + Hex(decoded) + "}\n";
  std::fputs(out.c_str(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: header_dump FILE [CHUNK_SIZE] [FILE CHUNK_SIZE]...\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 2) {
    const size_t chunk = i + 1 < argc ? std::strtoul(argv[i + 1], nullptr, 10) : 102400;
    if (!Dump(argv[i], chunk)) return 2;
  }
  return 0;
}
