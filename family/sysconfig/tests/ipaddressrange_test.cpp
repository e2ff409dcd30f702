// Address blocks as the relay list and the receive policy use them: the forms read from text and the
// normalised text they show, refusal of malformed text with the invalid-address error, containment,
// overlap between blocks, the engine's 32-bit value, and the reserved-address test.
#include <gtest/gtest.h>

#include <string>

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/IPAddressRange.h"

namespace {

// Each case parses, checks the normalised text and form, then re-reads the encoded form and
// requires an equal block, so encode and the text constructor stay inverse.
TEST(IPAddressRangeTest, ReadsEachFormAndShowsItNormalised) {
  struct Case {
    const wchar_t* text;
    const wchar_t* shown;
    IPAddressRange::Form form;
  };
  // Normalising trims spaces, also around the range dash, clears host bits below a prefix or mask,
  // and writes IPv6 in lowercase compressed form.
  const Case cases[] = {
      {L"192.168.10.1", L"192.168.10.1", IPAddressRange::SINGLE},
      {L"  10.0.0.7 ", L"10.0.0.7", IPAddressRange::SINGLE},
      {L"192.168.10.0/24", L"192.168.10.0/24", IPAddressRange::PREFIX},
      {L"192.168.10.77/24", L"192.168.10.0/24", IPAddressRange::PREFIX},  // host bits cleared
      {L"0.0.0.0/0", L"0.0.0.0/0", IPAddressRange::PREFIX},
      {L"10.1.2.3/255.255.0.0", L"10.1.0.0/255.255.0.0", IPAddressRange::MASK},
      {L"192.168.10.1-192.168.10.20", L"192.168.10.1-192.168.10.20", IPAddressRange::RANGE},
      {L"192.168.10.1 - 192.168.10.20", L"192.168.10.1-192.168.10.20", IPAddressRange::RANGE},
      {L"::1", L"::1", IPAddressRange::SINGLE},
      {L"2001:DB8:0:0::1", L"2001:db8::1", IPAddressRange::SINGLE},
      {L"2001:db8::ff/32", L"2001:db8::/32", IPAddressRange::PREFIX},
      {L"fe80::1-fe80::9", L"fe80::1-fe80::9", IPAddressRange::RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
    const IPAddressRange range(c.text);
    EXPECT_EQ(range.toString(), c.shown);
    EXPECT_EQ(range.getForm(), c.form);
    std::wstring encoded;
    range.encode(encoded);
    EXPECT_EQ(IPAddressRange(encoded), range);  // the shown text reads back as the same block
  }
}

TEST(IPAddressRangeTest, RefusesMalformedTextWithTheInvalidAddressError) {
  // Each must throw ConfigException with INVALID_IP_ADDRESS: missing or oversized octets, an empty
  // or too long prefix, a mask with a gap, reversed bounds, mixed families, trailing text and a
  // leading dash.
  const wchar_t* texts[] = {
      L"",                       L"mail.example.com",        L"192.168.1",
      L"192.168.1.256",          L"192.168.1.1.1",           L"192.168..1",
      L"192.168.1.1/33",         L"192.168.1.1/",            L"192.168.1.1/255.0.255.0",  // mask with a gap
      L"192.168.1.9-192.168.1.1",  // low end after high end
      L"192.168.1.1-::1",        L"2001:db8::/129",          L"1:2:3:4:5:6:7:8:9",
      L"192.168.1.1 extra",      L"-1.2.3.4",
  };
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(text)));
    // Reaching ADD_FAILURE means the text was accepted; the block it became is printed.
    try {
      IPAddressRange range(text);
      ADD_FAILURE() << "accepted as " << testing::PrintToString(range.toString());
    } catch (const ConfigException& e) {
      EXPECT_EQ(e.getError(), ConfigException::INVALID_IP_ADDRESS);
    }
  }
}

TEST(IPAddressRangeTest, InRangeTestsOneAddressAndRefusesNonAddresses) {
  struct Case {
    const wchar_t* range;
    const wchar_t* ip;
    bool inside;
  };
  const Case cases[] = {
      {L"192.168.10.1", L"192.168.10.1", true},       {L"192.168.10.1", L"192.168.10.2", false},
      {L"192.168.10.0/24", L"192.168.10.255", true},  {L"192.168.10.0/24", L"192.168.11.0", false},
      {L"10.0.0.0/255.0.0.0", L"10.200.1.1", true},   {L"10.0.0.5-10.0.0.9", L"10.0.0.9", true},
      {L"10.0.0.5-10.0.0.9", L"10.0.0.4", false},     {L"10.0.0.5-10.0.0.9", L"10.0.0.10", false},
      {L"2001:db8::/32", L"2001:db8:ffff::1", true},  {L"2001:db8::/32", L"2001:db9::1", false},
      {L"0.0.0.0/0", L"::1", false},  // families never mix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.range)) << " holds "
                                    << testing::PrintToString(std::wstring(c.ip)));
    EXPECT_EQ(IPAddressRange(c.range).isInRange(c.ip), c.inside);
  }
  const IPAddressRange block(L"192.168.10.0/24");
  // isInRange takes one address only: empty, incomplete and non-address text, and even a block's
  // own text, throw the invalid-address error instead of answering false.
  for (const wchar_t* bad : {L"", L"192.168.10", L"Unknown", L"192.168.10.0/24"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(bad)));
    try {
      block.isInRange(bad);
      ADD_FAILURE() << "no exception";
    } catch (const ConfigException& e) {
      EXPECT_EQ(e.getError(), ConfigException::INVALID_IP_ADDRESS);
    }
  }
}

TEST(IPAddressRangeTest, OverlapIsSymmetricAndNeedsAtLeastOneSharedAddress) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool overlap;
  };
  // Ranges touching at one address overlap but adjacent ones do not; a mask block and a prefix
  // inside it overlap, so forms are compared by the addresses they cover, not their text; families
  // never overlap.
  const Case cases[] = {
      {L"192.168.10.0/24", L"192.168.10.5", true},
      {L"192.168.10.0/24", L"192.168.11.0/24", false},
      {L"192.168.10.0/23", L"192.168.11.7", true},
      {L"10.0.0.1-10.0.0.10", L"10.0.0.10-10.0.0.20", true},  // touching at one address
      {L"10.0.0.1-10.0.0.10", L"10.0.0.11-10.0.0.20", false},
      {L"10.0.0.0/255.255.255.0", L"10.0.0.128/25", true},
      {L"0.0.0.0/0", L"255.255.255.255", true},
      {L"2001:db8::/32", L"2001:db8:1::/48", true},
      {L"0.0.0.0/0", L"::/0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.a)) << " / "
                                    << testing::PrintToString(std::wstring(c.b)));
    // Both orders are checked, so overlaps must be symmetric.
    EXPECT_EQ(IPAddressRange(c.a).overlaps(IPAddressRange(c.b)), c.overlap);
    EXPECT_EQ(IPAddressRange(c.b).overlaps(IPAddressRange(c.a)), c.overlap);
  }
}

TEST(IPAddressRangeTest, AddressValueIsTheFirstAddressInHostOrder) {
  EXPECT_EQ(IPAddressRange(L"192.168.10.1").getAddress(), 0xC0A80A01u);
  EXPECT_EQ(IPAddressRange(L"10.1.2.3/8").getAddress(), 0x0A000000u);
  EXPECT_EQ(IPAddressRange(L"255.255.255.255").getAddress(), 0xFFFFFFFFu);
  // An IPv6 block has no 32-bit value and gives 0.
  EXPECT_EQ(IPAddressRange(L"::1").getAddress(), 0u);
}

TEST(IPAddressRangeTest, EqualityComparesFormAndBounds) {
  // Equal once host bits are cleared; the same addresses written as a mask or a range still
  // differ, since the form is compared too.
  EXPECT_EQ(IPAddressRange(L"10.0.0.0/24"), IPAddressRange(L"10.0.0.99/24"));
  EXPECT_NE(IPAddressRange(L"10.0.0.0/24"), IPAddressRange(L"10.0.0.0/255.255.255.0"));
  EXPECT_NE(IPAddressRange(L"10.0.0.0/24"), IPAddressRange(L"10.0.0.0-10.0.0.255"));
  EXPECT_NE(IPAddressRange(L"10.0.0.1"), IPAddressRange(L"10.0.0.2"));
  // A default-constructed block equals the single address 0.0.0.0.
  EXPECT_EQ(IPAddressRange(), IPAddressRange(L"0.0.0.0"));
}

TEST(IPAddressRangeTest, ReservedAddressesAreNeverPublicSources) {
  struct Case {
    const wchar_t* ip;
    bool reserved;
  };
  const Case cases[] = {
      {L"127.0.0.1", true},        {L"10.20.30.40", true},      {L"172.16.0.1", true},
      {L"172.31.255.255", true},   {L"172.32.0.1", false},      {L"192.168.1.1", true},
      {L"169.254.3.4", true},      {L"100.64.0.1", true},       {L"100.128.0.1", false},
      {L"0.0.0.0", true},          {L"192.0.2.55", true},       {L"224.0.0.5", true},
      {L"255.255.255.255", true},  {L"8.8.8.8", false},         {L"193.0.2.1", false},
      {L"11.0.0.1", false},        {L"::1", true},              {L"::", true},
      {L"fe80::1", true},          {L"fd00::1", true},          {L"2001:db8::1", true},
      {L"2a00:1450::1", false},    {L"::ffff:192.168.1.1", true}, {L"::ffff:8.8.8.8", false},
      {L"", false},                {L"Unknown", false},         {L"10.0.0.0/8", false},  // not one address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.ip)));
    // Text that is not one address, a block included, gives false here rather than throwing as
    // isInRange does.
    EXPECT_EQ(IPAddressRange::IsReservedAddress(c.ip), c.reserved);
  }
}

}  // namespace
