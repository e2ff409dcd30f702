// libFuzzer target for the header parser. Beyond not crashing, it checks that a block read whole and a block
// read in random chunks give the same fields and are written back byte for byte, that asking for values in every
// kind leaves the written block unchanged, and that values changed by a caller stay inside their fields.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipientArrayWrapper.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Written(CKYRHeaderParser& p) {
  CBufferEx<char> out;
  p.Write(out, true, true);
  return std::string(out.View());
}

struct Shape {
  std::vector<std::string> raws;
  std::vector<int> kinds;
};

Shape ShapeOf(CKYRHeaderParser& p) {
  Shape s;
  for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it) {
    s.raws.emplace_back((*it)->GetRawdata().View());
    s.kinds.push_back((*it)->GetKind());
  }
  return s;
}

size_t Feed(CKYRHeaderParser& p, const std::string& text, uint32_t seed) {
  size_t taken = 0;
  for (size_t pos = 0; pos < text.size();) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(1 + (seed >> 16) % 23, text.size() - pos);
    int got = p.Read(text.data() + pos, static_cast<int>(n));
    Check(got >= 0 && static_cast<size_t>(got) <= n);
    taken += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < n) break;
    pos += n;
  }
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  CKYRHeaderParser whole(1);
  size_t taken = static_cast<size_t>(whole.Read(text.data(), static_cast<int>(text.size())));
  Check(taken <= text.size() && Written(whole) == text.substr(0, taken));
  Check(static_cast<size_t>(whole.GetEndOfHeaderOffset()) == taken);

  CKYRHeaderParser chunked(1);
  size_t chunkedTaken = Feed(chunked, text, size ? data[0] : 0);
  Check(Written(chunked) == text.substr(0, chunkedTaken));
  Shape a = ShapeOf(whole), b = ShapeOf(chunked);
  if (chunkedTaken == taken) {
    Check(a.raws == b.raws && a.kinds == b.kinds);
  } else {  // only a line that is no field, straddling two chunks, may stay in the chunked block
    Check(chunkedTaken > taken && !whole.HasTerminator() && b.raws.size() == a.raws.size() + 1);
    Check(b.kinds.back() == Field::Unparsed);
    b.raws.pop_back();
    Check(a.raws == b.raws);
  }

  std::vector<std::string> names;
  for (auto it = whole.GetBeginIterator(); it != whole.GetEndIterator(); ++it)
    if ((*it)->GetKind() == Field::Normal) names.emplace_back((*it)->GetName().View());
  for (const std::string& name : names)
    for (int kind = 0; kind < 4; ++kind) whole.GetVariable(name.c_str(), kind, 0, Field::kNoOrder);
  CBufferEx<char> decoded;
  whole.Write(decoded, true, false);
  CRecipient from;
  CBufferEx<char> details;
  whole.GetFromDetails(from, details);
  Check(Written(whole) == text.substr(0, taken));

  // Changed values, made from the input's own bytes, must not add or end fields when written.
  size_t fieldsBefore = names.size();
  auto lists = whole.GetVariable("To", CHeaderTextManagerBase::RecipientList, 1, Field::kNoOrder);
  auto& recipients = static_cast<CRecipientArrayWrapper*>(lists[0])->GetRecipientData().GetRecipients();
  CRecipient added(text.substr(0, 40).c_str(), text.substr(size / 2, 40).c_str());
  recipients.push_back(added);
  auto subjects = whole.GetVariable("Subject", CHeaderTextManagerBase::HeaderString, 1, Field::kNoOrder);
  auto* subject = static_cast<CHeaderStringParser*>(subjects[0]);
  subject->FindReplace(L"e", L"\u00e9\r\nX: y", L"[T] ", true);
  std::string rewritten = Written(whole);
  CKYRHeaderParser again(1);
  int againTaken = again.Read(rewritten.data(), static_cast<int>(rewritten.size()));
  Check(static_cast<size_t>(againTaken) == rewritten.size() || whole.HasTerminator() || again.IsComplete());
  size_t fieldsAfter = 0;
  for (auto it = again.GetBeginIterator(); it != again.GetEndIterator(); ++it)
    if ((*it)->GetKind() == Field::Normal) ++fieldsAfter;
  bool hadTo = false, hadSubject = false;
  for (const std::string& n : names) {
    hadTo = hadTo || strcasecmp(n.c_str(), "To") == 0;
    hadSubject = hadSubject || strcasecmp(n.c_str(), "Subject") == 0;
  }
  if (whole.HasTerminator() || whole.IsComplete())
    Check(fieldsAfter == fieldsBefore + !hadTo + !hadSubject);
  return 0;
}
