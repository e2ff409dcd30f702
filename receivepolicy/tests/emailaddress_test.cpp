// Envelope address parsing: paths, the null path, source routes, length limits, ESMTP parameters, and the
// routing tests that refuse to judge an invalid address.
#include "receivepolicy/EmailAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receivepolicy/InboundGateException.h"

namespace {

struct ParseCase {
  const wchar_t* input;
  bool valid;
  const wchar_t* address;
  const wchar_t* stripped;
  const wchar_t* local;
  const wchar_t* domain;
};

TEST(EmailAddressTest, ParsesPaths) {
  const ParseCase cases[] = {
      {L"<user@example.com>", true, L"<user@example.com>", L"user@example.com", L"user", L"example.com"},
      {L"   <user@example.com>  ", true, L"<user@example.com>", L"user@example.com", L"user", L"example.com"},
      {L"<>", true, L"<>", L"", L"", L""},
      {L"<\"a@b\"@example.com>", true, L"<\"a@b\"@example.com>", L"\"a@b\"@example.com", L"\"a@b\"", L"example.com"},
      {L"<@hop1.net,@hop2.net:user@example.com>", true, L"<@hop1.net,@hop2.net:user@example.com>",
       L"@hop1.net,@hop2.net:user@example.com", L"user", L"example.com"},
      {L"<user@example.com> SIZE=10", true, L"<user@example.com>", L"user@example.com", L"user", L"example.com"},
      {L"user@example.com", false, nullptr, nullptr, nullptr, nullptr},
      {L"<user@example.com", false, nullptr, nullptr, nullptr, nullptr},
      {L"", false, nullptr, nullptr, nullptr, nullptr},
      {L"   ", false, nullptr, nullptr, nullptr, nullptr},
      {L"<user @example.com>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<user>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<@example.com>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<user@>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<<user@example.com>>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<@hop.net@example.com>", false, nullptr, nullptr, nullptr, nullptr},  // a route without its colon
      {L"<@hop.net:@example.com>", false, nullptr, nullptr, nullptr, nullptr},  // a route to no mailbox
      {L"<a\nX-Forged:1@example.com>", false, nullptr, nullptr, nullptr, nullptr},
      {L"<a\r@example.com>", false, nullptr, nullptr, nullptr, nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "input: [" << c.input << "]");
    const EmailAddress address(c.input);
    // ASSERT_EQ ends the whole test at the first row whose validity differs, so no getter is
    // called on an address in the wrong state, and later rows go unchecked until that row is
    // fixed.
    ASSERT_EQ(address.isValid(), c.valid);
    // Invalid rows carry nullptr for every expected string, so they must be skipped before the
    // string comparisons.
    if (!c.valid) continue;
    EXPECT_EQ(address.getAddress(), c.address);
    EXPECT_EQ(address.getStrippedAddress(), c.stripped);
    EXPECT_EQ(address.getLocalPart(), c.local);
    EXPECT_EQ(address.getDomainString(), c.domain);
  }
}

// The limit applies to the stripped form without the angle brackets, so a 256-character stripped
// address passes even though the full path is 258 characters long.
TEST(EmailAddressTest, StrippedLengthLimitIs256) {
  const std::wstring domain = L"@example.com";
  for (size_t length : {size_t{255}, size_t{256}, size_t{257}}) {
    // The local part pads the total to the target length: for 256, that is 244 'a' characters plus
    // the 12-character "@example.com".
    const std::wstring stripped = std::wstring(length - domain.size(), L'a') + domain;
    ASSERT_EQ(stripped.size(), length);
    // Only 255 and 256 should be valid, so this shows the limit is inclusive.
    EXPECT_EQ(EmailAddress(L"<" + stripped + L">").isValid(), length <= 256) << length;
  }
}

// The size field holds -1 for a row with no SIZE parameter, as the first row below shows.
struct ParameterCase {
  const wchar_t* input;
  bool eightBit;
  int64_t size;
};

TEST(EmailAddressTest, ReadsEsmtpParameters) {
  const ParameterCase cases[] = {
      {L"<a@b.com>", false, -1},
      {L"<a@b.com> SIZE=2048 BODY=8BITMIME", true, 2048},
      {L"<a@b.com> BODY=8BITMIME SIZE=2048", true, 2048},
      // Keywords and the BODY value are read in any case (RFC 5321 2.4).
      {L"<a@b.com> size=2048 body=8bitmime", true, 2048},
      {L"<a@b.com> Size=7 Body=7bit", false, 7},
      {L"<a@b.com> BODY=7BIT", false, -1},
      {L"<a@b.com>SIZE=77", false, 77},
      {L"<a@b.com> BODY=8bitmime", true, -1},
      {L"<a@b.com> X-OTHER FOO=bar", false, -1},  // others are kept for the command to judge
      {L"<a@b.com> SIZE=0", false, 0},
      {L"<> SIZE=100", false, 100},
      // Above 4 GB the size stays what it is instead of wrapping into something small.
      {L"<a@b.com> SIZE=5000000000", false, 5000000000LL},
      {L"<a@b.com> SIZE=99999999999999999999999", false, INT64_MAX},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "input: [" << c.input << "]");
    const EmailAddress address(c.input);
    // Every row here is a valid address, so the two getters are read from a parsed address and not
    // from an invalid one.
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.isEightBitMime(), c.eightBit);
    EXPECT_EQ(address.getMessageSize(), c.size);
  }
}

// A SIZE that is not a number and a BODY that is neither 7BIT nor 8BITMIME make the address unusable: MAIL
// refuses it instead of running its size check on a negative or made-up size.
TEST(EmailAddressTest, MalformedSizeOrBodyMakesTheAddressInvalid) {
  // Each entry must be rejected as a whole address; this covers the null path, which a parameter
  // error makes invalid as well.
  const wchar_t* const cases[] = {
      L"<a@b.com> SIZE=-1",        L"<a@b.com> SIZE=",          L"<a@b.com> SIZE=12abc",
      L"<a@b.com> SIZE=+5",        L"<a@b.com> SIZE=abc",       L"<a@b.com> SIZE=1=2",
      L"<a@b.com> BODY=BINARYMIME", L"<a@b.com> BODY=",         L"<a@b.com> BODY=8BIT",
      L"<> SIZE=-100 BODY=7BIT",
      // The same in other cases, and parameters that break the grammar.
      L"<a@b.com> size=-1",        L"<a@b.com> Size=abc",       L"<a@b.com> body=junk",
      L"<a@b.com> SIZE",           L"<a@b.com> body",           L"<a@b.com> =x",
      L"<a@b.com> FOO=",           L"<a@b.com> FOO=a=b",        L"<a@b.com> -FOO=1",
      L"<a@b.com> F_O=1",          L"<a@b.com> FOO=\u00e9",
  };
  // The input is streamed into the failure message so that a failing entry names itself.
  for (const wchar_t* input : cases) EXPECT_FALSE(EmailAddress(input).isValid()) << input;
}

// Keywords come back in input order with their original case, including unknown ones and FLAG,
// which has no value. SIZE is listed too, although it is also parsed into the message size.
TEST(EmailAddressTest, KeepsEveryParameterKeyword) {
  const EmailAddress address(L"<a@b.com> size=10 X-Thing=1 NOTIFY=NEVER FLAG");
  ASSERT_TRUE(address.isValid());
  EXPECT_EQ(address.getParameterKeywords(), (std::vector<std::wstring>{L"size", L"X-Thing", L"NOTIFY", L"FLAG"}));
  // An address with no parameters yields an empty list rather than one empty keyword.
  EXPECT_TRUE(EmailAddress(L"<a@b.com>").getParameterKeywords().empty());
}

// Each row holds the expected result of one routing test: bang, percent, quoted, source, then
// postmaster.
struct RoutingCase {
  const wchar_t* input;
  bool bang, percent, quoted, source, postmaster;
};

TEST(EmailAddressTest, RoutingTests) {
  const RoutingCase cases[] = {
      {L"<user@example.com>", false, false, false, false, false},
      {L"<>", false, false, false, false, true},
      {L"<host!user@example.com>", true, false, false, false, false},
      {L"<user%other.com@example.com>", false, true, false, false, false},
      {L"<\"user@other\"@example.com>", false, false, true, false, false},
      {L"<@hop.net:user@example.com>", false, false, false, true, false},
      // A quoted local part with an "@" is quoted routing, not source routing.
      {L"<\"@hop.net:user\"@example.com>", false, false, true, false, false},
      {L"<postmaster@example.com>", false, false, false, false, false},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "input: [" << c.input << "]");
    const EmailAddress address(c.input);
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.containsBangRouting(), c.bang);
    EXPECT_EQ(address.containsPercentHack(), c.percent);
    EXPECT_EQ(address.containsQuotedRouting(), c.quoted);
    EXPECT_EQ(address.containsSourceRouting(), c.source);
    EXPECT_EQ(address.isPostMaster(), c.postmaster);
  }
}

// The input has no angle brackets, so it is invalid, and each routing test must throw rather than
// return a result.
TEST(EmailAddressTest, RoutingTestsThrowOnInvalidAddress) {
  const EmailAddress invalid(L"user@example.com");
  ASSERT_FALSE(invalid.isValid());
  using Test = bool (EmailAddress::*)() const;
  // Pointers to the const member functions let a single loop drive all five tests through the same
  // try/catch.
  const Test tests[] = {&EmailAddress::containsBangRouting, &EmailAddress::containsPercentHack,
                        &EmailAddress::containsQuotedRouting, &EmailAddress::containsSourceRouting,
                        &EmailAddress::isPostMaster};
  for (Test test : tests) {
    try {
      (invalid.*test)();
      // ADD_FAILURE records the failure but lets the loop continue, so a test that returns
      // normally does not hide the checks for the rest.
      ADD_FAILURE() << "no exception";
    } catch (const InboundGateException& e) {
      EXPECT_EQ(e.getError(), InboundGateException::INBOUNDGATE_ERROR);
      // These rows expect the message to carry "UNKNOWN, 0" as its location text.
      EXPECT_EQ(e.toString(), L"Cannot evaluate invalid address at UNKNOWN, 0");
      EXPECT_EQ(e.type(), L"InboundGate");
    }
  }
}

// Both copy assignment and copy construction must carry over every parsed member: the source
// route, the split parts, the ESMTP flags and validity.
TEST(EmailAddressTest, CopiesKeepEveryMember) {
  const EmailAddress original(L"<@hop.net:user@example.com> SIZE=42 BODY=8BITMIME");
  // The copy starts as a different valid address (the null path), so the assignment has to
  // overwrite each member rather than find it already equal.
  EmailAddress copy(L"<>");
  copy = original;
  const EmailAddress constructed(original);
  // The cast gives both braced elements the same pointer type. &copy alone is a non-const pointer,
  // and the mix would stop the initializer list from deducing its element type.
  for (const EmailAddress* a : {static_cast<const EmailAddress*>(&copy), &constructed}) {
    EXPECT_EQ(a->getAddress(), original.getAddress());
    EXPECT_EQ(a->getStrippedAddress(), original.getStrippedAddress());
    // The local part and domain come from the mailbox after the route's colon, not from the hop.
    EXPECT_EQ(a->getLocalPart(), L"user");
    EXPECT_EQ(a->getDomainString(), L"example.com");
    EXPECT_TRUE(a->isEightBitMime());
    EXPECT_EQ(a->getMessageSize(), 42);
    EXPECT_TRUE(a->isValid());
  }
}

}  // namespace
