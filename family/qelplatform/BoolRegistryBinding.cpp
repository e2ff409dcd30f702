// A registry switch; see BoolRegistryBinding.h.
#include "family/qelplatform/BoolRegistryBinding.h"

#include "family/qelplatform/RegistryKey.h"
#include "platform/win/NameChars.h"

BoolRegistryBinding::BoolRegistryBinding(const std::wstring& keyPath, const std::wstring& valueName, bool defaultValue,
                                         HKEY hive)
    : keyPath_(keyPath), valueName_(valueName), default_(defaultValue), hive_(hive) {}

// The key is opened afresh on each call. A key that cannot be opened for reading gives the
// default.
bool BoolRegistryBinding::getValue() const {
  RegistryKey key(keyPath_, hive_);
  if (!key.open(KEY_READ)) return default_;
  // The QWORD read is tried first, with all bits set standing for no number.
  constexpr ULONGLONG kMissing = ~0ull;
  const ULONGLONG number = key.getQWORDValue(valueName_, kMissing);
  if (number != kMissing) return number != 0;
  // The fallback "?" matches neither list of words, so a value that is missing or not text ends at
  // the default.
  std::wstring text = key.getStringValue(valueName_, L"?");
  // Lowering ASCII letters lets "TRUE" or "Yes" match.
  for (wchar_t& c : text) c = namechars::ToLowerAscii(c);
  if (text == L"1" || text == L"true" || text == L"yes") return true;
  if (text == L"0" || text == L"false" || text == L"no") return false;
  return default_;
}

bool BoolRegistryBinding::setValue(bool value) {
  RegistryKey key(keyPath_, hive_);
  // The key is created when it is missing. The DWORD is written only once the key has opened for
  // setting.
  return key.open(KEY_SET_VALUE, true) && key.setDWORDValue(valueName_, value ? 1 : 0);
}
