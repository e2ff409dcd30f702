// Fuzzes the uuencode decoder: block-wise decoding equals one-go decoding (result and bytes), and the decoded
// bytes survive encoding and decoding again.
#include <cstdint>

#include "family/textcodec/MIMEUUEnCode.h"
#include "family/textcodec/fuzz/FuzzBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace textcodec_fuzz;
  CMIME_UUEnCode codec;
  const Outcome whole = Run(codec, true, data, size, 0);
  Require(whole == Run(codec, true, data, size, SeedOf(data, size)), "uu block-wise decoding differs");

  const auto* decoded = reinterpret_cast<const uint8_t*>(whole.bytes.data());
  const Outcome encoded = Run(codec, false, decoded, whole.bytes.size(), SeedOf(data, size));
  const auto* again = reinterpret_cast<const uint8_t*>(encoded.bytes.data());
  const Outcome back = Run(codec, true, again, encoded.bytes.size(), 0);
  Require(back.result == 1 && back.bytes == whole.bytes, "uu round trip");
  return 0;
}
