// Test helper: runs a transfer codec over a body in blocks, as the message model's callers do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/MIMECode.h"

namespace textcodec_test {

struct CodecResult {
  int result = 1;  // 0 when any call reported a failure
  std::string bytes;
};

// blockSize 0: the body in one call; < 0: random block sizes 1..64 from seed -blockSize. The unconsumed tail a
// call reports is put in front of the next block.
inline CodecResult RunCodec(CMIMECode& codec, bool decode, const std::string& body, int blockSize) {
  std::mt19937 random(static_cast<unsigned>(blockSize < 0 ? -blockSize : 0));
  CodecResult r;
  std::string carry;
  size_t pos = 0;
  for (size_t guard = 0; guard <= body.size() + 1; ++guard) {
    size_t take = body.size() - pos;
    if (blockSize > 0) take = std::min(take, static_cast<size_t>(blockSize));
    if (blockSize < 0) take = std::min(take, static_cast<size_t>(1 + random() % 64));
    const bool last = pos + take >= body.size();
    CBufferEx<char> in(carry.data(), static_cast<int>(carry.size()));
    in.Append(body.data() + pos, static_cast<int>(take));
    pos += take;
    CBufferEx<char> out;
    LONG unconsumed = -1;
    const int rc = decode ? codec.TransferDecode(in, out, unconsumed, last ? 0 : 1)
                          : codec.TransferEncode(in, out, unconsumed, last ? 1 : 0);
    if (rc == 0) r.result = 0;
    r.bytes.append(out.GetData(), static_cast<size_t>(out.GetLength()));
    carry.assign(in.GetData() + in.GetLength() - unconsumed, static_cast<size_t>(unconsumed));
    if (last) return r;
  }
  r.result = -1;
  return r;
}

}  // namespace textcodec_test
