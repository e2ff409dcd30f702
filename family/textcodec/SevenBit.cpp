// The 7bit transfer codec: the body passes unchanged.
#include "family/textcodec/SevenBit.h"

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNCREATE(CSevenBit, CMIMECode)

CSevenBit::CSevenBit() = default;
CSevenBit::~CSevenBit() = default;

int CSevenBit::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  // Both decode entry points share one path: the buffer's bytes go through TransferDecodeView as a
  // view.
  return TransferDecodeView(in.View(), out, state, more);
}

int CSevenBit::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int /*more*/) {
  CopyThrough(in, out, state);
  return 1;
}

int CSevenBit::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int /*last*/) {
  CopyThrough(in.View(), out, state);
  return 1;
}

// Nothing to clear, since no state is kept between blocks, which is also why `more` and `last` go
// unused.
void CSevenBit::Reset() {}

// No state is copied; this only reports whether `source` is a CSevenBit.
BOOL CSevenBit::CopyFrom(const CMIMECode& source) { return source.IsKindOf(RUNTIME_CLASS(CSevenBit)) ? TRUE : FALSE; }
