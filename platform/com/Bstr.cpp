// BSTR allocation: one malloc block holding the 32-bit byte length, the characters and a terminator.
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

// The prefix is a 4-byte byte count. The static_assert keeps the first character aligned for
// OLECHAR.
constexpr size_t kPrefix = sizeof(uint32_t);
static_assert(kPrefix % alignof(OLECHAR) == 0, "characters must stay aligned after the prefix");

// Steps back from the first character to the start of the block, the pointer malloc returned. free
// must be given this pointer, never the BSTR itself.
uint32_t* PrefixOf(BSTR bstr) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefix); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // The prefix counts bytes in 32 bits; refuse lengths it cannot hold.
  if (ui > (std::numeric_limits<uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
  const size_t bytes = size_t{ui} * sizeof(OLECHAR);
  // One block holds the prefix, the characters and one terminator character that the stored length
  // does not count.
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
  if (strIn != nullptr) {
    std::memcpy(text, strIn, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  // The terminator is written after the characters, so a caller may treat the text as
  // null-terminated even with zero-filled content.
  text[ui] = L'\0';
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  const size_t length = std::wcslen(psz);
  // wcslen gives a size_t, which may be wider than UINT.
  if (length > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  BSTR copy = SysAllocString(psz);
  // A null psz yields a null copy by design, so only a null result from a non-null source is a
  // failure. The old string is freed only after the copy succeeded.
  if (copy == nullptr && psz != nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = copy;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(PrefixOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t length = 0;
  // The length is read from just before the characters, the same place SysAllocStringLen wrote it.
  std::memcpy(&length, PrefixOf(bstr), kPrefix);
  return length;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
