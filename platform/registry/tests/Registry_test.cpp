// The registry functions behave as their Windows namesakes: sizes, error numbers, dispositions,
// case rules, enumeration order, access rights and deleted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/registry/Registry.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// ERROR_SUCCESS as the LONG the registry calls return.
const LONG kOk = static_cast<LONG>(ERROR_SUCCESS);

// Turns a DWORD error constant into the LONG the calls return, so expectations compare the same
// type.
LONG Err(DWORD e) { return static_cast<LONG>(e); }

// Each test starts from a deleted registry file with key_ open on HKLM\SOFTWARE\Test with full
// access; TearDown closes it.
class RegistryApi : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(amwin::RootFolder("registry") + "/registry.reg");
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                              nullptr),
              kOk);
  }
  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
  }

  // The size counts the terminator: L"dflt" is stored as 5 * sizeof(wchar_t) bytes. `type` lets
  // the same helper store REG_EXPAND_SZ.
  LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  LONG SetDword(HKEY key, const wchar_t* name, DWORD n) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  }
  // Uses EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void;
  // on failure the caller gets a null handle.
  HKEY Create(const wchar_t* path) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), kOk);
    return k;
  }

  // Stays null if SetUp fails before the create, so TearDown closes nothing.
  HKEY key_ = nullptr;
};

TEST_F(RegistryApi, CreateReportsDispositionAndOpensIgnoringCase) {
  HKEY sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(key_, L"Alpha\\Beta", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), kOk);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(key_, L"ALPHA\\beta", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), kOk);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(sub);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\TEST\\alpha\\BETA", 0, KEY_READ, &opened), kOk);
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(RegCloseKey(opened), kOk);
  // Closing the same handle a second time is reported as ERROR_INVALID_HANDLE rather than ignored.
  EXPECT_EQ(RegCloseKey(opened), Err(ERROR_INVALID_HANDLE));

  // The name keeps the case it was created with.
  wchar_t name[32];
  DWORD cch = 32;
  ASSERT_EQ(RegEnumKeyExW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), kOk);
  EXPECT_STREQ(name, L"Alpha");
  // On return `cch` holds the name's length without its terminator: 5 for "Alpha".
  EXPECT_EQ(cch, 5u);
}

TEST_F(RegistryApi, OpenAndHandleErrors) {
  // Starts as a made-up non-null handle, so the next expectation proves a failed open resets it to
  // null.
  HKEY k = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(RegOpenKeyExW(key_, L"Missing", 0, KEY_READ, &k), Err(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(RegOpenKeyExW(key_, L"\\Lead", 0, KEY_READ, &k), Err(ERROR_BAD_PATHNAME));
  // An empty component between two backslashes is refused, just like a leading backslash.
  EXPECT_EQ(RegOpenKeyExW(key_, L"a\\\\b", 0, KEY_READ, &k), Err(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegOpenKeyExW(key_, L"x", 0, KEY_READ, nullptr), Err(ERROR_INVALID_PARAMETER));
  // A handle no open call returned is refused with ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x4321), L"x", 0, KEY_READ, &k), Err(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x4321), L"v", nullptr, nullptr, nullptr, nullptr),
            Err(ERROR_INVALID_HANDLE));
  // A null or empty subkey opens the key itself again.
  ASSERT_EQ(RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &k), kOk);
  RegCloseKey(k);
  // Names the file could not hold are refused instead of corrupting it.
  EXPECT_EQ(RegCreateKeyExW(key_, L"bad\nname", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            Err(ERROR_BAD_PATHNAME));
  // A carriage return in a value name is ERROR_INVALID_PARAMETER, while a newline in a key name is
  // ERROR_BAD_PATHNAME.
  EXPECT_EQ(SetString(key_, L"bad\rname", L"x"), Err(ERROR_INVALID_PARAMETER));
}

struct QueryCase {
  const char* label;
  DWORD type;
  std::vector<BYTE> stored;  // handed to RegSetValueExW
  std::vector<BYTE> expected;  // what RegQueryValueExW gives back
};

// Lets gtest name a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.label; }

// Copies the wide units as raw bytes and adds no terminator. The cases build strings with explicit
// lengths, so std::wstring(L"abc\0", 4) gives four units, the \0 included.
std::vector<BYTE> WideBytes(const std::wstring& units) {
  std::vector<BYTE> out(units.size() * sizeof(wchar_t));
  std::memcpy(out.data(), units.data(), out.size());
  return out;
}

// Derives from RegistryApi, so each type case gets a fresh registry and key_.
class RegistryQuery : public RegistryApi, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RegistryQuery, SizesAndMoreData) {
  const QueryCase& c = GetParam();
  ASSERT_EQ(RegSetValueExW(key_, L"V", 0, c.type, c.stored.data(), static_cast<DWORD>(c.stored.size())), kOk);
  const DWORD size = static_cast<DWORD>(c.expected.size());

  DWORD type = 0, cb = 0;
  // Stored as "V" and queried as "v", so the size query also checks case-insensitive lookup.
  ASSERT_EQ(RegQueryValueExW(key_, L"v", nullptr, &type, nullptr, &cb), kOk);  // null data: just the size
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(cb, size);

  std::vector<BYTE> buffer(size + 8, 0xCC);
  // Skipped for empty data, where size - 1 would wrap around to the largest DWORD.
  if (size > 0) {
    cb = size - 1;
    EXPECT_EQ(RegQueryValueExW(key_, L"V", nullptr, &type, buffer.data(), &cb), Err(ERROR_MORE_DATA));
    EXPECT_EQ(cb, size);
    EXPECT_EQ(buffer[0], 0xCC) << "nothing copied into a small buffer";
  }
  cb = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(RegQueryValueExW(key_, L"V", nullptr, &type, buffer.data(), &cb), kOk);
  EXPECT_EQ(cb, size);
  EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.expected);
  EXPECT_EQ(buffer[size], 0xCC) << "nothing written past the data";
}

// Strings stored without a terminator get one on query, so "abc" gives 4 units. An empty REG_SZ
// gives a single null, and a REG_MULTI_SZ without its end grows from 4 units to 6. Binary data
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Types, RegistryQuery,
    ::testing::Values(
        QueryCase{"sz", REG_SZ, WideBytes(std::wstring(L"abc\0", 4)), WideBytes(std::wstring(L"abc\0", 4))},
        QueryCase{"sz_without_terminator", REG_SZ, WideBytes(L"abc"), WideBytes(std::wstring(L"abc\0", 4))},
        QueryCase{"sz_empty", REG_SZ, {}, WideBytes(std::wstring(L"\0", 1))},
        QueryCase{"expand_sz", REG_EXPAND_SZ, WideBytes(std::wstring(L"%X%\0", 4)), WideBytes(std::wstring(L"%X%\0", 4))},
        QueryCase{"multi_sz", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0bc\0\0", 6)), WideBytes(std::wstring(L"a\0bc\0\0", 6))},
        QueryCase{"multi_sz_short_end", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0bc", 4)),
                  WideBytes(std::wstring(L"a\0bc\0\0", 6))},
        QueryCase{"dword", REG_DWORD, {1, 2, 3, 4}, {1, 2, 3, 4}},
        QueryCase{"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        QueryCase{"binary", REG_BINARY, {0, 0xff, 0x10}, {0, 0xff, 0x10}},
        QueryCase{"binary_empty", REG_BINARY, {}, {}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.label); });

TEST_F(RegistryApi, ValueErrors) {
  DWORD cb = 0;
  EXPECT_EQ(RegQueryValueExW(key_, L"nope", nullptr, nullptr, nullptr, &cb), Err(ERROR_FILE_NOT_FOUND));
  BYTE b[4];
  // A data buffer without a size pointer is a parameter error, even for a value that does not
  // exist.
  EXPECT_EQ(RegQueryValueExW(key_, L"nope", nullptr, nullptr, b, nullptr), Err(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegDeleteValueW(key_, L"nope"), Err(ERROR_FILE_NOT_FOUND));
  // Null data with a nonzero size is refused.
  EXPECT_EQ(RegSetValueExW(key_, L"v", 0, REG_BINARY, nullptr, 4), Err(ERROR_INVALID_PARAMETER));

  // The default value is the empty or null name.
  ASSERT_EQ(SetString(key_, nullptr, L"dflt"), kOk);
  wchar_t text[16];
  cb = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key_, L"", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb), kOk);
  EXPECT_STREQ(text, L"dflt");
  ASSERT_EQ(RegDeleteValueW(key_, L""), kOk);
  EXPECT_EQ(RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &cb), Err(ERROR_FILE_NOT_FOUND));

  // Setting a value again with another case replaces it and keeps the first name.
  ASSERT_EQ(SetDword(key_, L"Count", 1), kOk);
  // Writing again under another case replaces the data (2) but keeps the first spelling, so only
  // one value exists and index 1 is past the end.
  ASSERT_EQ(SetDword(key_, L"COUNT", 2), kOk);
  wchar_t name[16];
  DWORD cch = 16, n = 0, type = 0;
  cb = sizeof n;
  ASSERT_EQ(RegEnumValueW(key_, 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&n), &cb), kOk);
  EXPECT_STREQ(name, L"Count");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(RegEnumValueW(key_, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), Err(ERROR_NO_MORE_ITEMS));
}

TEST_F(RegistryApi, AccessRightsOfTheHandleAreEnforced) {
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", 0, KEY_READ, &readOnly), kOk);
  EXPECT_EQ(SetDword(readOnly, L"x", 1), Err(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteValueW(readOnly, L"x"), Err(ERROR_ACCESS_DENIED));
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(readOnly, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            Err(ERROR_ACCESS_DENIED));
  RegCloseKey(readOnly);

  HKEY writeOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", KEY_WOW64_64KEY, KEY_SET_VALUE, &writeOnly), kOk);
  // A handle opened with KEY_SET_VALUE alone can write but not read.
  EXPECT_EQ(SetDword(writeOnly, L"x", 1), kOk);
  DWORD cb = 0;
  EXPECT_EQ(RegQueryValueExW(writeOnly, L"x", nullptr, nullptr, nullptr, &cb), Err(ERROR_ACCESS_DENIED));
  RegCloseKey(writeOnly);
}

TEST_F(RegistryApi, EnumerationIsSortedIgnoringCase) {
  for (const wchar_t* name : {L"beta", L"Alpha", L"charlie", L"ALPHA2"}) RegCloseKey(Create(name));
  for (const wchar_t* name : {L"zeta", L"Eta", L"delta"}) ASSERT_EQ(SetDword(key_, name, 7), kOk);

  std::vector<std::wstring> keys, values;
  wchar_t name[64];
  // The limit of 10 ends the loop even if the end is never reported.
  for (DWORD i = 0; i < 10; ++i) {
    DWORD cch = 64;
    const LONG rc = RegEnumKeyExW(key_, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == Err(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(rc, kOk);
    keys.push_back(name);
  }
  for (DWORD i = 0; i < 10; ++i) {
    DWORD cch = 64;
    const LONG rc = RegEnumValueW(key_, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == Err(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(rc, kOk);
    values.push_back(name);
  }
  // "Alpha" sorts before "ALPHA2" because, with case ignored, the shorter name that is a prefix
  // comes first.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"ALPHA2", L"beta", L"charlie"}));
  EXPECT_EQ(values, (std::vector<std::wstring>{L"delta", L"Eta", L"zeta"}));

  DWORD cch = 5;  // "ALPHA2" needs 7 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key_, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), Err(ERROR_MORE_DATA));
  cch = 3;
  // Index 0 is "delta", which needs 6 characters with its terminator.
  EXPECT_EQ(RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), Err(ERROR_MORE_DATA));

  DWORD subKeys = 0, maxSubKey = 0, count = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &count, &maxName, &maxData,
                             nullptr, nullptr),
            kOk);
  EXPECT_EQ(subKeys, 4u);
  // The counts exclude terminators: "charlie" is the longest subkey name at 7, "delta" the longest
  // value name at 5, and a DWORD is 4 bytes of data.
  EXPECT_EQ(maxSubKey, 7u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 4u);
}

TEST_F(RegistryApi, DeleteKeyRefusesSubkeysAndDeleteTreeDoesNot) {
  RegCloseKey(Create(L"Parent\\Child"));
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key_, L"Parent", 0, KEY_ALL_ACCESS, &parent), kOk);
  ASSERT_EQ(SetDword(parent, L"v", 1), kOk);

  // A key that still has a subkey cannot be deleted, and the root's own empty name is refused the
  // same way.
  EXPECT_EQ(RegDeleteKeyW(key_, L"Parent"), Err(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(key_, L"Missing"), Err(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), Err(ERROR_ACCESS_DENIED));
  // Deleting the child first, through a lowercase path, lets the parent go.
  ASSERT_EQ(RegDeleteKeyW(key_, L"parent\\child"), kOk);
  ASSERT_EQ(RegDeleteKeyW(key_, L"Parent"), kOk);

  // The handle of a deleted key reports it.
  DWORD cb = 0;
  EXPECT_EQ(RegQueryValueExW(parent, L"v", nullptr, nullptr, nullptr, &cb), Err(ERROR_KEY_DELETED));
  EXPECT_EQ(SetDword(parent, L"v", 2), Err(ERROR_KEY_DELETED));
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, L"Again", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            Err(ERROR_KEY_DELETED));
  RegCloseKey(parent);

  RegCloseKey(Create(L"Tree\\A\\B"));
  HKEY tree = Create(L"Tree");
  ASSERT_EQ(SetDword(tree, L"v", 1), kOk);
  ASSERT_EQ(RegDeleteTreeW(tree, nullptr), kOk);  // empties the key, keeps it
  // Starts at 9, so the zeros prove the call wrote both counts.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(tree, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            kOk);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(tree);
  RegCloseKey(Create(L"Tree\\A\\B"));
  // With a subkey name, RegDeleteTreeW removes the key itself too, so a second call finds nothing.
  ASSERT_EQ(RegDeleteTreeW(key_, L"tree"), kOk);
  EXPECT_EQ(RegOpenKeyExW(key_, L"Tree", 0, KEY_READ, &k), Err(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteTreeW(key_, L"tree"), Err(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryApi, GetValueChecksTypesAndExpands) {
  HKEY sub = Create(L"Get");
  // One variable is set below and one is never set; the unset one stays literal after expansion.
  ASSERT_EQ(SetString(sub, L"Path", L"%AM_REG_TEST_DIR%\\x;%AM_REG_UNSET%", REG_EXPAND_SZ), kOk);
  ASSERT_EQ(SetDword(sub, L"N", 42), kOk);
  RegCloseKey(sub);
  ::setenv("AM_REG_TEST_DIR", "/opt/\xc3\xa4", 1);

  wchar_t text[64];
  DWORD cb = sizeof text, type = 0;
  // Asking for REG_SZ accepts the REG_EXPAND_SZ value, returns it expanded and reports the type as
  // REG_SZ.
  ASSERT_EQ(RegGetValueW(key_, L"Get", L"Path", RRF_RT_REG_SZ, &type, text, &cb), kOk);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, L"/opt/\u00e4\\x;%AM_REG_UNSET%");
  // `cb` counts the bytes of the expanded text with its terminator, not the stored text.
  EXPECT_EQ(cb, (wcslen(text) + 1) * sizeof(wchar_t));

  cb = sizeof text;
  ASSERT_EQ(RegGetValueW(key_, L"Get", L"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &cb), kOk);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_STREQ(text, L"%AM_REG_TEST_DIR%\\x;%AM_REG_UNSET%");

  DWORD n = 0xFFFFFFFF;
  cb = sizeof n;
  // A string asked for as a DWORD is ERROR_UNSUPPORTED_TYPE, and RRF_ZEROONFAILURE clears the
  // buffer, so 0xFFFFFFFF becomes 0.
  EXPECT_EQ(RegGetValueW(key_, L"Get", L"Path", RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, nullptr, &n, &cb),
            Err(ERROR_UNSUPPORTED_TYPE));
  EXPECT_EQ(n, 0u);
  cb = sizeof n;
  ASSERT_EQ(RegGetValueW(key_, L"Get", L"N", RRF_RT_DWORD, nullptr, &n, &cb), kOk);
  EXPECT_EQ(n, 42u);
  cb = 2;
  // With only 2 bytes of room the call fails with ERROR_MORE_DATA and reports the 4 it needs.
  EXPECT_EQ(RegGetValueW(key_, L"Get", L"N", RRF_RT_ANY, nullptr, &n, &cb), Err(ERROR_MORE_DATA));
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(RegGetValueW(key_, L"Get", L"Missing", RRF_RT_ANY, nullptr, nullptr, &cb), Err(ERROR_FILE_NOT_FOUND));
  // A missing subkey gives the same ERROR_FILE_NOT_FOUND as a missing value.
  EXPECT_EQ(RegGetValueW(key_, L"NoKey", L"N", RRF_RT_ANY, nullptr, nullptr, &cb), Err(ERROR_FILE_NOT_FOUND));
  // Restricting to REG_EXPAND_SZ without RRF_NOEXPAND is refused as a parameter error.
  EXPECT_EQ(RegGetValueW(key_, L"Get", L"N", RRF_RT_REG_EXPAND_SZ, nullptr, nullptr, &cb), Err(ERROR_INVALID_PARAMETER));
}

}  // namespace AM_UNITY_ID
}  // namespace
