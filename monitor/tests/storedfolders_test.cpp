// Folders stored under the installation root ("${AM_ROOT}/...") through every parameter object: read as the
// folder under the root, written back as stored when another setting (or a log switch) changed, and stored as
// the new folder once the folder itself changed. Without this, any save pinned the services to the root the
// console ran under.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "family/ordalogging/CLogInfo.h"
#include "family/propstore/DataManager.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/DataStoreReaders.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// A folder setting of a parameter object: where it is stored and how the pages reach it.
struct Folder {
  // Node and key under which the folder lives in the DataManager; StoreFolders writes there and
  // Stored reads back from the same place.
  const wchar_t* node;
  const wchar_t* key;
  // Reads the folder as the parameter object holds it after reading; the setter below changes it
  // the way the pages do. Both go through As, so a Folder only works with the Case whose make
  // builds the matching class.
  std::function<CString(CServiceParameters&)> get;
  std::function<void(CServiceParameters&, const CString&)> set;
};

// A parameter object with its folders, a change of some other setting, and what the console then writes.
struct Case {
  const char* name;
  // Builds a fresh parameter object each time, so no state carries over from one test to the next.
  std::function<std::unique_ptr<CServiceParameters>()> make;
  std::vector<Folder> folders;
  // Changes a setting other than the folders, so the following write runs with every folder left
  // as it was read.
  std::function<void(CServiceParameters&)> changeOther;
  // The save for this case, which must return 1: the tests assert on that result before checking
  // what was stored.
  std::function<int(CServiceParameters&, DataManager&)> write;
};

template <class Params>
Params& As(CServiceParameters& params) {
  // A reference dynamic_cast throws std::bad_cast when a case pairs accessors with the wrong
  // class, so the mismatch fails the test instead of going unnoticed.
  return dynamic_cast<Params&>(params);
}

// Lets the cases whose save is WriteConfigData use one shared function for their write.
int WriteConfig(CServiceParameters& params, DataManager& config) { return params.WriteConfigData(&config); }

const std::vector<Case>& Cases() {
  // Built once on first use and shared by both looping tests; each entry's folders must belong to
  // the class its make returns.
  static const std::vector<Case> cases = {
      {"receive", [] { return std::make_unique<CReceiveServiceParams>(1); },
       {{L"SMTPReceiver", L"ReceivedPath",
         [](CServiceParameters& p) { return CString(As<CReceiveServiceParams>(p).getConfig().getRecievedPath().c_str()); },
         [](CServiceParameters& p, const CString& v) {
           As<CReceiveServiceParams>(p).getConfig().setRecievedPath(v.GetString());
         }}},
       [](CServiceParameters& p) { As<CReceiveServiceParams>(p).getConfig().setSMTPPort(2626); }, WriteConfig},
      // The text log dialog's switch: the receive object writes its whole configuration with its log objects.
      {"receive-text-log", [] { return std::make_unique<CReceiveServiceParams>(1); },
       {{L"SMTPReceiver", L"ReceivedPath",
         [](CServiceParameters& p) { return CString(As<CReceiveServiceParams>(p).getConfig().getRecievedPath().c_str()); },
         [](CServiceParameters& p, const CString& v) {
           As<CReceiveServiceParams>(p).getConfig().setRecievedPath(v.GetString());
         }}},
       [](CServiceParameters& p) { p.GetLogInfo(1)->SetEnable(0); },
       [](CServiceParameters& p, DataManager& config) { return p.WriteLogData(&config); }},
      {"send", [] { return std::make_unique<CSendServiceParams>(2); },
       {{L"SMTPSender", L"ProcessedPath",
         [](CServiceParameters& p) { return CString(As<CSendServiceParams>(p).getConfig().getProcessedPath().c_str()); },
         [](CServiceParameters& p, const CString& v) {
           As<CSendServiceParams>(p).getConfig().setProcessedPath(v.GetString());
         }}},
       [](CServiceParameters& p) { As<CSendServiceParams>(p).getConfig().setMaxOutConnects(7); }, WriteConfig},
      {"rules", [] { return std::make_unique<CRulesServiceParams>(3); },
       {{L"RulesControlThread", L"InDirectory",
         [](CServiceParameters& p) { return As<CRulesServiceParams>(p).GetInDirectory(); },
         [](CServiceParameters& p, const CString& v) { As<CRulesServiceParams>(p).SetInDirectory(v); }},
        {L"RulesControlThread", L"OutDirectory",
         [](CServiceParameters& p) { return As<CRulesServiceParams>(p).GetOutDirectory(); },
         [](CServiceParameters& p, const CString& v) { As<CRulesServiceParams>(p).SetOutDirectory(v); }},
        {L"RulesControlThread", L"WorkDirectory",
         [](CServiceParameters& p) { return As<CRulesServiceParams>(p).GetWorkDirectory(); },
         [](CServiceParameters& p, const CString& v) { As<CRulesServiceParams>(p).SetWorkDirectory(v); }},
        {L"RulesControlThread", L"BadFilesPath",
         [](CServiceParameters& p) { return As<CRulesServiceParams>(p).GetBadFilesPath(); },
         [](CServiceParameters& p, const CString& v) { As<CRulesServiceParams>(p).SetBadFilesPath(v); }}},
       [](CServiceParameters& p) { As<CRulesServiceParams>(p).SetRuleCheckerThreads(6); }, WriteConfig},
      {"exchange-send", [] { return std::make_unique<CExch2kServiceParams>(6); },
       {{L"KYRX2KService", L"OutDirectory",
         [](CServiceParameters& p) { return As<CExch2kServiceParams>(p).GetOutDirectory(); },
         [](CServiceParameters& p, const CString& v) { As<CExch2kServiceParams>(p).SetOutDirectory(v); }}},
       [](CServiceParameters& p) { As<CExch2kServiceParams>(p).SetSMTPVSPort(587); }, WriteConfig},
      {"exchange-receiver", [] { return std::make_unique<CExch2kSinkParams>(8); },
       {{L"KYRX2KSink", L"InDirectory",
         [](CServiceParameters& p) { return As<CExch2kSinkParams>(p).GetInDirectory(); },
         [](CServiceParameters& p, const CString& v) { As<CExch2kSinkParams>(p).SetInDirectory(v); }}},
       [](CServiceParameters& p) { As<CExch2kSinkParams>(p).SetSinkLogInternal(1); }, WriteConfig},
  };
  return cases;
}

// The expected read-back form of a folder is this environment value, taken as UTF-8, followed by
// the rest of the stored path.
std::wstring Root() { return amwin::FromUtf8(std::getenv("AM_ROOT")); }

// Returns the raw stored text, not an expanded path, or "<absent>" when the node or key is
// missing, so a lost value fails the comparison with a readable result.
std::wstring Stored(const DataManager& config, const wchar_t* node, const wchar_t* key) {
  IDataStore* store = nullptr;
  CString value(L"<absent>");
  // The store is only looked up when the node exists; otherwise the "<absent>" default stays.
  if (config.GetDataStore(node, store)) ReadDataStoreString(store, key, value, L"<absent>");
  return value.GetString();
}

// Every folder stored as "${AM_ROOT}/queue/<key>/", and the log objects the receive object reads.
void StoreFolders(DataManager& config, const Case& c) {
  // Each folder gets a value built from its own key, e.g. ReceivedPath is stored as
  // "${AM_ROOT}/queue/ReceivedPath/", so every folder in a case can be told apart.
  for (const Folder& f : c.folders) {
    config.UpdateData(f.node, f.key, (std::wstring(L"${AM_ROOT}/queue/") + f.key + L"/").c_str());
  }
  // Every receive log object is stored enabled in every case, so ReadLogData finds them all and
  // the text-log case's SetEnable(0) on object 1 is a real change.
  for (int n = 1; n <= CReceiveServiceParams::kLogObjects; ++n) {
    config.UpdateData((L"ReceiveLogObject" + std::to_wstring(n)).c_str(), L"Enable", 1);
  }
}

std::unique_ptr<CServiceParameters> Read(const Case& c, DataManager& config) {
  std::unique_ptr<CServiceParameters> params = c.make();
  // Configuration is read before the log objects, so the text-log case has log objects loaded for
  // WriteLogData to write.
  params->ReadConfigData(&config);
  params->ReadLogData(&config);
  return params;
}

class StoredFolders : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, ahead of any use of Root().
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
};

TEST_F(StoredFolders, UnchangedFoldersAreWrittenAsStoredWhenAnotherSettingChanges) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    DataManager config(false);
    StoreFolders(config, c);
    std::unique_ptr<CServiceParameters> params = Read(c, config);
    for (const Folder& f : c.folders) {
      // After reading, the folder shows the expanded root, not the literal "${AM_ROOT}".
      EXPECT_EQ(Root() + L"/queue/" + f.key + L"/", std::wstring(f.get(*params).GetString())) << "read as the folder";
    }
    c.changeOther(*params);
    ASSERT_EQ(1, c.write(*params, config));
    for (const Folder& f : c.folders) {
      // Although the object held the expanded path, the save must leave the "${AM_ROOT}" form in
      // the store untouched.
      EXPECT_EQ(std::wstring(L"${AM_ROOT}/queue/") + f.key + L"/", Stored(config, f.node, f.key)) << f.key;
    }
  }
}

TEST_F(StoredFolders, AChangedFolderIsStoredAsGivenEvenUnderTheRoot) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    DataManager config(false);
    StoreFolders(config, c);
    std::unique_ptr<CServiceParameters> params = Read(c, config);
    // The first folder moves elsewhere, the next one to another folder under the root; the rest stay.
    const std::vector<std::wstring> moved = {L"/srv/mail/moved/", Root() + L"/queue/other/"};
    // Only the first min(folder count, 2) folders are moved. Rules has four folders: InDirectory
    // gets /srv/mail/moved/, OutDirectory gets the root plus /queue/other/, and WorkDirectory and
    // BadFilesPath keep their stored values. The other cases have a single folder and only take
    // the first entry.
    for (size_t i = 0; i < c.folders.size() && i < moved.size(); ++i) c.folders[i].set(*params, moved[i].c_str());
    ASSERT_EQ(1, c.write(*params, config));
    for (size_t i = 0; i < c.folders.size(); ++i) {
      const Folder& f = c.folders[i];
      // A moved folder is expected exactly as given, even the second one under the root: it must
      // not be turned back into "${AM_ROOT}" form.
      const std::wstring expected = i < moved.size() ? moved[i] : std::wstring(L"${AM_ROOT}/queue/") + f.key + L"/";
      EXPECT_EQ(expected, Stored(config, f.node, f.key)) << f.key;
    }
  }
}

TEST_F(StoredFolders, DefaultsAndTheRulesFallBackFolderFollowTheRoot) {
  DataManager config(false);
  // Each node gets one unrelated setting, and no folder keys are set apart from the sender's
  // SendSMTPPath.
  config.UpdateData(L"SMTPReceiver", L"SMTPPort", 25);
  config.UpdateData(L"SMTPSender", L"SendSMTPPath", L"${AM_ROOT}/queue/sent/");
  config.UpdateData(L"RulesControlThread", L"RuleCheckerThreads", 2);
  CReceiveServiceParams receive(1);
  CSendServiceParams send(2);
  CRulesServiceParams rules(3);
  for (CServiceParameters* params : std::vector<CServiceParameters*>{&receive, &send, &rules}) {
    params->ReadConfigData(&config);
  }
  // With no ReceivedPath stored, the receive object's default resolves under the root.
  EXPECT_EQ(Root() + L"/queue/received/", receive.getConfig().getRecievedPath());
  // With no OutDirectory stored, rules takes the sender's SendSMTPPath and expands it under the
  // root.
  EXPECT_EQ(Root() + L"/queue/sent/", std::wstring(rules.GetOutDirectory().GetString()));
  for (CServiceParameters* params : std::vector<CServiceParameters*>{&receive, &send, &rules}) {
    // All three objects save into the same config.
    ASSERT_EQ(1, params->WriteConfigData(&config));
  }
  // The defaults and the fallback are stored in "${AM_ROOT}" form, not as the expanded root the
  // objects held.
  EXPECT_EQ(L"${AM_ROOT}/queue/received/", Stored(config, L"SMTPReceiver", L"ReceivedPath"));
  EXPECT_EQ(L"${AM_ROOT}/queue/processed/", Stored(config, L"SMTPSender", L"ProcessedPath"));
  EXPECT_EQ(L"${AM_ROOT}/queue/sent/", Stored(config, L"RulesControlThread", L"OutDirectory"));
}

}  // namespace AM_UNITY_ID
}  // namespace
