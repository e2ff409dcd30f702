// A registry key by path and hive; see RegistryKey.h.
#include "family/qelplatform/RegistryKey.h"

#include <cstring>
#include <utility>

namespace {

// ERROR_SUCCESS as a LONG, so it compares directly with the codes the Reg* calls return without
// mixing signed and unsigned types.
const LONG kOk = static_cast<LONG>(ERROR_SUCCESS);

// Reads the raw value bytes as wchar_t units. A trailing partial unit is dropped: with a 2-byte
// wchar_t, 7 bytes give 3 units. For an empty vector the copy is skipped, so data() is never
// touched.
std::wstring UnitsOf(const std::vector<BYTE>& data) {
  std::wstring units(data.size() / sizeof(wchar_t), L'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * sizeof(wchar_t));
  return units;
}

// The names of the subkeys (`keys`) or values of an open key, in the registry's order.
LONG EnumNames(HKEY handle, bool keys, std::vector<std::wstring>& names) {
  DWORD maxKey = 0, maxValue = 0;
  LONG rc = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, &maxKey, nullptr, nullptr, &maxValue, nullptr,
                             nullptr, nullptr);
  if (rc != kOk) return rc;
  std::vector<wchar_t> buffer((keys ? maxKey : maxValue) + 1);
  // `index` advances only after a name has been stored, so a retry after growing the buffer asks
  // for the same entry again.
  for (DWORD index = 0;;) {
    DWORD cch = static_cast<DWORD>(buffer.size());
    rc = keys ? RegEnumKeyExW(handle, index, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr)
              : RegEnumValueW(handle, index, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == static_cast<LONG>(ERROR_MORE_DATA) && buffer.size() < 65536) {
      buffer.resize(buffer.size() * 2);  // a longer name came in meanwhile
      continue;
    }
    // Running past the last entry is the normal end of the list and counts as success.
    if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) return kOk;
    if (rc != kOk) return rc;
    // On success `cch` is the name's length without its terminator, so only the name's characters
    // are copied.
    names.emplace_back(buffer.data(), cch);
    ++index;
  }
}

}  // namespace

// Only stores the path and hive; no handle exists until open() succeeds.
RegistryKey::RegistryKey(const std::wstring& keyPath, HKEY hive) : path_(keyPath), hive_(hive) {}

RegistryKey::~RegistryKey() { close(); }

// The moved-from object is left with a null handle, so its destructor closes nothing.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : path_(std::move(other.path_)), hive_(other.hive_), handle_(std::exchange(other.handle_, nullptr)),
      lastError_(other.lastError_) {}

// close() releases this object's own handle before it takes over the other's, so the old key is
// not leaked.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    hive_ = other.hive_;
    handle_ = std::exchange(other.handle_, nullptr);
    lastError_ = other.lastError_;
  }
  return *this;
}

// Every operation funnels its return code through here. lastError_ is mutable so that const
// readers also record their outcome.
bool RegistryKey::result(LONG rc) const {
  lastError_ = rc;
  return rc == kOk;
}

// On failure handle_ stays null after the close() above, so a failed reopen leaves the object
// closed, with the code in lastError_.
bool RegistryKey::open(REGSAM access, bool create) {
  close();
  HKEY handle = nullptr;
  const LONG rc = create ? RegCreateKeyExW(hive_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                           &handle, nullptr)
                         : RegOpenKeyExW(hive_, path_.c_str(), 0, access, &handle);
  if (rc == kOk) handle_ = handle;
  return result(rc);
}

void RegistryKey::close() {
  if (handle_ != nullptr) RegCloseKey(handle_);
  handle_ = nullptr;
}

// Asks for the size first, then reads into a buffer of that size. When the value grew in between,
// the read gives ERROR_MORE_DATA and the loop asks again. After 4 such rounds that error is
// returned. The type is checked only after a successful read, so a mismatch still leaves `data`
// filled but returns ERROR_UNSUPPORTED_TYPE.
bool RegistryKey::query(const std::wstring& name, DWORD type1, DWORD type2, DWORD& type,
                        std::vector<BYTE>& data) const {
  if (!isOpen()) return result(static_cast<LONG>(ERROR_INVALID_HANDLE));
  // The value may grow between asking its size and reading it; a few rounds settle that.
  for (int round = 0; round < 4; ++round) {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(handle_, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != kOk) return result(rc);
    data.assign(size, 0);
    // A zero-length value is read with a null buffer, since data() of an empty vector cannot be
    // used.
    rc = RegQueryValueExW(handle_, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (rc == static_cast<LONG>(ERROR_MORE_DATA)) continue;
    if (rc != kOk) return result(rc);
    // The second call can report fewer bytes than the first, so the buffer is trimmed to what was
    // written.
    data.resize(size);
    if (type != type1 && type != type2) return result(static_cast<LONG>(ERROR_UNSUPPORTED_TYPE));
    return result(kOk);
  }
  return result(static_cast<LONG>(ERROR_MORE_DATA));
}

bool RegistryKey::hasValue(const std::wstring& name) const {
  if (!isOpen()) return result(static_cast<LONG>(ERROR_INVALID_HANDLE));
  // No type or buffer is requested, so any existing value counts, whatever its type.
  return result(RegQueryValueExW(handle_, name.c_str(), nullptr, nullptr, nullptr, nullptr));
}

std::wstring RegistryKey::getStringValue(const std::wstring& name, const std::wstring& defaultValue) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!query(name, REG_SZ, REG_EXPAND_SZ, type, data)) return defaultValue;
  std::wstring units = UnitsOf(data);
  // Cuts at the first NUL, which drops a stored terminator and anything after it: units "ab\0x"
  // give "ab". Text without a NUL is returned whole.
  return units.substr(0, units.find(L'\0'));
}

DWORD RegistryKey::getDWORDValue(const std::wstring& name, DWORD defaultValue) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  // A REG_DWORD of any size other than 4 bytes gives the default rather than a partial read.
  if (!query(name, REG_DWORD, REG_DWORD, type, data) || data.size() != sizeof(DWORD)) return defaultValue;
  DWORD value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

ULONGLONG RegistryKey::getQWORDValue(const std::wstring& name, ULONGLONG defaultValue) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!query(name, REG_QWORD, REG_DWORD, type, data)) return defaultValue;
  // A 4-byte DWORD is zero-extended, so 0xFFFFFFFE reads as 0x00000000FFFFFFFE.
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
  }
  if (type != REG_QWORD || data.size() != sizeof(ULONGLONG)) return defaultValue;
  ULONGLONG value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

std::vector<std::wstring> RegistryKey::getMultiStringValue(const std::wstring& name,
                                                           const std::vector<std::wstring>& defaultValue) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!query(name, REG_MULTI_SZ, REG_MULTI_SZ, type, data)) return defaultValue;
  std::vector<std::wstring> strings;
  const std::wstring units = UnitsOf(data);
  // Splits "one\0two\0\0" into "one" and "two": the NUL at index 8 yields an empty piece and stops
  // the loop. A last piece with no terminator is taken up to the end of the data. A value with no
  // units gives an empty list, not the default.
  for (size_t start = 0; start < units.size();) {
    const size_t end = units.find(L'\0', start);
    if (end == start) break;  // the empty string ends the list
    strings.push_back(units.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return strings;
}

std::vector<BYTE> RegistryKey::getBinaryValue(const std::wstring& name, const std::vector<BYTE>& defaultValue) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!query(name, REG_BINARY, REG_BINARY, type, data)) return defaultValue;
  return data;
}

bool RegistryKey::set(const std::wstring& name, DWORD type, const void* data, size_t size) {
  if (!isOpen()) return result(static_cast<LONG>(ERROR_INVALID_HANDLE));
  // RegSetValueExW takes the size as a DWORD, so larger buffers are refused rather than truncated.
  if (size > 0xFFFFFFFFu) return result(static_cast<LONG>(ERROR_INVALID_PARAMETER));
  return result(RegSetValueExW(handle_, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                               static_cast<DWORD>(size)));
}

bool RegistryKey::setStringValue(const std::wstring& name, const std::wstring& value, bool expandable) {
  // The size includes the terminator: "ab" is written as 3 units.
  return set(name, expandable ? REG_EXPAND_SZ : REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool RegistryKey::setDWORDValue(const std::wstring& name, DWORD value) {
  return set(name, REG_DWORD, &value, sizeof value);
}

bool RegistryKey::setQWORDValue(const std::wstring& name, ULONGLONG value) {
  return set(name, REG_QWORD, &value, sizeof value);
}

// Builds the list form: {"a","bc"} becomes "a\0bc\0\0", each string followed by a NUL and the
// whole closed by one more.
bool RegistryKey::setMultiStringValue(const std::wstring& name, const std::vector<std::wstring>& value) {
  std::wstring units;
  for (const std::wstring& s : value) {
    if (s.empty() || s.find(L'\0') != std::wstring::npos) {
      return result(static_cast<LONG>(ERROR_INVALID_PARAMETER));  // would end the list early
    }
    units += s;
    units += L'\0';
  }
  units += L'\0';
  return set(name, REG_MULTI_SZ, units.data(), units.size() * sizeof(wchar_t));
}

bool RegistryKey::setBinaryValue(const std::wstring& name, const std::vector<BYTE>& value) {
  // An empty vector writes a zero-length binary value.
  return set(name, REG_BINARY, value.data(), value.size());
}

bool RegistryKey::deleteValue(const std::wstring& name) {
  if (!isOpen()) return result(static_cast<LONG>(ERROR_INVALID_HANDLE));
  return result(RegDeleteValueW(handle_, name.c_str()));
}

bool RegistryKey::deleteSubKey(const std::wstring& name) {
  if (!isOpen()) return result(static_cast<LONG>(ERROR_INVALID_HANDLE));
  if (name.empty()) return result(static_cast<LONG>(ERROR_INVALID_PARAMETER));  // not the key itself
  // RegDeleteTreeW removes the subkey and everything under it. A missing subkey fails with
  // ERROR_FILE_NOT_FOUND, as the tests expect.
  return result(RegDeleteTreeW(handle_, name.c_str()));
}

// On a closed key this returns an empty list with ERROR_INVALID_HANDLE recorded. If enumeration
// fails midway, the names gathered so far are returned and the failure code is kept in
// getLastError.
std::vector<std::wstring> RegistryKey::getSubKeyNames() const {
  std::vector<std::wstring> names;
  if (!isOpen()) {
    result(static_cast<LONG>(ERROR_INVALID_HANDLE));
    return names;
  }
  result(EnumNames(handle_, true, names));
  return names;
}

std::vector<std::wstring> RegistryKey::getValueNames() const {
  std::vector<std::wstring> names;
  if (!isOpen()) {
    result(static_cast<LONG>(ERROR_INVALID_HANDLE));
    return names;
  }
  result(EnumNames(handle_, false, names));
  return names;
}
