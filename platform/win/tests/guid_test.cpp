// GUID layout, text form both ways, comparison and generation.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "platform/win/Guid.h"

namespace {

// The fields hold distinct hex digits in text order. A swapped field or a reversed byte order
// would therefore show up in the text comparisons.
constexpr GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// The struct must match the Windows GUID layout: a 4-byte Data1, two 2-byte fields, then 8 bytes,
// with no padding.
TEST(Guid, WindowsLayout) {
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(offsetof(GUID, Data2), 4u);
  EXPECT_EQ(offsetof(GUID, Data3), 6u);
  EXPECT_EQ(offsetof(GUID, Data4), 8u);
}

TEST(Guid, StrictParseTable) {
  struct Case {
    const wchar_t* text;
    bool ok;
  };
  const Case cases[] = {
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEF}", true},
      {L"{12345678-9abc-def0-0123-456789abcdef}", true},  // either case
      {L"12345678-9ABC-DEF0-0123-456789ABCDEF", false},   // braces required
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEF", false},
      {L"12345678-9ABC-DEF0-0123-456789ABCDEF}", false},
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEG}", false},  // bad hex
      {L"{1234567g-9ABC-DEF0-0123-456789ABCDEF}", false},
      {L"{12345678-9ABC-DEF0-01230456789ABCDEF}", false},  // missing dash
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEF}x", false},  // trailing text
      {L" {12345678-9ABC-DEF0-0123-456789ABCDEF}", false},
      {L"{12345678-9ABC-DEF0-0123-456789ABCDE}", false},  // short
      {L"{+2345678-9ABC-DEF0-0123-456789ABCDEF}", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    // Both outputs start as kSample. A successful parse must leave kSample, and a failed one must
    // be seen to change the CLSID.
    CLSID clsid = kSample;
    const HRESULT hr = CLSIDFromString(c.text, &clsid);
    IID iid = kSample;
    const HRESULT hrIid = IIDFromString(c.text, &iid);
    if (c.ok) {
      EXPECT_EQ(hr, S_OK) << c.text;
      EXPECT_EQ(hrIid, S_OK) << c.text;
      EXPECT_TRUE(clsid == kSample) << c.text;
      EXPECT_TRUE(iid == kSample) << c.text;
    } else {
      // The two calls report a failure differently: CLSIDFromString returns CO_E_CLASSSTRING,
      // IIDFromString returns E_INVALIDARG, and the CLSID is zeroed to GUID_NULL.
      EXPECT_EQ(hr, CO_E_CLASSSTRING) << c.text;
      EXPECT_EQ(hrIid, E_INVALIDARG) << c.text;
      EXPECT_TRUE(clsid == GUID_NULL) << c.text;
    }
  }
}

TEST(Guid, NullTextAndNullOutput) {
  CLSID clsid = kSample;
  // A null text is not an error: it gives GUID_NULL with S_OK. Only a null output is refused.
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, GUID_NULL));
  EXPECT_EQ(CLSIDFromString(L"{12345678-9ABC-DEF0-0123-456789ABCDEF}", nullptr), E_INVALIDARG);
}

// ParseGuid accepts text with both braces or with neither, never just one of them, and the dashes
// are required.
TEST(Guid, LenientParseTable) {
  struct Case {
    std::wstring text;
    bool ok;
  };
  const Case cases[] = {
      {L"12345678-9abc-DEF0-0123-456789ABCDEF", true},
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEF}", true},
      {L"{12345678-9ABC-DEF0-0123-456789ABCDEF", false},  // one brace only
      {L"12345678-9ABC-DEF0-0123-456789ABCDEF}", false},
      {L"12345678-9ABC-DEF0-0123-456789ABCDEX", false},
      {L"123456789ABCDEF00123456789ABCDEF", false},  // no dashes
  };
  for (const Case& c : cases) {
    GUID g = GUID_NULL;
    EXPECT_EQ(amwin::ParseGuid(c.text, g), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(g == kSample) << c.text;
    }
    // Each wide character is narrowed by value; every text here is ASCII, so the copy is exact.
    // The string_view overload must then give the same answer.
    std::string narrow(c.text.begin(), c.text.end());
    GUID n = GUID_NULL;
    EXPECT_EQ(amwin::ParseGuid(std::string_view(narrow), n), c.ok) << narrow;
  }
  GUID untouched = kSample;
  // Non-ASCII bytes are refused, and the output is left as it was.
  EXPECT_FALSE(amwin::ParseGuid(std::string_view("\xC3\xA4"), untouched));
  EXPECT_TRUE(untouched == kSample);
}

TEST(Guid, FormatUpperCaseWithBraces) {
  // 38 characters plus the terminator need 39 wide chars, and the return value counts the
  // terminator. A 38-char buffer is too small and gives 0.
  wchar_t buf[39];
  EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_STREQ(buf, L"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  wchar_t small[38];
  EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);
  EXPECT_EQ(amwin::FormatGuid(kSample, false), L"12345678-9ABC-DEF0-0123-456789ABCDEF");
  const GUID leadingZeros = {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 7}};
  // Each field is zero-padded to its full width: 8, 4 and 4 digits, then 2 per byte of Data4.
  EXPECT_EQ(amwin::FormatGuid(leadingZeros), L"{00000001-0002-0003-0001-020304050607}");
}

// operator< compares Data1 first, as the text does. So a is below b even though every later field
// of a is larger, and c differs from b only in its last byte.
TEST(Guid, OrderFollowsTextForm) {
  const GUID a = {0x1, 0xFFFF, 0xFFFF, {0xFF}};
  const GUID b = {0x2, 0, 0, {0}};
  const GUID c = {0x2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(c < b);
  EXPECT_FALSE(b < b);
  EXPECT_TRUE(b != c);
  EXPECT_LT(amwin::FormatGuid(a), amwin::FormatGuid(b));
}

// A version 4 GUID has the top nibble of Data3 set to 4 and the top two bits of Data4[0] set to
// binary 10. All 1000 GUIDs must also survive the text round trip and be distinct.
TEST(Guid, CoCreateGuidIsRandomVersion4) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 1000; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 & 0xF000, 0x4000);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    const std::wstring text = amwin::FormatGuid(g);
    GUID back;
    ASSERT_EQ(CLSIDFromString(text.c_str(), &back), S_OK);
    EXPECT_TRUE(back == g);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
