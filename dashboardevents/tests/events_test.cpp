// The event classes: ids, display names, requeue flags and the fields each one writes into a broker map
// message (header as typed properties, the rest as typed map entries, in order).
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dashboardevents/ConnectionConfiguration.h"
#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/DatabaseSize.h"
#include "dashboardevents/FilteringEvent.h"
#include "dashboardevents/Header.h"
#include "dashboardevents/HeartBeat.h"
#include "dashboardevents/InFolderSize.h"
#include "dashboardevents/MappedMessage.h"
#include "dashboardevents/NerovanUpdate.h"
#include "dashboardevents/NerovanUpdateFail.h"
#include "dashboardevents/NerovanVersion.h"
#include "dashboardevents/PanelEventsException.h"
#include "dashboardevents/QueueSize.h"
#include "dashboardevents/RulesConfiguration.h"
#include "dashboardevents/ScheduledTaskFailed.h"
#include "dashboardevents/ScheduledTaskSuccessful.h"
#include "dashboardevents/SendCount.h"
#include "dashboardevents/SystemVersion.h"
#include "family/cms/MapMessage.h"
#include "family/qelplatform/RegistryKey.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using VT = cms::Message::ValueType;

// One expected map entry: for strings only the text is compared, for other types only the number.
struct Field {
  std::string name;
  VT type;
  int64_t number;
  std::string text;
};

// I, L and S make int, long and string expectations.
Field I(const std::string& name, int64_t value) { return {name, cms::Message::INTEGER_TYPE, value, ""}; }
Field L(const std::string& name, int64_t value) { return {name, cms::Message::LONG_TYPE, value, ""}; }
Field S(const std::string& name, const std::string& value) { return {name, cms::Message::STRING_TYPE, 0, value}; }

// One event class: how to build it, and its id, display name, requeue flag and the body fields
// after the header, in order.
struct EventCase {
  const char* label;
  std::function<MessageBase*()> make;
  int32_t id;
  std::wstring displayName;
  bool requeue;
  std::vector<Field> fields;
};

// What the producer does with an event: late fields first, then every field into one map message.
cms::MapMessage MapEvent(MessageBase& event) {
  // Late fields come first because some events add them only here, for example the system
  // version's hotfix list; the Header then writes properties and each other field writes a map
  // entry, in list order.
  event.addMappedMessages();
  cms::MapMessage message;
  for (MessageMapper* field : event.getMappedMessages()) field->setMessageMap(message);
  return message;
}

std::string HostName() {
  char name[300] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// The display names are expected exactly as Header returns them; heartbeats have no body fields.
// Edge values show how each number is stored: the int maximum as a long, a negative count, and -1
// for a size.
std::vector<EventCase> Cases() {
  using SF = ScheduledTaskFailed;
  return {
      {"heartbeat receive", [] { return new HeartBeat(HeartBeat::RECEIVE); }, 100, L"Recieve Heartbeat", false, {}},
      {"heartbeat rules", [] { return new HeartBeat(HeartBeat::RULES); }, 200, L"Rules Heartbeat", false, {}},
      {"heartbeat send", [] { return new HeartBeat(HeartBeat::SEND); }, 300, L"Send Heartbeat", false, {}},
      {"heartbeat admin", [] { return new HeartBeat(HeartBeat::ADMIN); }, 400, L"Admin heartbeat", false, {}},
      {"heartbeat scheduler", [] { return new HeartBeat(HeartBeat::SCHEDULER); }, 500, L"Scheduler Heartbeat",
       false, {}},
      {"connection configuration", [] { return new ConnectionConfiguration(true); }, 101,
       L"Connection Configuration", true, {I("Reputation", 1)}},
      {"connection count", [] { return new ConnectionCount(5000, 2, 7); }, 102, L"Connection count", false,
       {I("Period", 5000), I("Denied", 2), I("Accepted", 7)}},
      {"in-folder size", [] { return new InFolderSize(2147483647); }, 201, L"InFolder Size", false,
       {L("IN", 2147483647)}},
      {"filtering event",
       [] { return new FilteringEvent(static_cast<FilteringEvent::Disposition>(3), true, "Quarantine"); }, 202,
       L"Filtering Event", false, {I("Disposition", 3), I("Isolated", 1), S("Queue", "Quarantine"), I("Number", 1)}},
      {"rules configuration",
       [] { return new RulesConfiguration(true, false, true, true, false, true, false, true); }, 203, L"Rules Config",
       true,
       {I("Kelm Enabled", 1), I("Kelm Error", 0), I("URL Enabled", 1), I("URL Error", 1), I("Compliance Enabled", 0),
        I("Compliance Error", 1), I("Tromby Enabled", 0), I("Tromby Configured", 1)}},
      {"send count", [] { return new SendCount(4, -5, 6); }, 301, L"Send Count", false,
       {I("Pending", 4), I("Retrying", -5), I("Dead", 6)}},
      {"nerovan version", [] { return new NerovanVersion("k1", "v2", "h3", "p4", "d5", "s6", "u7", "r8"); }, 402,
       L"Nerovan version", true,
       {S("Kelm Version", "k1"), S("Varnet Version", "v2"), S("Heuristics Version", "h3"),
        S("Pellisor Version", "p4"), S("Durn Version", "d5"), S("Sobrek Version", "s6"), S("URL Version", "u7"),
        S("URL RTU Version", "r8")}},
      {"database size", [] { return new DatabaseSize(-1); }, 403, L"Database Size", false, {L("Size", -1)}},
      {"queue size",
       [] {
         // "Dead" with size 0 is still written as Queue2/Size2.
         auto* event = new QueueSize();
         event->addQueueDetails({"In", 17});
         event->addQueueDetails({"Dead", 0});
         return event;
       },
       405, L"Queue Size", false, {S("Queue1", "In"), L("Size1", 17), S("Queue2", "Dead"), L("Size2", 0)}},
      {"scheduled task failed", [] { return new SF(static_cast<SF::TaskType>(9), "disk full", "tomorrow"); }, 501,
       L"Schduled Task Failed", true, {I("Task", 9), S("Failure Reason", "disk full"), S("Next Scheduled", "tomorrow")}},
      {"nerovan update",
       [] { return new NerovanUpdate(static_cast<NerovanUpdate::Component>(2), "1.2.3"); }, 503,
       L"Nerovan Update Success", true, {I("Component", 2), S("Version", "1.2.3")}},
      {"nerovan update fail",
       [] { return new NerovanUpdateFail(static_cast<NerovanUpdateFail::Component>(4), "no route"); }, 504,
       L"Nerovan Update Fail", true, {I("Component", 4), S("Reason", "no route")}},
      {"scheduled task successful", [] { return new ScheduledTaskSuccessful(static_cast<SF::TaskType>(7)); }, 505,
       L"", true, {I("Task", 7)}},
  };
}

void ExpectItems(const std::vector<cms::Message::Item>& items, const std::vector<Field>& expected) {
  // An ASSERT returns from here on a count mismatch, so the indexed loop never reads past the end
  // of items.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(items[i].type, expected[i].type);
    if (expected[i].type == cms::Message::STRING_TYPE) {
      EXPECT_EQ(items[i].text, expected[i].text);
    } else {
      EXPECT_EQ(items[i].number, expected[i].number);
    }
  }
}

TEST(EventsTest, EveryEventClassMapsItsIdNameAndFields) {
  const std::string host = HostName();
  for (const EventCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<MessageBase> event(c.make());
    EXPECT_EQ(event->getEventId(), c.id);
    EXPECT_EQ(event->getMessageName(), c.displayName);
    EXPECT_EQ(event->isMessageToBeRequeued(), c.requeue);
    // Zero before the event has been posted anywhere.
    EXPECT_EQ(event->getQueuedTime(), 0);
    ASSERT_FALSE(event->getMappedMessages().empty());
    EXPECT_EQ(event->getMappedMessages().front()->getName(), "Header");

    // Time is whole seconds in milliseconds (the mod-1000 check), so both bounds use seconds ×
    // 1000; a stamp taken in the same second as "before" still equals it.
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    const cms::MapMessage message = MapEvent(*event);
    const int64_t after = static_cast<int64_t>(std::time(nullptr)) * 1000;

    // Exactly these three properties, in this order.
    ASSERT_EQ(message.getPropertyNames(), (std::vector<std::string>{"Server", "Time", "EventId"}));
    EXPECT_EQ(message.getPropertyValueType("Server"), cms::Message::STRING_TYPE);
    EXPECT_EQ(message.getStringProperty("Server"), host);
    EXPECT_EQ(message.getPropertyValueType("Time"), cms::Message::LONG_TYPE);
    EXPECT_GE(message.getLongProperty("Time"), before);
    EXPECT_LE(message.getLongProperty("Time"), after);
    EXPECT_EQ(message.getLongProperty("Time") % 1000, 0);
    EXPECT_EQ(message.getPropertyValueType("EventId"), cms::Message::INTEGER_TYPE);
    EXPECT_EQ(message.getIntProperty("EventId"), c.id);
    ExpectItems(message.body(), c.fields);
  }
}

// System version: fixed product version, operating system version, hotfixes joined at send time.
TEST(EventsTest, SystemVersionFieldsAndHotFixes) {
  // Values of zero or less are dropped: {3, 0, 12, -1} keeps 3 and 12 and gives "3,12".
  struct HotFixCase {
    const char* label;
    std::vector<int> added;
    std::string expected;
  } cases[] = {
      {"none", {}, ""},
      {"zero and negatives ignored", {0, -4}, ""},
      {"in insertion order", {3, 0, 12, -1}, "3,12"},
      {"one", {7}, "7"},
  };
  for (const HotFixCase& c : cases) {
    SCOPED_TRACE(c.label);
    SystemVersion event;
    EXPECT_EQ(event.getEventId(), 401);
    EXPECT_EQ(event.getMessageName(), L"System Version");
    EXPECT_TRUE(event.isMessageToBeRequeued());
    for (int n : c.added) event.addQELHotFixInstalled(n);
    const cms::MapMessage message = MapEvent(event);
    // "QEL Hot Fixes" comes last because it is added only when mapping, after the constructor's
    // fields.
    EXPECT_EQ(message.getMapNames(), (std::vector<std::string>{"QEL Version", "Windows Version",
                                                               "Windows Service Pack", "QEL Hot Fixes"}));
    EXPECT_EQ(message.getString("QEL Version"), "7.3.0.01181");
    EXPECT_EQ(message.getValueType("QEL Hot Fixes"), cms::Message::STRING_TYPE);
    EXPECT_EQ(message.getString("QEL Hot Fixes"), c.expected);
    // The service pack field is present, but empty.
    EXPECT_EQ(message.getString("Windows Service Pack"), "");
  }
}

// Mapping twice, as a requeued event is, refreshes the existing field: 5, then 6, gives one field
// holding "5,6".
TEST(EventsTest, SystemVersionSentAgainKeepsOneHotFixField) {
  SystemVersion event;
  event.addQELHotFixInstalled(5);
  MapEvent(event);
  event.addQELHotFixInstalled(6);
  const cms::MapMessage again = MapEvent(event);
  int hotFixFields = 0;
  for (MessageMapper* field : event.getMappedMessages()) hotFixFields += field->getName() == "QEL Hot Fixes";
  EXPECT_EQ(hotFixFields, 1);
  EXPECT_EQ(again.getString("QEL Hot Fixes"), "5,6");
}

TEST(EventsTest, WindowsVersionTakesTheProductNameFromTheRegistry) {
  const std::wstring keyPath = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  RegistryKey key(keyPath, HKEY_LOCAL_MACHINE);
  // Clears ProductName from the real key first, so the first event has only the kernel numbers.
  if (key.open(KEY_ALL_ACCESS)) key.deleteValue(L"ProductName");
  key.close();
  const std::regex numbers(R"(\d+\.\d+\.\d+)");
  const std::string plain = MapEvent(*std::make_unique<SystemVersion>()).getString("Windows Version");
  // Without a product name, the text is major.minor.build alone.
  EXPECT_TRUE(std::regex_match(plain, numbers)) << plain;

  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  // A non-ASCII name also checks the UTF-8 conversion; the expected text is the name, then the
  // numbers in parentheses.
  ASSERT_TRUE(key.setStringValue(L"ProductName", L"Gateway \u00e9dition"));
  const std::string named = MapEvent(*std::make_unique<SystemVersion>()).getString("Windows Version");
  EXPECT_EQ(named, "Gateway \xc3\xa9" "dition (" + plain + ")");
  // Removes the value this test set.
  key.deleteValue(L"ProductName");
}

// A field list whose first field is not a Header.
class HeaderlessEvent : public MessageBase {
 public:
  // The Header is the second field, not the first.
  HeaderlessEvent() {
    addMappedMessage(new LongMappedMessage("BadMessage", 1));
    addMappedMessage(new Header(102));
  }
};

TEST(EventsTest, EventIdAndNameComeFromTheFieldNamedHeader) {
  HeaderlessEvent later;
  // 102 is found by name although the Header is not first, and its display name is the connection
  // count's.
  EXPECT_EQ(later.getEventId(), 102) << "the first field named Header, wherever it is";
  EXPECT_EQ(later.getMessageName(), L"Connection count");

  // With no fields the id is 0 and the name is empty; call returns -1 because no sender was set.
  class Empty : public MessageBase {};
  Empty empty;
  EXPECT_EQ(empty.getEventId(), 0);
  EXPECT_EQ(empty.getMessageName(), L"");
  EXPECT_EQ(empty.call(), -1) << "no sender set";
}

TEST(EventsTest, DisplayNamesOfIdsWithoutAClass) {
  // 404 has a display name but no event class; 502 and 0 have none.
  EXPECT_EQ(Header::getEventName(404), L"Restart Service");
  EXPECT_EQ(Header::getEventName(502), L"");
  EXPECT_EQ(Header::getEventName(0), L"");
  Header header(404);
  EXPECT_EQ(header.getName(), "Header");
  EXPECT_EQ(header.getEventName(), L"Restart Service");
  EXPECT_EQ(header.getHostName(), HostName());
}

TEST(EventsTest, ValueFieldsKeepNameAndValue) {
  LongMappedMessage size("Size", 2147483647);
  // setValue replaces the constructor's value; the int32 minimum is written as a long.
  size.setValue(-2147483647 - 1);
  cms::MapMessage message;
  size.setMessageMap(message);
  EXPECT_EQ(message.getValueType("Size"), cms::Message::LONG_TYPE);
  EXPECT_EQ(message.getLong("Size"), -2147483648LL);
  EXPECT_TRUE(message.properties().empty()) << "value fields are map entries, not properties";
}

TEST(EventsTest, ExceptionJoinsFormatAndPosition) {
  const PanelEventsException error(PanelEventsException::CONNECTION_BAD, "UNKNOWN", 0,
                                   L"Failed to send message to %s:%s- Connection is bad", L"host", L"61616");
  // The detail is the formatted text, then " at ", the position name and the line; CONNECTION_BAD
  // is error 2.
  EXPECT_EQ(error.getDetail(), L"Failed to send message to host:61616- Connection is bad at UNKNOWN, 0");
  EXPECT_EQ(error.getError(), 2);
  EXPECT_EQ(error.type(), L"PanelEventsException");
  // The clone keeps the dynamic type and the same detail.
  std::unique_ptr<Exception> copy(error.clone());
  EXPECT_EQ(copy->type(), L"PanelEventsException");
  EXPECT_EQ(copy->getDetail(), error.getDetail());
  EXPECT_NE(dynamic_cast<PanelEventsException*>(copy.get()), nullptr);
}

}  // namespace AM_UNITY_ID
}  // namespace
