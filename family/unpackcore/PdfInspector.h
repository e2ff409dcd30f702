// PDF: the signature near the start, and whether the document is encrypted, which its trailer dictionary (or
// cross-reference stream dictionary) tells by an /Encrypt entry. Only the head, the tail and the window at the
// last startxref offset are read.
#pragma once

#include "family/unpackcore/FileHead.h"

namespace unpackcore {

bool IsPdf(const FileHead& file);
bool IsEncryptedPdf(const FileHead& file);

}  // namespace unpackcore
