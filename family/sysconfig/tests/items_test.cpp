// The list items: every item survives encode and decode whatever its texts hold, the encoded form is one
// line, hand-written lines read as documented, malformed lines are refused with the right error, and
// the small behaviours the callers rely on (default route, relay look-up, retry stage numbers, the
// sender-authentication update flag).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "family/sysconfig/AMQBroker.h"
#include "family/sysconfig/AuthenticatedUser.h"
#include "family/sysconfig/BlackListExclusion.h"
#include "family/sysconfig/BlackListedDomain.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/DomainSubstitution.h"
#include "family/sysconfig/MailRelay.h"
#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/SendServiceConfig.h"
#include "family/sysconfig/TLSDomain.h"

namespace {

// Separators, escapes, line breaks, quotes and letters beyond ASCII and the BMP.
const std::wstring kAwkward = L"a;b\\c\\;d\ne\rf \"g\" \u00fc\U0001F600 \\n";

// Encodes the item into a string, checks that the result has no CR or LF, then rebuilds an Item
// from that string and compares it with operator==. Any item type used here therefore needs
// encode(std::wstring&), a constructor from the encoded text, and equality.
template <class Item>
void ExpectSurvives(const Item& item) {
  std::wstring encoded;
  item.encode(encoded);
  // kAwkward holds both \n and \r, so this holds only if encode escapes them instead of copying
  // them through.
  EXPECT_EQ(encoded.find_first_of(L"\r\n"), std::wstring::npos) << "encoded form spans lines";
  // PrintToString shows the encoded text with its escapes visible, so a failing field can be found
  // in the message.
  EXPECT_EQ(Item(encoded), item) << "encoded as " << testing::PrintToString(encoded);
}

// Each item is built with kAwkward in every text field, so separators, backslashes, line breaks
// and non-BMP letters are tested in each position.
TEST(ItemsTest, EveryItemSurvivesEncodeAndDecode) {
  // Every setter below moves the route away from its defaults (port 25, SMTPS port 465,
  // TLS_IF_AVAILABLE), so a field that encode dropped would decode to its default and fail the
  // comparison.
  MailRoute route(kAwkward, kAwkward + L"host", 2525, 7);
  route.setSMTPSPort(4650);
  route.setIsTLSEnabled(true);
  route.setTLSOption(MailRoute::TLS_SMTPS);
  route.setUserName(kAwkward);
  // A value that starts with two separators checks that separators at the very start of a field
  // are escaped too.
  route.setPassword(L";;" + kAwkward);
  route.setIgnoreSubDomains(true);

  ExpectSurvives(ProtectedDomain(kAwkward, kAwkward + L"@x"));
  // Empty texts must come back empty, not missing or merged with the next field.
  ExpectSurvives(ProtectedDomain(L"", L""));
  ExpectSurvives(BlackListedDomain(kAwkward, L""));
  ExpectSurvives(BlackListExclusion(kAwkward, BlackListExclusion::RECIPIENT));
  ExpectSurvives(TLSDomain(kAwkward, kAwkward, false));
  ExpectSurvives(AuthenticatedUser(kAwkward, L"\\"));
  // The leading spaces and trailing line breaks in host and port must not be trimmed on the way
  // through.
  ExpectSurvives(AMQBroker(L" broker.local\n", L" 5672\r\n"));
  // The relay address is tested in both forms, an IPv6 prefix here and an IPv4 from-to range
  // below, each with the opposite setting of the two flags.
  ExpectSurvives(MailRelay(IPAddressRange(L"2001:db8::/48"), kAwkward, MailRelay::OUTLYING, true, false));
  ExpectSurvives(MailRelay(IPAddressRange(L"10.0.0.1-10.0.0.9"), L"", MailRelay::OPEN_RELAY, false, true));
  ExpectSurvives(route);
  ExpectSurvives(MailRoute());
  // 4294967295 is the largest 32-bit unsigned value, so it checks that the first field neither
  // wraps nor gets clipped.
  ExpectSurvives(SendRetryParameters(4294967295u, true, 0, 17));
  ExpectSurvives(DomainSubstitution(kAwkward, DomainList{kAwkward, L"", L"b.example"}));
  // An empty list must decode as empty, unlike the one empty entry on the next line.
  ExpectSurvives(DomainSubstitution(L"a.example", DomainList{}));
  ExpectSurvives(DomainSubstitution(L"a.example", DomainList{L""}));  // one empty substitute is not none
}

TEST(ItemsTest, HandWrittenLinesReadAsDocumented) {
  // The five fields are address, name, type, then the two flags. Type 2 reads as INBOUND_OUTBOUND,
  // the fourth field (1) sets requireSSL, and the fifth (0) leaves the relay untrusted.
  const MailRelay relay(L"192.168.10.0/24;Office relay;2;1;0");
  EXPECT_EQ(relay.getAddress(), IPAddressRange(L"192.168.10.0/24"));
  EXPECT_EQ(relay.getName(), L"Office relay");
  EXPECT_EQ(relay.getType(), MailRelay::INBOUND_OUTBOUND);
  EXPECT_TRUE(relay.requireSSL());
  EXPECT_FALSE(relay.isTrusted());
  // The flags also accept words, and the case of the letters does not matter: "TRUE" reads as
  // true.
  EXPECT_TRUE(MailRelay(L"10.0.0.1;x;0;false;TRUE").isTrusted());

  // The first field is the primary domain, and each later field is a substitute, kept in order.
  const DomainSubstitution substitution(L"example.com;example.net;example.org");
  EXPECT_EQ(substitution.getPrimaryDomain(), L"example.com");
  EXPECT_EQ(substitution.getSubstitutedDomains(), (DomainList{L"example.net", L"example.org"}));

  // Type 0 reads as SENDER.
  const BlackListExclusion exclusion(L"boss@example.com;0");
  EXPECT_EQ(exclusion.getType(), BlackListExclusion::SENDER);
  // An unknown escape is kept as written, so hand-written paths survive.
  EXPECT_EQ(BlackListedDomain(L"c:\\x;y\\").getDomain(), L"c:\\x");
  // The trailing backslash has nothing after it to escape, so it is kept as written as well.
  EXPECT_EQ(BlackListedDomain(L"c:\\x;y\\").getComment(), L"y\\");
}

// Each case decodes one bad line inside a lambda and expects a ConfigException with that exact
// error code.
TEST(ItemsTest, MalformedLinesAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> decode;
    ConfigException::Error error;
  };
  // The field counts being checked are 5 for a relay, 10 for a route, 2 for an exclusion and for a
  // protected domain, 3 for a TLS domain, 4 for retry parameters and 2 for a broker. 4294967296 is
  // one more than the largest 32-bit unsigned value, so it must be refused, not wrapped.
  const Case cases[] = {
      {"relay with four fields", [] { MailRelay(L"10.0.0.1;x;0;0"); }, ConfigException::INVALID_FORMAT},
      {"relay type 5", [] { MailRelay(L"10.0.0.1;x;5;0;0"); }, ConfigException::INVALID_FORMAT},
      {"relay switch 2", [] { MailRelay(L"10.0.0.1;x;0;2;0"); }, ConfigException::INVALID_FORMAT},
      {"relay host name", [] { MailRelay(L"mail.example.com;x;0;0;0"); }, ConfigException::INVALID_IP_ADDRESS},
      {"route with nine fields", [] { MailRoute(L"d;h;25;5;465;0;1;u;p"); }, ConfigException::INVALID_FORMAT},
      {"route TLS option 3", [] { MailRoute(L"d;h;25;5;465;0;3;u;p;0"); }, ConfigException::INVALID_FORMAT},
      {"route negative port", [] { MailRoute(L"d;h;-25;5;465;0;1;u;p;0"); }, ConfigException::INVALID_FORMAT},
      {"route port too large", [] { MailRoute(L"d;h;4294967296;5;465;0;1;u;p;0"); }, ConfigException::INVALID_FORMAT},
      {"exclusion type 3", [] { BlackListExclusion(L"a@b;3"); }, ConfigException::INVALID_FORMAT},
      {"exclusion without type", [] { BlackListExclusion(L"a@b"); }, ConfigException::INVALID_FORMAT},
      {"protected domain, one field", [] { ProtectedDomain(L"example.com"); }, ConfigException::INVALID_FORMAT},
      {"TLS domain switch text", [] { TLSDomain(L"d;c;yes"); }, ConfigException::INVALID_FORMAT},
      {"retry count empty", [] { SendRetryParameters(L"1;0;;15"); }, ConfigException::INVALID_FORMAT},
      {"empty substitution", [] { DomainSubstitution(L""); }, ConfigException::INVALID_FORMAT},
      {"broker with three fields", [] { AMQBroker(L"h;1;2"); }, ConfigException::INVALID_FORMAT},
  };
  // SCOPED_TRACE adds the case name to every failure in this pass. A decode that returns normally
  // is recorded as "accepted", and an exception of any other type escapes and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.decode();
      ADD_FAILURE() << "accepted";
    } catch (const ConfigException& e) {
      EXPECT_EQ(e.getError(), c.error) << testing::PrintToString(e.toString());
    }
  }
}

TEST(ItemsTest, DefaultRouteIsToldByItsDomain) {
  // The default-built route and a route for the domain "DEFAULT" both count as the default route.
  // An empty domain does not.
  EXPECT_TRUE(MailRoute().isDefault());
  EXPECT_TRUE(MailRoute(L"DEFAULT", L"smart.example", 25, 5).isDefault());
  EXPECT_FALSE(MailRoute(L"example.com", L"mx.example.com", 25, 5).isDefault());
  EXPECT_FALSE(MailRoute(L"", L"mx.example.com", 25, 5).isDefault());
  EXPECT_EQ(MailRoute().getPort(), 25u);
  EXPECT_EQ(MailRoute().getSMTPSPort(), 465u);
  EXPECT_EQ(MailRoute().getTLSOption(), MailRoute::TLS_IF_AVAILABLE);
}

TEST(ItemsTest, RelayLookupTakesTheFirstMatchingRelayAndRefusesNonAddresses) {
  ReceiveServiceConfig config;
  // The /8 relay is listed before the /16 relay that lies inside it.
  config.setMailRelays({MailRelay(IPAddressRange(L"10.0.0.0/8"), L"wide", MailRelay::OUTLYING, false, false),
                        MailRelay(IPAddressRange(L"10.1.0.0/16"), L"narrow", MailRelay::INBOUND, false, true)});
  ASSERT_NE(config.findMailRelay(L"10.1.2.3"), nullptr);
  EXPECT_EQ(config.findMailRelay(L"10.1.2.3")->getName(), L"wide");
  EXPECT_EQ(config.findMailRelay(L"11.0.0.1"), nullptr);
  // Text that is not an IP address throws INVALID_IP_ADDRESS instead of returning null the way an
  // address with no match does.
  try {
    config.findMailRelay(L"not-an-ip");
    ADD_FAILURE() << "no exception";
  } catch (const ConfigException& e) {
    EXPECT_EQ(e.getError(), ConfigException::INVALID_IP_ADDRESS);
  }
}

TEST(ItemsTest, RetryStagesAreNumberedZeroToThree) {
  SendServiceConfig config;
  // Stage 3 is the highest valid index.
  config.setSendRetryParameters(3, SendRetryParameters(2, true, 5, 30));
  EXPECT_EQ(config.getSendRetryParameters(3), SendRetryParameters(2, true, 5, 30));
  // -1 and 4 lie just outside the range 0 to 3 on either side. Both get and set must refuse them,
  // and get must also give INVALID_INDEX.
  for (int stage : {-1, 4}) {
    SCOPED_TRACE(stage);
    try {
      config.getSendRetryParameters(stage);
      ADD_FAILURE() << "get accepted";
    } catch (const ConfigException& e) {
      EXPECT_EQ(e.getError(), ConfigException::INVALID_INDEX);
    }
    EXPECT_THROW(config.setSendRetryParameters(stage, SendRetryParameters()), ConfigException);
  }
}

TEST(ItemsTest, ReplacingSenderAuthenticationSettingsRaisesTheUpdateFlag) {
  ReceiveServiceConfig config;
  // A new config starts with the flag down.
  EXPECT_FALSE(config.isEmailAuthObjectsUpdated());
  EmailAuthenticationObjects objects;
  objects.setObject(L"SPF", L"mode=strict");
  config.setEmailAuthenticationObjects(objects);
  // The setter raises the flag. It goes down again only through
  // setEmailAuthObjectsUpdateFlag(false).
  EXPECT_TRUE(config.isEmailAuthObjectsUpdated());
  std::wstring settings;
  // getObject reports whether the name was found and, when it was, fills the output string.
  EXPECT_TRUE(config.getEmailAuthenticationObjects().getObject(L"SPF", settings));
  EXPECT_EQ(settings, L"mode=strict");
  config.setEmailAuthObjectsUpdateFlag(false);
  EXPECT_FALSE(config.isEmailAuthObjectsUpdated());
}

}  // namespace
