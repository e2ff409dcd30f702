// The malicious-IP timer over real sessions: peers that ended sessions early are refused at connect until
// their deny period runs out; the timer's tick after that releases each one once, in the order their periods
// end, with its log record, and the next connection is greeted. Ticks are driven at chosen times, so no
// deny period is waited for.
#include <gtest/gtest.h>

#include <ctime>
#include <list>
#include <memory>
#include <string>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/service/amMaliciousIPUpdateTimer.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/ScriptedSessionTest.h"

namespace {

using sessiontest::ScriptedConnection;

constexpr const char* kRefused =
    "421 mx.test has refused your connection as your mail server has been temporarily blacklisted\r\n";

class MaliciousRelease : public sessiontest::ScriptedSessionTest {
 protected:
  void SetUp() override {
    ScriptedSessionTest::SetUp();
    logtest::InstallMessageBundle();
    logtest::LogText("released", true);
    CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"released"), L"ORDARCV");
  }
  void TearDown() override {
    CLogThread::Instance()->DeleteLogObjects();
    ScriptedSessionTest::TearDown();
  }

  // Denial-of-service detection refusing marked peers; `incomplete` sessions ended early mark a peer.
  void Detect(int incomplete, int hours) {
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsDOSDetectionEnabled(true);
      snapshot.config.setMaxIncompleteSessions(incomplete);
      snapshot.config.setDOSBlockHours(hours);
      snapshot.config.setDOSAction(ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
    });
  }

  // One dropped session marks `peer` as a denial-of-service source for `hours`.
  void Mark(const char* peer, int hours) {
    Detect(1, hours);
    std::unique_ptr<ScriptedConnection> conn = Connect(peer);
    ASSERT_EQ(conn->Wire().substr(0, 4), "220 ");
    Exchange(*conn, "EHLO client.test\r\n");
    conn->Hangup();
  }

  // The first reply to a new connection from `peer` (which does not count towards marking it again).
  std::string Opening(const char* peer) {
    Detect(1000, 1);
    std::unique_ptr<ScriptedConnection> conn = Connect(peer);
    const std::string wire = conn->Wire();
    return wire.substr(0, wire.find("\r\n") + 2);
  }

  static int ReleaseRecords(const std::string& peer) {
    CLogThread::Instance()->Flush();
    return logtest::Count(logtest::LogText("released"),
                          "Released the IP (" + peer + ") from the Denial of Service/Directory Harvest attacks deny list");
  }
};

TEST_F(MaliciousRelease, PeersAreReleasedOnceWhenTheirDenyPeriodsEnd) {
  const int64_t marked = static_cast<int64_t>(time(nullptr));
  Mark("192.0.2.2", 1);
  Mark("192.0.2.3", 2);
  amMaliciousIPUpdateTimer timer;
  const struct {
    int64_t at;  // seconds after marking
    std::list<std::wstring> released;
    const char* opening2;  // first reply to 192.0.2.2 after the tick
    const char* opening3;
  } ticks[] = {
      {0, {}, kRefused, kRefused},
      {3600 - 60, {}, kRefused, kRefused},
      {3600 + 60, {L"192.0.2.2"}, "220 ", kRefused},
      {3600 + 90, {}, "220 ", kRefused},
      {7200 + 60, {L"192.0.2.3"}, "220 ", "220 "},
      {7200 + 90, {}, "220 ", "220 "},
  };
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.at);
    EXPECT_EQ(timer.ReleaseExpired(marked + tick.at), tick.released);
    EXPECT_EQ(Opening("192.0.2.2").substr(0, std::string(tick.opening2).size()), tick.opening2);
    EXPECT_EQ(Opening("192.0.2.3").substr(0, std::string(tick.opening3).size()), tick.opening3);
  }
  EXPECT_EQ(ReleaseRecords("192.0.2.2"), 1);
  EXPECT_EQ(ReleaseRecords("192.0.2.3"), 1);
}

// The timer's own tick reads the clock: a period that has not run out stays.
TEST_F(MaliciousRelease, TickAtTheCurrentTimeKeepsARunningDenial) {
  Mark("192.0.2.4", 1);
  amMaliciousIPUpdateTimer timer;
  timer.OnTimer();
  EXPECT_EQ(Opening("192.0.2.4"), kRefused);
  EXPECT_EQ(ReleaseRecords("192.0.2.4"), 0);
}

}  // namespace
