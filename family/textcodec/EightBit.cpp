// The 8bit transfer codec: the body passes unchanged.
#include "family/textcodec/EightBit.h"

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNCREATE(CEightBit, CMIMECode)

CEightBit::CEightBit() = default;
CEightBit::~CEightBit() = default;

int CEightBit::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  // Hands the input over as a view, so the bytes are not copied before being appended.
  return TransferDecodeView(in.View(), out, state, more);
}

int CEightBit::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int /*more*/) {
  // Sets state to 0 and returns 1: this codec can never fail or leave bytes pending.
  CopyThrough(in, out, state);
  return 1;
}

int CEightBit::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int /*last*/) {
  CopyThrough(in.View(), out, state);
  return 1;
}

// Nothing to forget, since no unit is ever held between calls.
void CEightBit::Reset() {}

// No settings or state to copy; it succeeds only for a CEightBit or a class derived from it.
BOOL CEightBit::CopyFrom(const CMIMECode& source) { return source.IsKindOf(RUNTIME_CLASS(CEightBit)) ? TRUE : FALSE; }
