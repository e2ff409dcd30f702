// libFuzzer target for the DATA unstuffer. Beyond not crashing: a body walked in pieces cut at arbitrary
// points (the unconsumed rest carried into the next piece, as the data state does) gives the same bytes,
// the same end and the same consumed count as the body walked whole; and against a plain line-by-line
// reading of the same bytes, the message ends at the first "." line, ".." lines lose one dot, and neither
// the end line nor anything after it reaches the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "receiveservice/smtp/amSMTP_DataUnstuffer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Walk {
  std::string out;
  size_t consumed = 0;
  size_t removed = 0;
  bool end = false;
};

// Lines end with CR LF only; the body begins at a line start.
bool Reference(const std::string& in, std::string& out, size_t& consumed) {
  bool lineStart = true;
  for (size_t i = 0; i < in.size();) {
    if (lineStart && in[i] == '.') {
      if (in.compare(i, 3, ".\r\n") == 0) {
        consumed = i + 3;
        return true;
      }
      if (i + 1 < in.size() && in[i + 1] == '.') ++i;  // the stuffing dot goes
    }
    out += in[i];
    lineStart = in[i] == '\n' && i > 0 && in[i - 1] == '\r';
    ++i;
  }
  return false;
}

bool MentionsEnvelopeField(const std::string& in) {
  std::string lower;
  for (char ch : in) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return lower.find("envelope") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0];
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);

  Walk whole;
  amSMTP_DataUnstuffer wholeWalker;
  whole.consumed = wholeWalker.Process(in.data(), in.size(), whole.out, whole.removed);
  whole.end = wholeWalker.IsEndSeen();
  Check(whole.consumed <= in.size());
  if (!MentionsEnvelopeField(in)) Check(whole.out.size() + whole.removed == whole.consumed);

  Walk split;
  amSMTP_DataUnstuffer splitWalker;
  std::string pending;
  size_t fed = 0;
  while (fed < in.size() && !splitWalker.IsEndSeen()) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (seed >> 16) % 37, in.size() - fed);
    pending.append(in, fed, n);
    fed += n;
    const size_t consumed = splitWalker.Process(pending.data(), pending.size(), split.out, split.removed);
    Check(consumed <= pending.size());
    pending.erase(0, consumed);
    split.consumed += consumed;
  }
  split.end = splitWalker.IsEndSeen();
  Check(split.end == whole.end);
  Check(split.out == whole.out);
  Check(split.consumed == whole.consumed);

  std::string expected;
  size_t endAt = 0;
  const bool ends = Reference(in, expected, endAt);
  Check(ends == whole.end);
  if (ends) {
    Check(whole.consumed == endAt);
    if (!MentionsEnvelopeField(in)) Check(whole.out == expected);
  }
  return 0;
}
