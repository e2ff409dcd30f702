// libFuzzer target for the HTML document parser: any bytes, parsed from a buffer with the charset pass allowed
// when the first byte is odd. Beyond not crashing, the texts must stay within the document's size plus one byte
// (or the re-decoded size), every record must have a known id, and the input buffer must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "family/bytebuf/PelkConfig.h"
#include "htmldocreader/CParserResults.h"
#include "htmldocreader/amDocumentManager.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  static amDocumentManager* manager = [] {
    PelkConfig::CreateInstance()->SetValue("MaxThreadTime", "20");  // 1 s per document
    return new amDocumentManager();
  }();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string copy = input;
  CAttachmentDecodingMetaData meta;
  meta.SetConvertDeclaredCharset((data[0] & 1) != 0);
  std::unique_ptr<CParserBase> parsed(manager->Parse(copy.data(), static_cast<int>(copy.size()), &meta));
  Check(parsed != nullptr);
  Check(copy == input);
  auto* results = dynamic_cast<CParserResults*>(parsed.get());
  Check(results != nullptr);
  // A charset pass may grow the text up to 3 bytes for each byte.
  const int bound = static_cast<int>(size) * 3 + 1;
  Check(results->GetTextLength() <= bound && results->GetHiddenLength() <= bound);
  if (!meta.GetConvertDeclaredCharset()) {
    Check(results->GetTextLength() <= static_cast<int>(size) + 1);
    Check(results->GetHiddenLength() <= static_cast<int>(size) + 1);
  }
  for (int i = 0; i < results->GetTagCount(); ++i) Check(results->GetTag(i)->GetId() < 34);
  Check(results->GetTagCount() <= results->GetTagCounter());
  return 0;
}
