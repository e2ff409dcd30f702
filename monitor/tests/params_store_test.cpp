// The parameter classes against real stores: log objects (a node missing in the middle), every rules key
// and default, the enciphered TNEF password, and the receive, send and Exchange settings, each saved to
// and loaded back from the embedded SQLite store and a PostgreSQL server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "family/bytebuf/amB64Crypto.h"
#include "family/ordalogging/CLogInfo.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStoreData.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/DataStoreReaders.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/afx/AfxList.h"
#include "tests/harness/PostgresServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Copies a list head to tail so stored lists compare as vectors.
std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

// Stores the lines in order as one list value under the node's key.
void UpdateList(DataManager& config, const wchar_t* node, const wchar_t* key, const std::vector<std::wstring>& lines) {
  CStringList list;
  for (const std::wstring& line : lines) list.AddTail(line.c_str());
  config.UpdateData(node, key, list);
}

// Started on first use only, so SQLite-only runs never start a server. The pointer is set only
// after the user, database and DSN exist, and it lives until the process ends.
const harness::PostgresServer& Postgres() {
  static std::unique_ptr<harness::PostgresServer> server;
  if (!server) {
    auto started = std::make_unique<harness::PostgresServer>();
    started->Start();
    started->CreateUser("monitor", "monitor-pw");
    started->CreateDatabase("monitor", "monitor");
    started->DefineDsn("MonitorPG", "monitor", "monitor", "monitor-pw");
    server = std::move(started);
  }
  return *server;
}

// The name is used for the test names and messages. Source is called on every round trip, so it is
// only then that the PostgreSQL instance starts its server.
struct Backend {
  std::string name;
  std::function<std::wstring()> source;
};

// The hook googletest uses to print a parameter in failure messages, showing the backend's name.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

class ParamsStore : public testing::TestWithParam<Backend> {
 protected:
  // Runs once per suite, before any parameter object loads its texts.
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }

  // Saves `config` to the backend under a section of its own and loads it back into a new manager.
  std::unique_ptr<DataManager> RoundTrip(DataManager& config) {
    const std::wstring source = GetParam().source();
    // The counter restarts for each test object, so every round trip within a test saves to a
    // section of its own and never reads an earlier save.
    const std::wstring section = L"[Set" + std::to_wstring(++sets_) + L"]";
    EXPECT_NE(0, config.SaveConfigData(source.c_str(), section.c_str())) << config.GetLastErrorText().GetString();
    auto loaded = std::make_unique<DataManager>(false);
    EXPECT_NE(0, loaded->LoadConfigData(source.c_str(), section.c_str(), L"[ConfigDataMap]", 270))
        << loaded->GetLastErrorText().GetString();
    return loaded;
  }

  // Returns `missing` (-999 by default) both when the node is absent and when the key is, so a
  // stored value can be told apart from neither.
  static int Int(const DataManager& config, const wchar_t* node, const wchar_t* key, int missing = -999) {
    IDataStore* store = nullptr;
    int value = missing;
    if (config.GetDataStore(node, store)) ReadDataStoreInt(store, key, value, missing);
    return value;
  }
  // "<absent>" separates a missing node or key from a stored empty string.
  static std::wstring Text(const DataManager& config, const wchar_t* node, const wchar_t* key) {
    IDataStore* store = nullptr;
    CString value(L"<absent>");
    if (config.GetDataStore(node, store)) ReadDataStoreString(store, key, value, L"<absent>");
    return value.GetString();
  }
  // True only when the node exists and the key has a stored type other than dtNone.
  static bool Has(const DataManager& config, const wchar_t* node, const wchar_t* key) {
    IDataStore* store = nullptr;
    return config.GetDataStore(node, store) && store->GetDataType(key) != IDataStoreData::dtNone;
  }

  int sets_ = 0;
};

// Log node prefix, how many numbered nodes that service has, and a factory for its parameter
// object.
struct LogClass {
  const wchar_t* prefix;
  int count;
  std::function<std::unique_ptr<CServiceParameters>()> make;
};

TEST_P(ParamsStore, LogObjectsKeepTheirNodesWhenOneIsMissing) {
  const LogClass classes[] = {
      {L"ReceiveLogObject", 5, [] { return std::make_unique<CReceiveServiceParams>(1); }},
      {L"SendLogObject", 3, [] { return std::make_unique<CSendServiceParams>(2); }},
      {L"RulesLogObject", 5, [] { return std::make_unique<CRulesServiceParams>(3); }},
      {L"KYRX2KLogObject", 3, [] { return std::make_unique<CExch2kServiceParams>(6); }},
      {L"EventSinkLogObject", 4, [] { return std::make_unique<CExch2kSinkParams>(7); }},
  };
  for (const LogClass& c : classes) {
    SCOPED_TRACE(testing::Message() << std::string(c.prefix, c.prefix + wcslen(c.prefix)));
    DataManager config(false);
    for (int n = 1; n <= c.count; ++n) {
      // Node 2 is left out to check that reading does not stop at the gap.
      if (n == 2) continue;  // the missing node
      const std::wstring node = c.prefix + std::to_wstring(n);
      // Enable alternates 1, 0, 1 with n, and masks are 100+n, so each node's values are distinct.
      config.UpdateData(node.c_str(), L"Enable", n % 2);
      config.UpdateData(node.c_str(), L"LogMask", 100 + n);
      config.UpdateData(node.c_str(), L"LogName", (L"log" + std::to_wstring(n)).c_str());
    }
    auto loaded = RoundTrip(config);
    auto params = c.make();
    params->ReadLogData(loaded.get());
    ASSERT_EQ(c.count - 1, params->GetLogCount());
    // Numbered in reading order: 0 is node 1, 1 is node 3.
    ASSERT_NE(nullptr, params->GetLogInfo(1));
    EXPECT_EQ(L"log1", std::wstring(params->GetLogInfo(0)->GetName().GetString()));
    EXPECT_EQ(L"log3", std::wstring(params->GetLogInfo(1)->GetName().GetString()));
    EXPECT_EQ(103, params->GetLogInfo(1)->GetMask());
    // Index count-1 is one past the last entry read (count-1 entries, numbered from 0), so it must
    // give no entry.
    EXPECT_EQ(nullptr, params->GetLogInfo(static_cast<UINT>(c.count - 1)));

    params->GetLogInfo(1)->SetEnable(0);
    params->GetLogInfo(1)->SetMask(0x3C00007A);
    ASSERT_EQ(1, params->WriteLogData(loaded.get()));
    // Index 1 must be written back to node 3, the node it was read from, not to node 2.
    auto again = RoundTrip(*loaded);
    const std::wstring node3 = std::wstring(c.prefix) + L"3";
    const std::wstring node2 = std::wstring(c.prefix) + L"2";
    EXPECT_EQ(0x3C00007A, Int(*again, node3.c_str(), L"LogMask"));
    EXPECT_EQ(0, Int(*again, node3.c_str(), L"Enable"));
    EXPECT_EQ(101, Int(*again, (std::wstring(c.prefix) + L"1").c_str(), L"LogMask"));
    IDataStore* missing = nullptr;
    EXPECT_FALSE(again->GetDataStore(node2.c_str(), missing)) << "the missing node was created";
  }
}

TEST_P(ParamsStore, RulesDefaultsWhenTheNodeIsEmpty) {
  DataManager config(false);
  // The node exists but holds none of the rules keys, so every value below is a default.
  config.UpdateData(CRulesServiceParams::kNode, L"Placeholder", 1);
  auto loaded = RoundTrip(config);
  CRulesServiceParams rules(3);
  rules.ReadConfigData(loaded.get());
  EXPECT_EQ(1, rules.GetRuleCheckerThreads());
  EXPECT_EQ(4, rules.GetTNEFConversionThreads());
  EXPECT_EQ(80, rules.GetTNEFConversionPort());
  EXPECT_EQ(1, rules.GetTNEFBypassRules());
  EXPECT_EQ(0, rules.GetAllowBadFiles());
  EXPECT_EQ(60, rules.GetQueueManagementLimit());
  for (const CString* text : {&rules.GetInDirectory(), &rules.GetOutDirectory(), &rules.GetWorkDirectory(),
                              &rules.GetTNEFUserName(), &rules.GetTNEFPassword(), &rules.GetTNEFConversionServer(),
                              &rules.GetTNEFFailedDir(), &rules.GetBadFilesPath(), &rules.GetThresholdAlert(),
                              &rules.GetOstrelBlacklist(), &rules.GetLocalAdmin()}) {
    EXPECT_TRUE(text->IsEmpty()) << text->GetString();
  }
  EXPECT_EQ(std::vector<std::wstring>{L"Delay;1;0;"}, Lines(rules.QueueManagement()));
  EXPECT_EQ(std::vector<std::wstring>{L"Delay;2;2;00:00;07:00;0;"}, Lines(rules.QueueProfile()));
  for (CStringList* list : {&rules.IsolateQueues(), &rules.QueueAdmins(), &rules.AdminProfile(),
                            &rules.DisplayOptions(), &rules.QueueAdminAlerts(), &rules.AuditQueues(),
                            &rules.OstrelQueues()}) {
    EXPECT_TRUE(list->IsEmpty());
  }
  // An emptied list stays empty: only an absent one gets the default entry.
  loaded->UpdateData(CRulesServiceParams::kNode, L"QueueManagement", CStringList());
  rules.ReadConfigData(loaded.get());
  EXPECT_TRUE(rules.QueueManagement().IsEmpty());
}

TEST_P(ParamsStore, RulesEveryKeyRoundTrips) {
  DataManager config(false);
  const wchar_t* node = CRulesServiceParams::kNode;
  config.UpdateData(node, L"InDirectory", L"/q/in/");
  config.UpdateData(node, L"WorkDirectory", L"/q/work/");
  config.UpdateData(node, L"RuleCheckerThreads", 6);
  config.UpdateData(node, L"TNEFConversionThreads", 7);
  config.UpdateData(node, L"TNEFConversionPort", 8080);
  config.UpdateData(node, L"TNEFUserName", L"converter");
  // Spaces and a tab around the name check that the server is trimmed both on reading and on
  // writing.
  config.UpdateData(node, L"TNEFConversionServer", L"  tnef.example.test \t");
  config.UpdateData(node, L"TNEFBypassRules", 0);
  config.UpdateData(node, L"TNEFFailedDir", L"/q/failed/");
  config.UpdateData(node, L"BadFilesPath", L"/q/bad/");
  config.UpdateData(node, L"AllowBadFiles", 2);
  // Two "Delay" entries: the delay queue getters return the later one, and the name is the text
  // after the first ';'.
  UpdateList(config, node, L"IsolateQueues", {L"Delay;/q/delay", L"Isolate;/q/isolate", L"Spam;/q/spam", L"Delay;/q/later"});
  UpdateList(config, node, L"QueueAdmins", {L"Spam;ann"});
  UpdateList(config, node, L"AdminProfile", {L"ann;;;ann@example.test;7;1;0"});
  UpdateList(config, node, L"DisplayOptions", {L"wide"});
  UpdateList(config, node, L"QueueManagement", {L"Spam;2;1;"});
  UpdateList(config, node, L"QueueProfile", {L"Spam;1;0;6;30;"});
  UpdateList(config, node, L"QueueAdminAlerts", {L"Spam;500;1"});
  UpdateList(config, node, L"AuditQueues", {L"Spam"});
  UpdateList(config, node, L"OstrelQueues", {L"Spam", L"Isolate"});
  config.UpdateData(node, L"QueueManagementLimit", 12);
  config.UpdateData(node, L"ThresholdAlert", L"100;1");
  config.UpdateData(node, L"OstrelBlacklist", L"bad.example.test");
  config.UpdateData(L"SMTPSender", L"LocalAdmin", L"postmaster@example.test");
  config.UpdateData(L"SMTPSender", L"SendSMTPPath", L"/q/processed/");
  // Only "corp" has accounts, so "gone" gives no entry in the directory-account map.
  UpdateList(config, L"LDAPConnections", L"Moniker", {L"corp", L"gone"});
  UpdateList(config, L"LDAP:corp", L"LDAPAccounts", {L"ann;bob;"});

  auto loaded = RoundTrip(config);
  CRulesServiceParams rules(3);
  rules.ReadConfigData(loaded.get());
  EXPECT_EQ(L"/q/in/", std::wstring(rules.GetInDirectory()));
  // No OutDirectory of its own: the send service's processed-mail folder.
  EXPECT_EQ(L"/q/processed/", std::wstring(rules.GetOutDirectory()));
  EXPECT_EQ(6, rules.GetRuleCheckerThreads());
  EXPECT_EQ(L"tnef.example.test", std::wstring(rules.GetTNEFConversionServer()));
  EXPECT_EQ(0, rules.GetTNEFBypassRules());
  EXPECT_EQ(12, rules.GetQueueManagementLimit());
  EXPECT_EQ(L"Delay;/q/later", std::wstring(rules.GetDelayQueueEntry()));
  EXPECT_EQ(L"/q/later", std::wstring(rules.GetDelayQueueName()));
  EXPECT_EQ(L"Isolate;/q/isolate", std::wstring(rules.GetIsolateQueueEntry()));
  EXPECT_EQ(L"/q/isolate", std::wstring(rules.GetIsolateQueueName()));
  EXPECT_EQ(L"postmaster@example.test", std::wstring(rules.GetLocalAdmin()));
  ASSERT_EQ(1u, rules.DirectoryAccounts().size());
  EXPECT_EQ(std::vector<std::wstring>{L"ann;bob;"}, Lines(*rules.DirectoryAccounts().at(L"corp")));

  // A ';' in the password checks that the enciphered value is not split on the list separator.
  rules.SetTNEFPassword(L"s3cr;et");
  rules.SetLocalAdmin(L"admin@example.test");
  rules.DirectoryAccounts()[L"corp"]->AddTail(L"carl;");
  ASSERT_EQ(1, rules.WriteConfigData(loaded.get()));
  auto written = RoundTrip(*loaded);

  // Stored enciphered under the stored key.
  const std::wstring cipher = Text(*written, node, L"TNEFPassword");
  const std::wstring key = Text(*written, node, L"TNEFPwdRCKey");
  // The plain text must not appear in the stored value, and decrypting with the stored key gives
  // the password back.
  EXPECT_EQ(std::wstring::npos, cipher.find(L"s3cr"));
  EXPECT_EQ(L"s3cr;et", amB64Crypto::B64AndDecrypt(cipher.c_str(), key.c_str()));
  // OutDirectory, read from the send service's folder, is now written under the rules node itself.
  EXPECT_EQ(L"/q/processed/", Text(*written, node, L"OutDirectory"));
  EXPECT_EQ(L"admin@example.test", Text(*written, L"SMTPSender", L"LocalAdmin"));
  EXPECT_EQ(L"tnef.example.test", Text(*written, node, L"TNEFConversionServer"));

  CRulesServiceParams back(3);
  back.ReadConfigData(written.get());
  EXPECT_EQ(L"s3cr;et", std::wstring(back.GetTNEFPassword()));
  EXPECT_EQ(Lines(rules.IsolateQueues()), Lines(back.IsolateQueues()));
  for (auto list : {&CRulesServiceParams::QueueAdmins, &CRulesServiceParams::AdminProfile,
                    &CRulesServiceParams::DisplayOptions, &CRulesServiceParams::QueueManagement,
                    &CRulesServiceParams::QueueProfile, &CRulesServiceParams::QueueAdminAlerts,
                    &CRulesServiceParams::AuditQueues, &CRulesServiceParams::OstrelQueues}) {
    // Calls the same accessor on both objects through a member-function pointer and compares the
    // lists.
    EXPECT_EQ(Lines((rules.*list)()), Lines((back.*list)()));
  }
  EXPECT_EQ(7, back.GetTNEFConversionThreads());
  EXPECT_EQ(8080, back.GetTNEFConversionPort());
  EXPECT_EQ(2, back.GetAllowBadFiles());
  EXPECT_EQ(L"100;1", std::wstring(back.GetThresholdAlert()));
  EXPECT_EQ(L"bad.example.test", std::wstring(back.GetOstrelBlacklist()));
  EXPECT_EQ((std::vector<std::wstring>{L"ann;bob;", L"carl;"}), Lines(*back.DirectoryAccounts().at(L"corp")));

  // Read but never written.
  DataManager fresh(false);
  // Written into an empty manager, so only what WriteConfigData writes itself is present.
  ASSERT_EQ(1, back.WriteConfigData(&fresh));
  for (const wchar_t* key : {L"TNEFBypassRules", L"TNEFFailedDir", L"QueueManagementLimit"}) {
    EXPECT_FALSE(Has(fresh, node, key)) << key;
  }
  EXPECT_TRUE(Has(fresh, node, L"OstrelBlacklist"));
}

TEST_P(ParamsStore, UndecipherablePasswordIsKeptAsStored) {
  // Two separate keys: the password is enciphered under one and stored next to the other, so
  // reading cannot decipher it.
  const std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
  const std::wstring otherKey = amB64Crypto::GenerateEncodedRC2Key();
  const std::wstring cipher = amB64Crypto::EncryptAndB64(L"old password", otherKey.c_str());
  DataManager config(false);
  config.UpdateData(CRulesServiceParams::kNode, L"TNEFPassword", cipher.c_str());
  config.UpdateData(CRulesServiceParams::kNode, L"TNEFPwdRCKey", key.c_str());
  auto loaded = RoundTrip(config);
  CRulesServiceParams rules(3);
  rules.ReadConfigData(loaded.get());
  // A password that cannot be deciphered reads as empty.
  EXPECT_TRUE(rules.GetTNEFPassword().IsEmpty());
  ASSERT_EQ(1, rules.WriteConfigData(loaded.get()));
  auto written = RoundTrip(*loaded);
  // Saving does not replace the stored cipher with the empty password; the cipher and its key stay
  // exactly as stored.
  EXPECT_EQ(cipher, Text(*written, CRulesServiceParams::kNode, L"TNEFPassword"));
  EXPECT_EQ(key, Text(*written, CRulesServiceParams::kNode, L"TNEFPwdRCKey"));

  // A new password replaces it under a new key.
  rules.SetTNEFPassword(L"new one");
  ASSERT_EQ(1, rules.WriteConfigData(written.get()));
  CRulesServiceParams back(3);
  // The new password is enciphered so that it reads back, replacing the old pair.
  back.ReadConfigData(RoundTrip(*written).get());
  EXPECT_EQ(L"new one", std::wstring(back.GetTNEFPassword()));
}

TEST_P(ParamsStore, ReceiveSendAndExchangeSettingsRoundTrip) {
  DataManager config(false);
  UpdateList(config, L"LDAPConnections", L"Moniker", {L"corp", L"branch"});
  CReceiveServiceParams receive(1);
  // With only the directory monikers stored, reading collects their names in stored order.
  receive.ReadConfigData(&config);
  EXPECT_EQ((std::vector<std::wstring>{L"corp", L"branch"}), Lines(receive.GetLDAPConnectionNames()));
  receive.getConfig().setGreetingText(L"Hello from the store");
  receive.getConfig().setSMTPPort(2626);
  CSendServiceParams send(2);
  send.getConfig().setAdminEmail(L"admin@example.test");
  CExch2kServiceParams exchange(6);
  CExch2kSinkParams sink(7);
  // The defaults before any setting: port 25, and sink logging 0 for internal, 1 for inbound and 1
  // for outbound.
  EXPECT_EQ(25, exchange.GetSMTPVSPort());
  EXPECT_EQ(0, sink.GetSinkLogInternal());
  EXPECT_EQ(1, sink.GetSinkLogInbound());
  EXPECT_EQ(1, sink.GetSinkLogOutbound());
  exchange.SetOutDirectory(L"/x/out/");
  exchange.SetSMTPVSPort(587);
  sink.SetSinkLogInternal(1);
  sink.SetSinkLogOutbound(0);
  sink.SetInDirectory(L"/x/in/");
  for (CServiceParameters* params : std::initializer_list<CServiceParameters*>{&receive, &send, &exchange, &sink}) {
    // All four services write into the same manager, so none may remove another's nodes.
    ASSERT_EQ(1, params->WriteConfigData(&config));
  }
  auto loaded = RoundTrip(config);
  CReceiveServiceParams receiveBack(1);
  CSendServiceParams sendBack(2);
  CExch2kServiceParams exchangeBack(6);
  CExch2kSinkParams sinkBack(7);
  for (CServiceParameters* params :
       std::initializer_list<CServiceParameters*>{&receiveBack, &sendBack, &exchangeBack, &sinkBack}) {
    // Fresh objects read everything back from the store; inbound logging, never changed, must
    // still read 1.
    params->ReadConfigData(loaded.get());
  }
  EXPECT_EQ(L"Hello from the store", receiveBack.getConfig().getGreetingText());
  EXPECT_EQ(2626u, receiveBack.getConfig().getSMTPPort());
  EXPECT_EQ(L"admin@example.test", sendBack.getConfig().getAdminEmail());
  EXPECT_EQ(L"/x/out/", std::wstring(exchangeBack.GetOutDirectory()));
  EXPECT_EQ(587, exchangeBack.GetSMTPVSPort());
  EXPECT_EQ(1, sinkBack.GetSinkLogInternal());
  EXPECT_EQ(1, sinkBack.GetSinkLogInbound());
  EXPECT_EQ(0, sinkBack.GetSinkLogOutbound());
  EXPECT_EQ(L"/x/in/", std::wstring(sinkBack.GetInDirectory()));
}

// Each test runs once per backend, and the lambda names each instance after its backend. SQLite
// needs only its DSN.
INSTANTIATE_TEST_SUITE_P(Stores, ParamsStore,
                         testing::Values(Backend{"SQLite", [] { return std::wstring(L"DSN=MonitorParams;"); }},
                                         Backend{"PostgreSQL",
                                                 [] {
                                                   // Starts the shared server, at most once per
                                                   // process, before its DSN is handed out.
                                                   Postgres();
                                                   return std::wstring(L"DSN=MonitorPG;");
                                                 }}),
                         [](const testing::TestParamInfo<Backend>& info) { return info.param.name; });

}  // namespace AM_UNITY_ID
}  // namespace
