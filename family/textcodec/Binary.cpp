// The binary transfer codec: the body passes unchanged.
#include "family/textcodec/Binary.h"

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNCREATE(CBinary, CMIMECode)

CBinary::CBinary() = default;
CBinary::~CBinary() = default;

// Decoding a buffer goes through its view, so both decode entry points share one path.
int CBinary::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  return TransferDecodeView(in.View(), out, state, more);
}

// The whole input goes to CopyThrough with the caller's state; `more` is ignored and the result is
// 1 for every input, empty included.
int CBinary::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int /*more*/) {
  CopyThrough(in, out, state);
  return 1;
}

int CBinary::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int /*last*/) {
  CopyThrough(in.View(), out, state);
  return 1;
}

void CBinary::Reset() {}

// Only a source that is a CBinary or derives from one gives TRUE; there is no state to copy.
BOOL CBinary::CopyFrom(const CMIMECode& source) { return source.IsKindOf(RUNTIME_CLASS(CBinary)) ? TRUE : FALSE; }
