// How the configuration objects meet the data store beyond a clean round trip: absent settings give
// the defaults (not what the object held before), unreadable values and list items are skipped while the
// rest loads, numbers written as text by hand are read, other keys of a node are left alone, a missing
// manager is refused on write, and the dashboard and synchronisation settings round trip.
#include <gtest/gtest.h>

#include "family/propstore/DataManager.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "family/sysconfig/SystemSyncConfig.h"
#include "family/sysconfig/tests/ConfigFields.h"
#include "platform/afx/AfxList.h"

namespace {

// Compares each listed field of config with a default-built Config through field.same, and names
// the situation and the field on any mismatch.
template <class Config>
void ExpectAllDefault(const std::vector<ConfigField<Config>>& fields, const Config& config, const char* label) {
  const Config defaults;
  for (const auto& field : fields) EXPECT_TRUE(field.same(defaults, config)) << label << ": " << field.name;
}

// Three situations must all give defaults: no manager at all, an empty manager, and a manager that
// has data only under another node.
TEST(ReadWriteTest, AbsentSettingsReadAsDefaults) {
  const auto receiveFields = ReceiveFields();
  const auto sendFields = SendFields();
  ReceiveServiceConfig receive;
  SendServiceConfig send;
  DataManager empty(false);
  DataManager otherNodesOnly(false);
  // Data under an unrelated node, so the receive and send nodes themselves are absent.
  ASSERT_TRUE(otherNodesOnly.UpdateData(L"LDAPConnections", L"Moniker", L"corp"));
  struct Case {
    const char* name;
    const DataManager* manager;
  };
  for (const Case& c : {Case{"no manager", nullptr}, Case{"empty manager", &empty}, Case{"no node", &otherNodesOnly}}) {
    // Every field is set to its test value before each read. A read that kept earlier values would
    // then differ from the defaults, and the earlier pass's read can't hide that.
    for (const auto& field : receiveFields) field.setTestValue(receive);
    for (const auto& field : sendFields) field.setTestValue(send);
    receive.readConfigData(c.manager);
    send.readConfigData(c.manager);
    ExpectAllDefault(receiveFields, receive, c.name);
    ExpectAllDefault(sendFields, send, c.name);
  }
}

TEST(ReadWriteTest, UnreadableValuesAreSkippedAndTheRestLoads) {
  DataManager manager(false);
  const wchar_t* node = ReceiveServiceConfig::NODE_NAME;
  CStringList relays;
  // Of these four relays, the second has a host name instead of an address and the third has type
  // 9. Only the first and the fourth are expected to load, in their original order.
  relays.AddTail(CString(L"192.168.1.0/24;good;1;0;1"));
  relays.AddTail(CString(L"mail.example.com;bad address;1;0;1"));
  relays.AddTail(CString(L"10.0.0.1;bad type;9;0;0"));
  relays.AddTail(CString(L"10.0.0.2;also good;3;1;0"));
  ASSERT_TRUE(manager.UpdateData(node, L"MailRelays", relays));
  // Text that doesn't parse as a number gives the default port 25, not the 1 set on the object
  // beforehand.
  ASSERT_TRUE(manager.UpdateData(node, L"SMTPPort", L"not a number"));
  ASSERT_TRUE(manager.UpdateData(node, L"SMTPSPort", L" 4650 "));  // hand-written text
  // The flag is written as the word "false", not as a number.
  ASSERT_TRUE(manager.UpdateData(node, L"TLSEnabled", L"false"));
  // Read back, these two must give DNS_LOG_ONLY and DHA_LOG_ONLY.
  ASSERT_TRUE(manager.UpdateData(node, L"DNSAction", 9));
  ASSERT_TRUE(manager.UpdateData(node, L"DHAAction", 0));
  ASSERT_TRUE(manager.UpdateData(node, L"GreetingText", 5));      // a number where text belongs
  // A plain text stored under a list key.
  ASSERT_TRUE(manager.UpdateData(node, L"ProtectedDomains", L"example.test;postmaster@example.test"));

  ReceiveServiceConfig config;
  // Non-default values are set before the read, so the checks show whether the read replaced them.
  config.setSMTPPort(1);
  config.setGreetingText(L"old");
  config.readConfigData(&manager);
  ASSERT_EQ(config.getMailRelays().size(), 2u);
  EXPECT_EQ(config.getMailRelays()[0].getName(), L"good");
  EXPECT_EQ(config.getMailRelays()[1].getName(), L"also good");
  EXPECT_EQ(config.getSMTPPort(), 25u);
  EXPECT_EQ(config.getSMTPSPort(), 4650u);
  EXPECT_FALSE(config.isTLSEnabled());
  EXPECT_EQ(config.getDNSAction(), ReceiveServiceConfig::DNS_LOG_ONLY);
  EXPECT_EQ(config.getDHAAction(), ReceiveServiceConfig::DHA_LOG_ONLY);
  // A number stored where text belongs gives an empty greeting, neither "old" nor "5".
  EXPECT_EQ(config.getGreetingText(), L"");
  ASSERT_EQ(config.getProtectedDomains().size(), 1u);  // a single text reads as a list of one
  EXPECT_EQ(config.getProtectedDomains()[0], ProtectedDomain(L"example.test", L"postmaster@example.test"));
}

TEST(ReadWriteTest, WritingKeepsTheNodesOtherKeysAndReplacesItsOwn) {
  DataManager manager(false);
  const wchar_t* node = ReceiveServiceConfig::NODE_NAME;
  // ForeignKey is not a setting this config knows about, so the write must leave it in place.
  // SMTPPort already holds 99 and must be replaced.
  ASSERT_TRUE(manager.UpdateData(node, L"ForeignKey", 7));
  ASSERT_TRUE(manager.UpdateData(node, L"SMTPPort", 99));
  ReceiveServiceConfig config;
  config.setSMTPPort(2525);
  config.writeConfigData(&manager);

  IDataStore* store = nullptr;
  ASSERT_TRUE(manager.GetDataStore(node, store));
  IDataStoreData* value = nullptr;
  ASSERT_TRUE(store->GetData(L"ForeignKey", value));
  // pos starts null, so GetInt reads the first value and reports success with a positive result.
  POSITION pos = nullptr;
  int number = 0;
  ASSERT_GT(value->GetInt(pos, number), 0);
  EXPECT_EQ(number, 7);
  ASSERT_TRUE(store->GetData(L"SMTPPort", value));
  // One value only: the write replaced the old 99 instead of appending 2525 to it.
  EXPECT_EQ(value->GetCount(), 1);
  pos = nullptr;
  ASSERT_GT(value->GetInt(pos, number), 0);
  EXPECT_EQ(number, 2525);
}

TEST(ReadWriteTest, WritingWithoutAManagerIsRefused) {
  // Writing with no manager throws, whereas reading with no manager gives the defaults.
  EXPECT_THROW(ReceiveServiceConfig().writeConfigData(nullptr), ConfigException);
  EXPECT_THROW(SendServiceConfig().writeConfigData(nullptr), ConfigException);
  EXPECT_THROW(DashBoardConfig().writeConfigData(nullptr), ConfigException);
  EXPECT_THROW(SystemSyncConfig().writeConfigData(nullptr), ConfigException);
}

TEST(ReadWriteTest, DashboardAndSynchronisationSettingsRoundTrip) {
  DashBoardConfig dashboard;
  // The defaults are no brokers and synchronisation switched on. The values set below differ from
  // both.
  EXPECT_TRUE(dashboard.getBrokers().empty());
  // The second broker's spaces and CR LF must survive the data store, not just the item encoding.
  dashboard.setBrokers({AMQBroker(L"broker1.local", L"5672"), AMQBroker(L" 127.0.0.1\r\n", L" 5673 ")});
  // A destination name containing a separator must come back whole.
  dashboard.setDestinationName(L"Events;Topic");
  dashboard.setIsDestinationTopic(true);
  SystemSyncConfig sync;
  EXPECT_TRUE(sync.isSystemInfoSyncEnabled());
  sync.setIsSystemInfoSyncEnabled(false);

  DataManager manager(false);
  // Both configs write into the same manager, and each must read back only its own settings.
  dashboard.writeConfigData(&manager);
  sync.writeConfigData(&manager);
  DashBoardConfig dashboardLoaded;
  dashboardLoaded.readConfigData(&manager);
  SystemSyncConfig syncLoaded;
  syncLoaded.readConfigData(&manager);
  EXPECT_EQ(dashboardLoaded.getBrokers(), dashboard.getBrokers());
  EXPECT_EQ(dashboardLoaded.getDestinationName(), L"Events;Topic");
  EXPECT_TRUE(dashboardLoaded.isDestinationTopic());
  EXPECT_FALSE(syncLoaded.isSystemInfoSyncEnabled());

  // Reading with no manager resets every dashboard setting to its default: no brokers,
  // "QEL.Dashboard" as the destination, and a queue rather than a topic.
  dashboardLoaded.readConfigData(nullptr);
  EXPECT_TRUE(dashboardLoaded.getBrokers().empty());
  EXPECT_EQ(dashboardLoaded.getDestinationName(), L"QEL.Dashboard");
  EXPECT_FALSE(dashboardLoaded.isDestinationTopic());
}

}  // namespace
