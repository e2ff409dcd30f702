// Fuzzes the base64 decoder: block-wise decoding equals one-go decoding, and the decoded bytes survive
// encoding and decoding again.
#include <cstdint>

#include "family/textcodec/Base64.h"
#include "family/textcodec/fuzz/FuzzBlocks.h"

// Decodes the input with one CBase64 object twice, whole and in blocks sized by SeedOf, and aborts
// unless the result and bytes match and the output stays within three quarters of the input plus
// three (8 bytes allow 9). Those bytes are then encoded in seeded blocks and decoded whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace textcodec_fuzz;
  CBase64 codec;
  const Outcome whole = Run(codec, true, data, size, 0);
  const Outcome blocks = Run(codec, true, data, size, SeedOf(data, size));
  Require(whole == blocks, "base64 block-wise decoding differs");
  Require(whole.bytes.size() <= size * 3 / 4 + 3, "base64 decoded more than its input holds");

  const auto* decoded = reinterpret_cast<const uint8_t*>(whole.bytes.data());
  const Outcome encoded = Run(codec, false, decoded, whole.bytes.size(), SeedOf(data, size));
  const auto* again = reinterpret_cast<const uint8_t*>(encoded.bytes.data());
  Require(Run(codec, true, again, encoded.bytes.size(), 0).bytes == whole.bytes, "base64 round trip");
  return 0;
}
