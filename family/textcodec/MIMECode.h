// The base of the transfer-encoding codecs (base64, quoted-printable, uuencode, 7bit, 8bit, binary).
//
// Every codec streams: a body may be handed over in blocks of any size, down to one byte, and gives the same
// result as when handed over whole. The codec carries what it has seen of an unfinished unit (a base64 quantum,
// a "=" escape, a uuencoded line) from one call to the next, so it always consumes all of its input and reports
// 0 unconsumed bytes; a caller that puts the reported unconsumed tail in front of its next block still works.
// The call that ends a body (decode: `more` 0; encode: `last` non-zero) flushes what is pending and makes the
// codec ready for the next body. The codecs are created by run-time class and copied through CopyFrom.
#pragma once

#include <string_view>

#include "family/bytebuf/BufferExFwd.h"
#include "platform/afx/CObject.h"
#include "platform/win/WinTypes.h"

class CMIMECode : public CObject {
  DECLARE_DYNAMIC(CMIMECode)

 public:
  ~CMIMECode() override;

  // Decodes `in` and appends the result to `out`. `more` non-zero: more input of the same body follows.
  // `state` receives the count of input bytes left unconsumed (always 0). Returns 1, or 0 when the content
  // cannot be decoded; `out` then holds what was decoded before the fault, and the codec ignores the rest of
  // the body until the call with `more` 0.
  virtual int TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) = 0;
  // The same for input that stays where it is (a body read where the message is held in memory): the codecs
  // that read their input once decode it there; the base hands TransferDecode a copy.
  virtual int TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more);
  // Encodes `in` and appends the result to `out`. `last` non-zero: this is the final pass of the body (its
  // input may be empty). `state` receives the count of input bytes left unconsumed (always 0). Returns 1.
  virtual int TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) = 0;

  // Whether decoding hands the input over unchanged (7bit, 8bit, binary).
  virtual bool CopiesThrough() const { return false; }
  // Forgets any unfinished body, keeping the settings.
  virtual void Reset() = 0;
  // Becomes a copy of `source` (settings and state) when it is of this codec's class or one derived from it;
  // FALSE otherwise.
  virtual BOOL CopyFrom(const CMIMECode& source) = 0;

  // A new codec of the same run-time class, a copy of this one; the caller owns it.
  CMIMECode* Clone() const;
  // Assignment through the base: CopyFrom.
  CMIMECode& operator=(const CMIMECode& source);

 protected:
  CMIMECode() = default;
  // Appends `in` unchanged: the whole work of the 7bit, 8bit and binary codecs.
  static void CopyThrough(std::string_view in, CBufferEx<char>& out, LONG& state);
};
