// What works without a broker: typed map entries and properties with the JMS read conversions, broker
// address parsing, and the library's initialisation count.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "family/cms/ActiveMQCPP.h"
#include "family/cms/ActiveMQConnectionFactory.h"
#include "family/cms/CMSException.h"
#include "family/cms/MapMessage.h"

namespace {

using cms::MapMessage;
using cms::Message;

// The same reads through the map and through the properties, so both faces are held to one rule.
struct Face {
  // label names the face in SCOPED_TRACE; each function either works on the map body or on the
  // properties of the same MapMessage.
  const char* label;
  std::function<void(MapMessage&, const std::string&, int32_t)> setInt;
  std::function<void(MapMessage&, const std::string&, int64_t)> setLong;
  std::function<void(MapMessage&, const std::string&, const std::string&)> setString;
  // Returns the stored ValueType, which is NULL_TYPE for a name never set.
  std::function<Message::ValueType(const MapMessage&, const std::string&)> type;
  std::function<int32_t(const MapMessage&, const std::string&)> getInt;
  std::function<int64_t(const MapMessage&, const std::string&)> getLong;
  std::function<std::string(const MapMessage&, const std::string&)> getString;
  std::function<std::vector<std::string>(const MapMessage&)> names;
};

// Returns two faces, the map first; each lambda only forwards to the matching member, so every
// test below runs once against the body and once against the properties.
std::vector<Face> Faces() {
  return {
      {"map", [](MapMessage& m, const std::string& n, int32_t v) { m.setInt(n, v); },
       [](MapMessage& m, const std::string& n, int64_t v) { m.setLong(n, v); },
       [](MapMessage& m, const std::string& n, const std::string& v) { m.setString(n, v); },
       [](const MapMessage& m, const std::string& n) { return m.getValueType(n); },
       [](const MapMessage& m, const std::string& n) { return m.getInt(n); },
       [](const MapMessage& m, const std::string& n) { return m.getLong(n); },
       [](const MapMessage& m, const std::string& n) { return m.getString(n); },
       [](const MapMessage& m) { return m.getMapNames(); }},
      {"properties", [](MapMessage& m, const std::string& n, int32_t v) { m.setIntProperty(n, v); },
       [](MapMessage& m, const std::string& n, int64_t v) { m.setLongProperty(n, v); },
       [](MapMessage& m, const std::string& n, const std::string& v) { m.setStringProperty(n, v); },
       [](const MapMessage& m, const std::string& n) { return m.getPropertyValueType(n); },
       [](const MapMessage& m, const std::string& n) { return m.getIntProperty(n); },
       [](const MapMessage& m, const std::string& n) { return m.getLongProperty(n); },
       [](const MapMessage& m, const std::string& n) { return m.getStringProperty(n); },
       [](const MapMessage& m) { return m.getPropertyNames(); }},
  };
}

TEST(TypedValuesTest, KeepTypeValueAndFirstSetOrder) {
  for (const Face& f : Faces()) {
    SCOPED_TRACE(f.label);
    MapMessage m;
    f.setInt(m, "Period", std::numeric_limits<int32_t>::min());
    f.setLong(m, "IN", std::numeric_limits<int64_t>::max());
    f.setString(m, "Queue", "Quarant\xC3\xA4ne");
    // Set finds Period already in first place and overwrites it there, so the names stay Period,
    // IN, Queue and Period's type becomes STRING_TYPE.
    f.setString(m, "Period", "replaced");  // keeps its place, takes the new type

    EXPECT_EQ(f.names(m), (std::vector<std::string>{"Period", "IN", "Queue"}));
    EXPECT_EQ(f.type(m, "Period"), Message::STRING_TYPE);
    EXPECT_EQ(f.type(m, "IN"), Message::LONG_TYPE);
    EXPECT_EQ(f.type(m, "Queue"), Message::STRING_TYPE);
    EXPECT_EQ(f.type(m, "missing"), Message::NULL_TYPE);
    EXPECT_EQ(f.getString(m, "Period"), "replaced");
    EXPECT_EQ(f.getLong(m, "IN"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(f.getString(m, "Queue"), "Quarant\xC3\xA4ne");
  }
}

// Stores -7 as an int, 5000000000 as a long (above the int32 maximum of 2147483647) and "12" as a
// string.
TEST(TypedValuesTest, ReadConversionsFollowJms) {
  for (const Face& f : Faces()) {
    SCOPED_TRACE(f.label);
    MapMessage m;
    f.setInt(m, "i", -7);
    f.setLong(m, "l", 5000000000LL);
    f.setString(m, "s", "12");

    EXPECT_EQ(f.getInt(m, "i"), -7);
    // ReadLong accepts INTEGER_TYPE as well as LONG_TYPE, and the stored int64 already holds -7.
    EXPECT_EQ(f.getLong(m, "i"), -7);  // an int widens
    // ReadString turns any non-string value into std::to_string of its number.
    EXPECT_EQ(f.getString(m, "i"), "-7");
    EXPECT_EQ(f.getString(m, "l"), "5000000000");
    // ReadInt accepts only INTEGER_TYPE, so a long throws whatever its value.
    EXPECT_THROW(f.getInt(m, "l"), cms::CMSException);  // a long never narrows
    // Text is never parsed as a number, not even "12".
    EXPECT_THROW(f.getInt(m, "s"), cms::CMSException);
    EXPECT_THROW(f.getLong(m, "s"), cms::CMSException);
    // Require throws for a missing name before any conversion is tried, including for getString.
    EXPECT_THROW(f.getInt(m, "missing"), cms::CMSException);
    EXPECT_THROW(f.getString(m, "missing"), cms::CMSException);
  }
}

// The body and the properties are separate lists, so one name can hold different values in each,
// and setting one never creates the other.
TEST(TypedValuesTest, MapAndPropertiesAreApart) {
  MapMessage m;
  m.setInt("EventId", 1);
  m.setIntProperty("EventId", 2);
  EXPECT_EQ(m.getInt("EventId"), 1);
  EXPECT_EQ(m.getIntProperty("EventId"), 2);
  EXPECT_FALSE(m.propertyExists("Period"));
  m.setLong("Period", 3);
  EXPECT_FALSE(m.propertyExists("Period"));
  EXPECT_TRUE(m.itemExists("Period"));
}

struct UriCase {
  const char* uri;
  const char* host;  // null: the factory must refuse the address
  const char* port;
};

// Each row is either parsed into the expected host and port or must make the constructor throw
// CMSException.
TEST(ConnectionFactoryTest, ParsesBrokerAddresses) {
  // Accepted: query options after the question mark, a bracketed IPv6 host returned without
  // brackets, an empty query and port 65535. Refused: other schemes, a missing or empty host or
  // port, port 0 or above 65535, non-digit ports, a space, an unbracketed IPv6 host, user info, a
  // send timeout of zero or below, an option without a value and an empty address.
  const UriCase cases[] = {
      {"tcp://127.0.0.1:61616?wireFormat=openwire&transport.useAsyncSend=true", "127.0.0.1", "61616"},
      {"tcp://broker.example:5672", "broker.example", "5672"},
      {"tcp://[::1]:5672", "::1", "5672"},
      {"tcp://127.0.0.1:5672?cms.sendTimeout=250&cms.connectTimeout=1000", "127.0.0.1", "5672"},
      {"tcp://127.0.0.1:65535?", "127.0.0.1", "65535"},
      {"failover:(tcp://127.0.0.1:5672)", nullptr, nullptr},
      {"amqp://127.0.0.1:5672", nullptr, nullptr},
      {"tcp://127.0.0.1", nullptr, nullptr},
      {"tcp://127.0.0.1:", nullptr, nullptr},
      {"tcp://:5672", nullptr, nullptr},
      {"tcp://127.0.0.1:0", nullptr, nullptr},
      {"tcp://127.0.0.1:65536", nullptr, nullptr},
      {"tcp://127.0.0.1:56x", nullptr, nullptr},
      {"tcp://127.0.0.1 :5672", nullptr, nullptr},
      {"tcp://::1:5672", nullptr, nullptr},
      {"tcp://[::1]5672", nullptr, nullptr},
      {"tcp://user@127.0.0.1:5672", nullptr, nullptr},
      {"tcp://127.0.0.1:5672?cms.sendTimeout=0", nullptr, nullptr},
      {"tcp://127.0.0.1:5672?cms.sendTimeout=-5", nullptr, nullptr},
      {"tcp://127.0.0.1:5672?cms.connectTimeout", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.uri);
    if (c.host == nullptr) {
      // A refused address never yields a factory, so the row skips the host and port checks.
      EXPECT_THROW(activemq::core::ActiveMQConnectionFactory factory(c.uri), cms::CMSException);
      continue;
    }
    // Built from the address alone, unlike the broker tests, which also pass an empty user and
    // password.
    activemq::core::ActiveMQConnectionFactory factory(c.uri);
    EXPECT_EQ(factory.getHost(), c.host);
    EXPECT_EQ(factory.getPort(), c.port);
  }
}

TEST(LibraryTest, ConnectionsNeedAnInitialisedLibraryAndTheCallsNest) {
  using activemq::library::ActiveMQCPP;
  // Nothing listens on port 1 of loopback: an initialised library fails at the connect, not before.
  activemq::core::ActiveMQConnectionFactory factory("tcp://127.0.0.1:1");
  // The library must start out uninitialised, so nothing else in this process may leave it
  // initialised.
  ASSERT_FALSE(ActiveMQCPP::isInitialized());
  ActiveMQCPP::shutdownLibrary();  // unmatched: no effect
  ASSERT_FALSE(ActiveMQCPP::isInitialized());
  try {
    // createConnection must refuse before connecting, with a message saying the library is not
    // initialised; delete releases a connection if one is ever returned.
    delete factory.createConnection();
    ADD_FAILURE() << "connected without the library";
  } catch (const cms::CMSException& e) {
    EXPECT_NE(e.getMessage().find("not initialised"), std::string::npos) << e.getMessage();
  }

  ActiveMQCPP::initializeLibrary();
  // Two initialise calls and one shutdown leave the count at one, so the library stays
  // initialised.
  ActiveMQCPP::initializeLibrary();
  ActiveMQCPP::shutdownLibrary();
  EXPECT_TRUE(ActiveMQCPP::isInitialized());
  try {
    // Now the connect itself fails, and its error must name the refused address instead of the
    // missing initialisation.
    delete factory.createConnection();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const cms::CMSException& e) {
    EXPECT_EQ(e.getMessage().find("not initialised"), std::string::npos) << e.getMessage();
    EXPECT_NE(e.getMessage().find("127.0.0.1:1"), std::string::npos) << e.getMessage();
  }
  // The matching last shutdown brings the count back to zero.
  ActiveMQCPP::shutdownLibrary();
  EXPECT_FALSE(ActiveMQCPP::isInitialized());
}

}  // namespace
