// Signed and encrypted content detection; see DigitalSignatureFunctions.h.
#include "mimeletter/DigitalSignatureFunctions.h"

#include <cstring>

DigitalSignatureFunctions::~DigitalSignatureFunctions() = default;

namespace {

// Whether `word` stands right behind the first '/' after `from`; -1 when there is no such '/'.
int RightAfterSlash(const CBufferEx<char>& value, int from, const char* word) {
  const int slash = value.Find('/', from);
  if (slash < 0) return -1;
  // A subtype that merely starts with `word` also matches: "pgp" matches "pgp-encrypted".
  return value.Find(word, slash) == slash + 1 ? 1 : 0;
}

// A marker line: at the start, or after CR or LF with only blanks behind it up to the line's end.
bool HasMarkerLine(std::string_view body, std::string_view marker) {
  // Every occurrence is tried, not just the first, so a marker quoted in mid-line does not hide a
  // later one standing on its own line.
  for (size_t at = body.find(marker); at != std::string_view::npos; at = body.find(marker, at + 1)) {
    if (at == 0) return true;
    const char before = body[at - 1];
    if (before != '\r' && before != '\n') continue;
    size_t i = at + marker.size();
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    // Trailing spaces and tabs are allowed, but any other text after the marker on its line
    // disqualifies it.
    if (i == body.size() || body[i] == '\r' || body[i] == '\n') return true;
  }
  return false;
}

}  // namespace

int DigitalSignatureFunctions::DoesContentTypeIndicateDigitallyManaged(CBufferEx<char>& contentType) {
  // The caller's buffer is lowercased in place, which makes every match below case-insensitive.
  contentType.MakeLower();
  // Results: 2 for signed, 1 for encrypted or another listed type, 3 for text/plain (look at the
  // body), 0 for none. Only the first "multipart" counts.
  int at = contentType.Find("multipart");
  if (at >= 0) {
    if (RightAfterSlash(contentType, at, "signed") == 1) return 2;
    return RightAfterSlash(contentType, at, "encrypted") == 1 ? 1 : 0;
  }
  at = contentType.Find("application");
  if (at >= 0) {
    // Signed subtypes are tried first, so a subtype matching both lists counts as signed.
    for (const char* word : {"pgp-signed", "x-pkcs7-signature"}) {
      if (RightAfterSlash(contentType, at, word) == 1) return 2;
    }
    for (const char* word : {"x-pkcs7-mime", "pgp-encrypted", "pkcs7-mime", "pkcs10", "x-pkcs10", "x-pkcs12",
                             "x-pkcs-certificates", "x-pkcs7-certreqresp", "pgp"}) {
      if (RightAfterSlash(contentType, at, word) == 1) return 1;
    }
    return 0;
  }
  at = contentType.Find("text");
  if (at >= 0) return RightAfterSlash(contentType, at, "plain") == 1 ? 3 : 0;
  return 0;
}

int DigitalSignatureFunctions::DoesBodyTextIndicateDigitallyManaged(CBufferEx<char>& body) {
  return DoesBodyTextIndicateDigitallyManaged(body.View());
}

int DigitalSignatureFunctions::DoesBodyTextIndicateDigitallyManaged(std::string_view body) {
  if (body.empty()) return 0;
  // 4 for a clear-signed PGP body, 5 for a PGP message; when both markers are present, the signed
  // marker wins.
  if (HasMarkerLine(body, "-----BEGIN PGP SIGNED MESSAGE-----")) return 4;
  return HasMarkerLine(body, "-----BEGIN PGP MESSAGE-----") ? 5 : 0;
}

int DigitalSignatureFunctions::IsMimeLetterDigitallyManaged(CBufferEx<char>& contentType) {
  // No body is given here, so a text/plain type comes back as 3.
  return contentType.IsEmpty() ? 0 : DoesContentTypeIndicateDigitallyManaged(contentType);
}

int DigitalSignatureFunctions::IsAttachmentDigitallyManaged(CBufferEx<char>& contentType, CBufferEx<char>& body) {
  if (contentType.IsEmpty()) return DoesBodyTextIndicateDigitallyManaged(body);
  const int byType = DoesContentTypeIndicateDigitallyManaged(contentType);
  // For text/plain the body decides: a PGP block on its own line gives 4 or 5, otherwise 0.
  return byType == 3 ? DoesBodyTextIndicateDigitallyManaged(body) : byType;
}
