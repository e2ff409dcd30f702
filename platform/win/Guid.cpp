// GUID comparison, text form and generation; see Guid.h.
#include "platform/win/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/win/WinError.h"

namespace {

constexpr size_t kBareLength = 36;    // xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx
constexpr size_t kBracedLength = 38;  // with the braces

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on anything else.
bool ReadHex(std::wstring_view text, size_t pos, int digits, uint32_t& value) {
  // Each digit shifts the value left one nibble, so "1a" gives 0x1A (26). Reads past the end are
  // avoided only because ParseBare checks the length first.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

// The 36-character form without braces.
bool ParseBare(std::wstring_view text, GUID& out) {
  // The length is checked first so that every fixed index below, and every ReadHex read, lies
  // inside `text`.
  if (text.size() != kBareLength) return false;
  if (text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
  GUID g{};
  uint32_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return false;
  g.Data1 = v;
  if (!ReadHex(text, 9, 4, v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(text, 14, 4, v)) return false;
  g.Data3 = static_cast<WORD>(v);
  // These are the starts of the eight byte pairs: two before the dash at 23 and six after it.
  static constexpr size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  // `out` is written only once every field has parsed, so a false return leaves it untouched.
  out = g;
  return true;
}

bool ParseBraced(std::wstring_view text, GUID& out) {
  if (text.size() != kBracedLength || text.front() != L'{' || text.back() != L'}') return false;
  return ParseBare(text.substr(1, kBareLength), out);
}

// Shared by CLSIDFromString and IIDFromString, which pass the error code for bad text as
// `malformed`. A failed parse leaves `*out` as it was, so it is zeroed here by hand.
HRESULT FromString(LPCOLESTR text, GUID* out, HRESULT malformed) {
  if (out == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *out = GUID_NULL;
    return S_OK;
  }
  if (!ParseBraced(text, *out)) {
    *out = GUID_NULL;
    return malformed;
  }
  return S_OK;
}

// Writes the high nibble first and pads to `digits`, so 0x2A with 4 digits gives "002A".
void AppendHex(std::wstring& out, uint32_t value, int digits) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// memcmp compares the bytes as unsigned, so Data4 sorts the way its hex digits do.
bool operator<(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) { return FromString(text, out, CO_E_CLASSSTRING); }

HRESULT IIDFromString(LPCOLESTR text, LPIID out) { return FromString(text, out, E_INVALIDARG); }

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  const std::wstring text = amwin::FormatGuid(guid, true);
  // The 38 characters plus the terminator make 39.
  const int needed = static_cast<int>(text.size()) + 1;
  if (buffer == nullptr || size < needed) return 0;
  std::memcpy(buffer, text.c_str(), sizeof(wchar_t) * static_cast<size_t>(needed));
  return needed;
}

HRESULT CoCreateGuid(GUID* out) {
  if (out == nullptr) return E_INVALIDARG;
  BYTE bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, or fail with EINTR, so it is called again until
  // all 16 are filled.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(amwin::WinErrorFromErrno(errno));
    }
    got += static_cast<size_t>(n);
  }
  GUID g;
  std::memcpy(&g.Data1, bytes, 4);
  std::memcpy(&g.Data2, bytes + 4, 2);
  std::memcpy(&g.Data3, bytes + 6, 2);
  std::memcpy(g.Data4, bytes + 8, 8);
  // These bits make the 13th hex digit of the text form always "4".
  g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);  // version 4: random
  // Sets the top two bits to binary 10, so the 17th hex digit is 8, 9, A or B.
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  *out = g;
  return S_OK;
}

namespace amwin {

bool ParseGuid(std::wstring_view text, GUID& out) {
  // Any length other than 38 goes to ParseBare, which rejects everything but 36.
  return text.size() == kBracedLength ? ParseBraced(text, out) : ParseBare(text, out);
}

bool ParseGuid(std::string_view text, GUID& out) {
  // Each byte is widened on its own, so a non-ASCII byte becomes a non-hex character and the parse
  // fails.
  if (text.size() != kBracedLength && text.size() != kBareLength) return false;
  std::wstring wide;
  for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return ParseGuid(std::wstring_view(wide), out);
}

std::wstring FormatGuid(const GUID& guid, bool braces) {
  std::wstring out;
  // This is enough room for either form, since the bare one is two characters shorter.
  out.reserve(kBracedLength);
  if (braces) out += L'{';
  AppendHex(out, guid.Data1, 8);
  out += L'-';
  AppendHex(out, guid.Data2, 4);
  out += L'-';
  AppendHex(out, guid.Data3, 4);
  out += L'-';
  AppendHex(out, guid.Data4[0], 2);
  AppendHex(out, guid.Data4[1], 2);
  out += L'-';
  for (int i = 2; i < 8; ++i) AppendHex(out, guid.Data4[i], 2);
  if (braces) out += L'}';
  return out;
}

}  // namespace amwin
