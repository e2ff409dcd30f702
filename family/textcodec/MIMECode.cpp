// The codec base: run-time class, copying through the class, and the pass-through shared by 7bit, 8bit, binary.
#include "family/textcodec/MIMECode.h"

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNAMIC(CMIMECode, CObject)

CMIMECode::~CMIMECode() = default;

CMIMECode* CMIMECode::Clone() const {
  // Created by run-time class, so the copy has the source's most derived type. A null result is
  // passed on.
  CObject* object = GetRuntimeClass()->CreateObject();
  auto* copy = static_cast<CMIMECode*>(object);
  if (copy == nullptr) return nullptr;
  // CopyFrom refusing the source deletes the new object, and Clone returns null.
  if (!copy->CopyFrom(*this)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

CMIMECode& CMIMECode::operator=(const CMIMECode& source) {
  if (this != &source) CopyFrom(source);
  return *this;
}

int CMIMECode::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) {
  // TransferDecode takes a changeable buffer, so the view is copied into one first.
  CBufferEx<char> copy(in);
  return TransferDecode(copy, out, state, more);
}

void CMIMECode::CopyThrough(std::string_view in, CBufferEx<char>& out, LONG& state) {
  out.Append(in.data(), static_cast<int>(in.size()));
  // Nothing is ever left over, so 0 bytes are reported unconsumed.
  state = 0;
}
