// A batch driver of the transfer codecs for the comparison with Python's codecs (compare_python.py).
//
// Reads records from stdin until its end; each is a header line "<op> <codec> <split> <length>\n" followed by
// <length> bytes, where op is "decode" or "encode", codec one of base64, qp, qpheader, uu, xuu, 7bit, 8bit,
// binary, and split "0" (the whole input in one call), "<n>" (blocks of n bytes) or "r<seed>" (random blocks
// of 1 to 64 bytes). For each record it writes "<result> <length>\n" and the output bytes, where result is the
// codec's return value (0 when any call failed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/Base64.h"
#include "family/textcodec/Binary.h"
#include "family/textcodec/EightBit.h"
#include "family/textcodec/MIMEUUEnCode.h"
#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/SevenBit.h"
#include "family/textcodec/UUEnCode.h"

namespace {

std::unique_ptr<CMIMECode> MakeCodec(const std::string& name) {
  if (name == "base64") return std::make_unique<CBase64>();
  if (name == "qp") return std::make_unique<CQuotPrint>();
  if (name == "qpheader") return std::make_unique<CQuotPrint>(TRUE);
  if (name == "uu") return std::make_unique<CUUEnCode>();
  if (name == "xuu") return std::make_unique<CMIME_UUEnCode>();
  if (name == "7bit") return std::make_unique<CSevenBit>();
  if (name == "8bit") return std::make_unique<CEightBit>();
  if (name == "binary") return std::make_unique<CBinary>();
  return nullptr;
}

// Feeds `input` in blocks as a caller reading a file would: the unconsumed tail of each block goes in front of
// the next one.
int Run(CMIMECode& codec, bool decode, const std::string& split, const std::string& input, std::string& output) {
  std::mt19937 random(split.size() > 1 && split[0] == 'r' ? std::stoul(split.substr(1)) : 0u);
  const size_t fixed = split[0] == 'r' ? 0 : std::stoul(split);
  std::string carry;
  size_t pos = 0;
  int result = 1;
  for (int guard = 0; guard <= static_cast<int>(input.size()) + 1; ++guard) {
    size_t take = input.size() - pos;
    if (split[0] == 'r') take = std::min(take, static_cast<size_t>(1 + random() % 64));
    else if (fixed > 0) take = std::min(take, fixed);
    const bool last = pos + take >= input.size();
    CBufferEx<char> in(carry.data(), static_cast<int>(carry.size()));
    in.Append(input.data() + pos, static_cast<int>(take));
    pos += take;
    CBufferEx<char> out;
    LONG unconsumed = 0;
    const int r = decode ? codec.TransferDecode(in, out, unconsumed, last ? 0 : 1)
                         : codec.TransferEncode(in, out, unconsumed, last ? 1 : 0);
    if (r == 0) result = 0;
    output.append(out.GetData(), static_cast<size_t>(out.GetLength()));
    if (unconsumed < 0 || unconsumed > in.GetLength()) return -1;
    carry.assign(in.GetData() + in.GetLength() - unconsumed, static_cast<size_t>(unconsumed));
    if (last) return result;
  }
  return -1;  // the codec never finished
}

}  // namespace

int main() {
  std::string header;
  while (std::getline(std::cin, header)) {
    char op[16] = {0};
    char codecName[16] = {0};
    char split[32] = {0};
    size_t length = 0;
    if (std::sscanf(header.c_str(), "%15s %15s %31s %zu", op, codecName, split, &length) != 4) {
      std::cerr << "textcodec_tool: bad record header: " << header << "\n";
      return 2;
    }
    std::string input(length, '\0');
    if (length > 0 && !std::cin.read(input.data(), static_cast<std::streamsize>(length))) {
      std::cerr << "textcodec_tool: short record\n";
      return 2;
    }
    std::unique_ptr<CMIMECode> codec = MakeCodec(codecName);
    const bool decode = std::strcmp(op, "decode") == 0;
    if (!codec || (!decode && std::strcmp(op, "encode") != 0)) {
      std::cerr << "textcodec_tool: unknown operation or codec: " << header << "\n";
      return 2;
    }
    std::string output;
    const int result = Run(*codec, decode, split, input, output);
    std::cout << result << ' ' << output.size() << '\n';
    std::cout.write(output.data(), static_cast<std::streamsize>(output.size()));
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
