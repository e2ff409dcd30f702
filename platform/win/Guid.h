// GUIDs in the Windows memory layout: comparison, the registry text form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
// and random generation.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

typedef GUID IID;
typedef GUID CLSID;
typedef GUID UUID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

typedef wchar_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#ifndef CO_E_CLASSSTRING
#define CO_E_CLASSSTRING (static_cast<HRESULT>(0x800401F3u))
#endif

#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_NULL = GUID_NULL;
inline constexpr GUID CLSID_NULL = GUID_NULL;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// Orders by the fields as the text form shows them, so sorted GUIDs sort like their strings.
bool operator<(const GUID& a, const GUID& b);

inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }

// The braced form only, exactly 38 characters, hex digits of either case. A null text gives GUID_NULL and
// NOERROR as on Windows; a malformed one zeroes `out` and gives CO_E_CLASSSTRING (E_INVALIDARG for an IID).
// Class names (ProgIDs) are not looked up here.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
HRESULT IIDFromString(LPCOLESTR text, LPIID out);

// Upper-case braced form; returns the characters written including the terminator (39), 0 when `size`
// is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);

// A random (version 4) GUID from the kernel's random source.
HRESULT CoCreateGuid(GUID* out);

namespace amwin {

// Lenient parse: with or without the braces (both or neither), hex digits of either case. False leaves
// `out` untouched.
bool ParseGuid(std::wstring_view text, GUID& out);
bool ParseGuid(std::string_view text, GUID& out);

// Upper-case text, "{...}" when `braces`, else the bare 36 characters.
std::wstring FormatGuid(const GUID& guid, bool braces = true);

}  // namespace amwin
