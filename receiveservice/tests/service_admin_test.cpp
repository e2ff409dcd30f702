// Tests of the admin request pipe, through the real pipe as the console uses it, against a control thread
// that has not been started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogInfoList.h"
#include "family/ordalogging/CLogObject.h"
#include "family/ordalogging/CLogThread.h"
#include "family/ordalogging/IDBLogMessage.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/propstore/amClientNamedPipe.h"
#include "platform/afx/AfxList.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/service/amAdminRequestHandler.h"
#include "receiveservice/service/amReceiveServiceControlThread.h"

namespace {

// Each test gets its own control thread object, which is never started; requests travel over the
// real pipe named by amAdminRequestHandler::kPipeName.
class AdminPipe : public ::testing::Test {
 protected:
  // Sends `request` and returns the answer record; fails the test when the exchange fails.
  bool Exchange(const DataStore& request, DataStore& answer) {
    // Returns false if any step fails: serializing the request, the pipe transaction, or parsing
    // the answer.
    std::vector<BYTE> bytes;
    if (!request.SerializeToBytes(bytes)) return false;
    amClientNamedPipe pipe(amAdminRequestHandler::kPipeName);
    std::string reply;
    if (!pipe.Transact(std::string(bytes.begin(), bytes.end()), reply, 0, 10000)) return false;
    // SerializeFromBytes returns a BOOL, which is turned into a bool by comparing it with FALSE.
    return answer.SerializeFromBytes(reply.data(), reply.size()) != FALSE;
  }

  // Gives -12345 when the key is absent or has no value, so a missing field never reads as a real
  // zero. A null POSITION asks for the first value.
  static int Int(const IDataStore& store, const wchar_t* key) {
    IDataStoreData* value = nullptr;
    int result = -12345;
    POSITION pos = nullptr;
    if (store.GetData(key, value) && value != nullptr) value->GetInt(pos, result);
    return result;
  }

  // Gives "<missing>" when the key is absent, so a missing field cannot pass for an empty or zero
  // text.
  static std::wstring Text(const IDataStore& store, const wchar_t* key) {
    IDataStoreData* value = nullptr;
    CString result(L"<missing>");
    POSITION pos = nullptr;
    if (store.GetData(key, value) && value != nullptr) value->GetString(pos, result);
    return result.GetString();
  }

  amReceiveServiceControlThread control{25, 200};
};

TEST_F(AdminPipe, StatisticsRightAfterStart) {
  DataStore answer;
  // The answer echoes the request type and the service number 7, and its Param holds a nested
  // DataStore with the counters.
  ASSERT_TRUE(Exchange(CAdminRequest(amAdminRequestHandler::kStatistics, 7, 0), answer));
  EXPECT_EQ(amAdminRequestHandler::kStatistics, Int(answer, L"ResponseType"));
  EXPECT_EQ(7, Int(answer, L"Service"));
  IDataStoreData* param = nullptr;
  ASSERT_TRUE(answer.GetData(L"Param", param));
  CObject* object = nullptr;
  POSITION pos = nullptr;
  ASSERT_GT(param->GetObject(pos, RUNTIME_CLASS(DataStore), object), 0);
  const auto& stats = *static_cast<DataStore*>(object);
  const std::vector<std::wstring> keys = {L"UpTime",           L"ActiveThreads", L"Paused",
                                          L"TotalConnections", L"DeniedConnections", L"TotalMessages",
                                          L"TotalMB"};
  // The count is checked first, so enumerating indexes 0 to 6 covers every key and the order is
  // checked exactly.
  ASSERT_EQ(static_cast<int>(keys.size()), stats.GetCount());
  for (size_t i = 0; i < keys.size(); ++i) {
    CString key;
    IDataStoreData* value = nullptr;
    ASSERT_TRUE(stats.EnumData(static_cast<int>(i), key, value));
    EXPECT_EQ(keys[i], key.GetString()) << "key order";
  }
  // The prefix matches only while the service has run for less than ten seconds.
  EXPECT_EQ(0u, Text(stats, L"UpTime").rfind(L"0 days, 00:00:0", 0)) << Text(stats, L"UpTime");
  EXPECT_EQ(0, Int(stats, L"ActiveThreads"));
  EXPECT_EQ(0, Int(stats, L"Paused"));
  EXPECT_EQ(L"0", Text(stats, L"TotalConnections"));
  EXPECT_EQ(L"0", Text(stats, L"DeniedConnections"));
  EXPECT_EQ(L"0", Text(stats, L"TotalMessages"));
  // The counters come back as text, and TotalMB is given with three decimals.
  EXPECT_EQ(L"0.000", Text(stats, L"TotalMB"));
}

TEST_F(AdminPipe, RepliesByRequestCode) {
  struct Case {
    int type;
    bool answered;
    int param;
  };
  // Pause and resume answer 1 even when the control thread (not running here) refuses the change.
  const Case cases[] = {
      {amAdminRequestHandler::kPausedState, true, 0},
      {amAdminRequestHandler::kPause, true, 1},
      {amAdminRequestHandler::kPausedState, true, 0},
      {amAdminRequestHandler::kResume, true, 1},
      {amAdminRequestHandler::kResetStatistics, false, 0},
      {99, false, 0},
      {0, false, 0},
  };
  for (const Case& c : cases) {
    DataStore answer;
    ASSERT_TRUE(Exchange(CAdminRequest(c.type, 3, 0), answer)) << c.type;
    if (!c.answered) {
      EXPECT_EQ(0, answer.GetCount()) << c.type;
      continue;
    }
    EXPECT_EQ(c.type, Int(answer, L"ResponseType"));
    EXPECT_EQ(3, Int(answer, L"Service"));
    EXPECT_EQ(c.param, Int(answer, L"Param")) << c.type;
  }
  // Pause followed by resume leaves the service state not paused.
  EXPECT_FALSE(ReceiveServiceState::IsServicePaused());
}

TEST_F(AdminPipe, LogSettingsClearTheThreeLowestMaskBits) {
  CLogThread* log = CLogThread::Instance();
  const int first = log->GetLogObjectCount();
  log->AddLogObject(CLogInfo(0, 0, CString(L"first")), CString(L"ORDARCV"));
  log->AddLogObject(CLogInfo(0, 1, CString(L"second")), CString(L"ORDARCV"));
  // The request addresses log objects from number 0, so the two added here must be numbers 0 and
  // 1.
  ASSERT_EQ(0, first) << "the request addresses log objects from number 0";

  CAdminRequest request(amAdminRequestHandler::kLogSettings, 1, 0);
  auto* list = new CLogInfoList();
  list->AddTail(new CLogInfo(0x1F, 1, CString(L"first")));
  list->AddTail(new CLogInfo(0x07, 0, CString(L"second")));
  request.SetData(L"Param", list);
  DataStore answer;
  ASSERT_TRUE(Exchange(request, answer));
  EXPECT_EQ(0, answer.GetCount());
  // 0x1F with its three lowest bits cleared is 0x18, and 0x07 becomes 0. The enable flag is taken
  // as sent.
  EXPECT_EQ(0x18u, log->GetLogObject(0)->GetMask());
  EXPECT_EQ(1, log->GetLogObject(0)->GetEnable());
  EXPECT_EQ(0u, log->GetLogObject(1)->GetMask());
  EXPECT_EQ(0, log->GetLogObject(1)->GetEnable());
}

}  // namespace

namespace {

// Without a configuration store the load waits for the store until a stop is asked for; a stop that came
// first ends it at the first failure instead of after 30 seconds.
TEST_F(AdminPipe, ConfigurationLoadWithoutStoreGivesUpOnStop) {
  // A file where the store's folder belongs: the store can neither be opened nor created.
  const std::filesystem::path data = std::filesystem::path(getenv("AM_ROOT")) / "data";
  // The data folder is removed and a plain file is put in its place. The path is built from the
  // AM_ROOT environment variable.
  std::filesystem::remove_all(data);
  { std::ofstream blocker(data); }
  // Shutdown is asked for before the load, so the load must end at its first failure.
  EXPECT_FALSE(control.Shutdown()) << "the control thread never ran";
  EXPECT_FALSE(control.LoadConfig());
  // The blocking file is removed so that later tests can create the store.
  std::filesystem::remove(data);
}

// Every configuration load hands the configured protected domains to the log library, replacing the last list.
TEST_F(AdminPipe, ConfigurationLoadHandsTheProtectedDomainsToTheLogLibrary) {
  // Two loads in a row: the second list must replace the first one, not add to it.
  const std::vector<std::vector<std::wstring>> loads = {{L"example.test", L"Sub.Example.ORG"}, {L"third.test"}};
  for (const std::vector<std::wstring>& domains : loads) {
    DataManager configuration;
    CStringList entries;
    // Each entry has the form "domain;postmaster@domain".
    for (const std::wstring& domain : domains) entries.AddTail(CString((domain + L";postmaster@" + domain).c_str()));
    configuration.UpdateData(L"SMTPReceiver", L"ProtectedDomains", entries);
    configuration.UpdateData(L"SMTPReceiver", L"SMTPPort", 0);  // any free port: nothing else may hold it
    ASSERT_NE(configuration.SaveConfigData(L"DSN=ORDAConfig;", L"[ConfigData]"), 0);
    ASSERT_TRUE(control.LoadConfig());
    std::vector<std::wstring> expected;
    // The log library keeps the domains in lower case, so "Sub.Example.ORG" is expected as
    // "sub.example.org".
    for (const std::wstring& domain : domains) expected.push_back(CString(domain.c_str()).MakeLower().GetStdString());
    EXPECT_EQ(IDBLogMessage::GetProtectedDomainList(), expected);
  }
  // A subdomain of a listed domain matches in any letter case, but "notthird.test" does not match
  // "third.test".
  EXPECT_TRUE(IDBLogMessage::IsProtectedDomain(L"someone@deep.THIRD.test"));
  EXPECT_FALSE(IDBLogMessage::IsProtectedDomain(L"someone@notthird.test"));
}

}  // namespace
