// The directory status report: the local administration server (played by a pipe server of the test) hands
// out the directory profiles, the report probes each against the real directories (one slapd up, one port
// with nothing behind it) and sends the statuses back, once per profile.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/IDataStoreData.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"
#include "family/propstore/amServerNamedPipe.h"
#include "family/qelregistry/ServerRegistry.h"
#include "receiveservice/service/amLdapUpdateTimer.h"
#include "receiveservice/tests/DirectoryTestSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/SlapdServer.h"

namespace {

// The preset -1 marks a profile the report has not probed yet; the test reads it back from the
// first report.
CLDAPProfile Profile(const wchar_t* name, int port) {
  CLDAPProfile profile = dirtest::Profile(name, port);
  profile.SetStatus(-1);
  return profile;
}

// The administration server's side: request 28 gets the profiles, request 149 brings statuses back.
class AdminServer : public amDataStorePipeRequestHandlerAbs {
 public:
  explicit AdminServer(std::vector<CLDAPProfile> profiles) : m_Profiles(std::move(profiles)) {}

  // Request 28 is answered with m_Profiles written into a new configuration; for request 149 the
  // DataManager parameter is read back into name and status pairs and kept as one report; any
  // other type, or a 149 without that parameter, returns false.
  bool ProcessRequest(DataStore& request, DataStore& response) override {
    int type = 0;
    IDataStoreData* typeValue = nullptr;
    POSITION typePos = nullptr;
    // A request without RequestType leaves type at 0 and so ends in the false return.
    if (request.GetData(L"RequestType", typeValue)) typeValue->GetInt(typePos, type);
    if (type == 28) {
      auto* configuration = new DataManager();
      CLDAPProfileManager manager(configuration);
      for (const CLDAPProfile& profile : m_Profiles) manager.UpdateConnectionData(profile);
      return DoAdminResponse(response, 28, 4, configuration);
    }
    IDataStoreData* value = nullptr;
    CObject* object = nullptr;
    POSITION pos = nullptr;
    if (type != 149 || !request.GetData(L"Param", value) ||
        value->GetObject(pos, RUNTIME_CLASS(DataManager), object) <= 0) {
      return false;
    }
    std::vector<std::pair<std::wstring, int>> statuses;
    const CLDAPProfileManager reported(static_cast<DataManager*>(object));
    for (const CLDAPProfile& profile : reported.GetProfileList())
      statuses.emplace_back(profile.GetName().GetStdString(), profile.GetStatus());
    // ProcessRequest and Reports both take m_Mutex, so a report is never read while it is being
    // appended.
    std::lock_guard lock(m_Mutex);
    m_Reports.push_back(statuses);
    return DoAdminResponse(response, 149, 4, 1);
  }

  std::vector<std::vector<std::pair<std::wstring, int>>> Reports() {
    std::lock_guard lock(m_Mutex);
    return m_Reports;
  }

 private:
  std::vector<CLDAPProfile> m_Profiles;
  std::mutex m_Mutex;
  // One entry per status report received, each holding the profile names and statuses in the order
  // they came back.
  std::vector<std::vector<std::pair<std::wstring, int>>> m_Reports;
};

// The timer reports after each profile it probes, so two reports come back: in the first only Up
// carries a probed status, in the second Down does too, and 0 is what the unreachable one gets.
TEST(DirectoryStatus, EachProfileIsProbedAndReportedWithTheStatusesSoFar) {
  harness::SlapdServer slapd(harness::SlapdServer::PersonEntries(3, "user", "example.test"));
  AdminServer handler({Profile(L"Up", slapd.Port()), Profile(L"Down", harness::FreeLoopbackPort())});
  amDataStorePipeLogicFactory logic;
  logic.RegisterRequestHandler(&handler);
  amServerNamedPipe pipe;
  const std::wstring name = L"AdminServer-" + std::to_wstring(ServerRegistry().getWebPort());
  ASSERT_TRUE(pipe.CreatePipeAndListen(name.c_str(), &logic, 2));

  amLdapUpdateTimer timer;
  timer.OnTimer();
  // The pipe is closed only after OnTimer has returned, so both reports are in before they are
  // read.
  pipe.ClosePipeAndStopListen();

  const auto reports = handler.Reports();
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(reports[0].size(), 2u);
  EXPECT_EQ(reports[0][0].first, L"Up");
  EXPECT_NE(reports[0][0].second, 0);
  // Down has not been probed when the first report is sent, so its preset status is still there.
  EXPECT_EQ(reports[0][1].second, -1);  // not probed yet
  EXPECT_NE(reports[1][0].second, 0);
  EXPECT_EQ(reports[1][1].first, L"Down");
  EXPECT_EQ(reports[1][1].second, 0);
}

}  // namespace
