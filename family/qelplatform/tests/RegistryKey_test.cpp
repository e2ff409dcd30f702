// Registry keys and switches of the platform library: values round trip, defaults stand in for
// whatever is missing, and enumeration and deletion work through the key.
#include <gtest/gtest.h>

#include <filesystem>

#include "family/qelplatform/BoolRegistryBinding.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/win/InstallRoot.h"

namespace {

const wchar_t kPath[] = L"SOFTWARE\\Ambrel plc\\Test";

class RegistryKeyTest : public ::testing::Test {
 protected:
  // Deletes registry.reg under the root's registry folder before each test, so each test runs
  // without that file.
  void SetUp() override { std::filesystem::remove(amwin::RootFolder("registry") + "/registry.reg"); }
};

TEST_F(RegistryKeyTest, ValuesRoundTripThroughANewKeyObject) {
  {
    // The inner scope closes this key through its destructor before a second object reads the
    // values back.
    RegistryKey key(kPath);
    ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
    EXPECT_TRUE(key.setStringValue(L"Name", L"Gr\u00fc\u00dfe \u20ac"));
    EXPECT_TRUE(key.setStringValue(L"Path", L"%ROOT%\\x", true));
    EXPECT_TRUE(key.setDWORDValue(L"Count", 0xFFFFFFFEu));
    EXPECT_TRUE(key.setQWORDValue(L"Big", 0x123456789ABCDEFull));
    EXPECT_TRUE(key.setMultiStringValue(L"List", {L"one", L"two", L"three"}));
    EXPECT_TRUE(key.setMultiStringValue(L"Empty", {}));
    EXPECT_TRUE(key.setBinaryValue(L"Blob", {0, 1, 0xFF}));
    EXPECT_FALSE(key.setMultiStringValue(L"Bad", {L"a", L""}));  // an empty string would end the list
    EXPECT_EQ(key.getLastError(), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  }
  RegistryKey key(L"software\\ambrel PLC\\test");
  ASSERT_TRUE(key.open(KEY_READ));
  EXPECT_TRUE(key.isOpen());
  EXPECT_EQ(key.getStringValue(L"name"), L"Gr\u00fc\u00dfe \u20ac");
  EXPECT_EQ(key.getStringValue(L"Path"), L"%ROOT%\\x");
  EXPECT_EQ(key.getDWORDValue(L"Count", 3), 0xFFFFFFFEu);
  EXPECT_EQ(key.getQWORDValue(L"Big"), 0x123456789ABCDEFull);
  EXPECT_EQ(key.getQWORDValue(L"Count"), 0xFFFFFFFEull);  // a DWORD widens
  EXPECT_EQ(key.getMultiStringValue(L"List"), (std::vector<std::wstring>{L"one", L"two", L"three"}));
  // An existing empty list reads back empty; the default is not used because the value is present.
  EXPECT_TRUE(key.getMultiStringValue(L"Empty", {L"dflt"}).empty());
  EXPECT_EQ(key.getBinaryValue(L"Blob"), (std::vector<BYTE>{0, 1, 0xFF}));
  // The names come back in alphabetical order here, not the order they were written.
  EXPECT_EQ(key.getValueNames(),
            (std::vector<std::wstring>{L"Big", L"Blob", L"Count", L"Empty", L"List", L"Name", L"Path"}));
}

TEST_F(RegistryKeyTest, DefaultsStandInForWhatIsMissing) {
  // This key does not exist in the test's store. Every accessor on the unopened object then yields
  // its default, false or an empty list.
  RegistryKey missing(L"Control Panel\\Desktop");
  EXPECT_FALSE(missing.open(KEY_READ));
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(missing.getLastError(), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing.getDWORDValue(L"WheelScrollLines", 3), 3u);
  EXPECT_EQ(missing.getStringValue(L"x", L"dflt"), L"dflt");
  EXPECT_FALSE(missing.setDWORDValue(L"x", 1));
  EXPECT_TRUE(missing.getSubKeyNames().empty());

  RegistryKey key(kPath);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setStringValue(L"Text", L"12"));
  ASSERT_TRUE(key.setBinaryValue(L"Short", {1, 2}));
  // Missing values and values of another type give the default.
  EXPECT_EQ(key.getDWORDValue(L"Nothing", 5), 5u);
  // A REG_SZ holding "12" is not parsed as a number, and a binary value is not read as text.
  EXPECT_EQ(key.getDWORDValue(L"Text", 5), 5u);
  EXPECT_EQ(key.getStringValue(L"Short", L"d"), L"d");
  EXPECT_EQ(key.getQWORDValue(L"Text", 9), 9u);
  EXPECT_EQ(key.getBinaryValue(L"Text", {7}), std::vector<BYTE>{7});
  EXPECT_FALSE(key.hasValue(L"Nothing"));
  // Value names are matched regardless of case.
  EXPECT_TRUE(key.hasValue(L"TEXT"));

  // A read-only key refuses writes.
  RegistryKey reader(kPath);
  // A second object opens the same key read-only while the first still holds it open.
  ASSERT_TRUE(reader.open(KEY_READ));
  EXPECT_FALSE(reader.setDWORDValue(L"x", 1));
  EXPECT_EQ(reader.getLastError(), static_cast<LONG>(ERROR_ACCESS_DENIED));
}

TEST_F(RegistryKeyTest, SubkeysAreListedAndDeletedWithTheirTrees) {
  RegistryKey key(kPath);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  // create=true makes the intermediate keys of "b\\deep\\er". Each child closes at the end of its
  // iteration.
  for (const wchar_t* sub : {L"b\\deep\\er", L"A", L"c"}) {
    RegistryKey child(std::wstring(kPath) + L"\\" + sub);
    ASSERT_TRUE(child.open(KEY_ALL_ACCESS, true));
  }
  // Only immediate subkeys are listed: "deep" appears nowhere.
  EXPECT_EQ(key.getSubKeyNames(), (std::vector<std::wstring>{L"A", L"b", L"c"}));
  // "B" matches "b" and removes it along with "deep" and "er".
  EXPECT_TRUE(key.deleteSubKey(L"B"));
  EXPECT_EQ(key.getSubKeyNames(), (std::vector<std::wstring>{L"A", L"c"}));
  EXPECT_FALSE(key.deleteSubKey(L"B"));
  EXPECT_EQ(key.getLastError(), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // The empty name is refused rather than applied to the key itself.
  EXPECT_FALSE(key.deleteSubKey(L""));
  ASSERT_TRUE(key.setDWORDValue(L"v", 1));
  EXPECT_TRUE(key.deleteValue(L"v"));
  EXPECT_FALSE(key.deleteValue(L"v"));
}

TEST_F(RegistryKeyTest, BoolBindingReadsTheLiveValue) {
  RegistryKey key(kPath);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  struct Case {
    const wchar_t* label;
    std::function<bool(RegistryKey&)> store;
    bool defaultValue;
    bool expected;
  };
  // Each case stores "utf-8" through the open key, and the binding named "UTF-8" must see it. Per
  // these expectations, "TRUE" and "no" map to true and false, while "maybe" and a missing value
  // give the binding's default.
  const Case cases[] = {
      {L"dword 1", [](RegistryKey& k) { return k.setDWORDValue(L"utf-8", 1); }, false, true},
      {L"dword 0", [](RegistryKey& k) { return k.setDWORDValue(L"utf-8", 0); }, true, false},
      {L"qword 2", [](RegistryKey& k) { return k.setQWORDValue(L"utf-8", 2); }, false, true},
      {L"text TRUE", [](RegistryKey& k) { return k.setStringValue(L"utf-8", L"TRUE"); }, false, true},
      {L"text no", [](RegistryKey& k) { return k.setStringValue(L"utf-8", L"no"); }, true, false},
      {L"text other", [](RegistryKey& k) { return k.setStringValue(L"utf-8", L"maybe"); }, true, true},
      {L"binary", [](RegistryKey& k) { return k.setBinaryValue(L"utf-8", {1}); }, false, false},
      {L"missing", [](RegistryKey& k) { return k.deleteValue(L"utf-8"); }, true, true},
  };
  // Both bindings read the same value; each case picks the one whose default it tests.
  const BoolRegistryBinding onByDefault(kPath, L"UTF-8", true), offByDefault(kPath, L"UTF-8", false);
  for (const Case& c : cases) {
    ASSERT_TRUE(c.store(key)) << c.label;
    const BoolRegistryBinding& binding = c.defaultValue ? onByDefault : offByDefault;
    EXPECT_EQ(binding.getValue(), c.expected) << c.label;
  }
  EXPECT_EQ(onByDefault.getName(), L"UTF-8");

  BoolRegistryBinding fresh(L"SOFTWARE\\Ambrel plc\\New\\Switches", L"On", false);
  EXPECT_FALSE(fresh.getValue());
  ASSERT_TRUE(fresh.setValue(true));
  EXPECT_TRUE(fresh.getValue());
  // A new binding whose name differs only in case sees the value just set.
  EXPECT_TRUE(BoolRegistryBinding(L"SOFTWARE\\Ambrel plc\\New\\Switches", L"on", false).getValue());
}

}  // namespace
