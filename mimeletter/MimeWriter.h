// The message writer: a loaded and possibly changed message, or one part of it, back into MIME text.
//
//   out << message   the whole message: envelope lines, header and body. Stamps the message once with the
//                    processed mark (unless the registry says not to), gives placeholder boundaries real ones,
//                    and hands banners and footers to the body text parts.
//   out < message    the same without envelope lines and without the processed mark.
//   out << part      appends one part (its header and body; a multipart part with its children).
//
// Both message forms replace what `out` held. Parts nothing changed are written from the bytes they were read
// from, so a message written without changes equals its input (plus the mark).
#pragma once

#include "family/bytebuf/BufferEx.h"

class CAttachment;
class CFile;
class CMimeLetter2;

CBufferEx<char>& operator<<(CBufferEx<char>& out, CMimeLetter2& message);
CBufferEx<char>& operator<(CBufferEx<char>& out, CMimeLetter2& message);
CBufferEx<char>& operator<<(CBufferEx<char>& out, CAttachment& part);

namespace mimeletter {
// Appends the file's bytes from its position to its end, in blocks of 102400 bytes.
void AppendToEnd(CFile& file, CBufferEx<char>& out);
}  // namespace mimeletter
