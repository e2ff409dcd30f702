// The session transcript in the diagnostic trace, over scripted sessions: at the session level every command
// line, every reply and every refusal reason (at connect and of the policy's verdicts) is written under the
// session's number, sessions opened one after the other having consecutive numbers; below that level nothing
// of a session is written, refusals included.
#include <errno.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/qelplatform/Tracer.h"
#include "platform/win/InstallRoot.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/ScriptedSessionTest.h"

namespace {

using sessiontest::ScriptedConnection;

class SessionTrace : public sessiontest::ScriptedSessionTest {
 protected:
  void SetUp() override {
    ScriptedSessionTest::SetUp();
    logtest::InstallMessageBundle();
  }
  void TearDown() override {
    Tracer::GetInstance().SetLevel(0);
    ScriptedSessionTest::TearDown();
  }
  static std::string TraceText() {
    return logtest::ReadAll(Tracer::GetInstance().GetFilePath());
  }
  // Each session: refused at connect, then one greeted whose sender is refused as spoofed.
  void RunSessions(int& refusedNumber, int& greetedNumber) {
    Publish([](amSMTP_ServerConfig& snapshot) { snapshot.config.setDenyConnectionsFromOtherIPs(true); });
    {
      std::unique_ptr<ScriptedConnection> refused = Connect("192.0.2.2");
      refusedNumber = refused->GetParser().GetSessionNumber();
    }
    Publish([](amSMTP_ServerConfig& snapshot) { snapshot.config.setIsSpoofedPDFromAddressDenied(true); });
    std::unique_ptr<ScriptedConnection> greeted = Connect("192.0.2.2");
    greetedNumber = greeted->GetParser().GetSessionNumber();
    Exchange(*greeted, "EHLO client.test\r\nMAIL FROM:<boss@example.com>\r\nQUIT\r\n");
  }
};

TEST_F(SessionTrace, TranscriptAndRefusalsAtTheSessionLevelOnly) {
  for (const int level : {Tracer::kLevelSession, Tracer::kLevelSession - 1}) {
    SCOPED_TRACE(level);
    Tracer::GetInstance().SetLevel(level);
    const size_t before = TraceText().size();
    int refused = -1;
    int greeted = -1;
    RunSessions(refused, greeted);
    const std::string trace = TraceText().substr(before);
    if (level < Tracer::kLevelSession) {
      EXPECT_EQ(trace.find("SMTP SESSION"), std::string::npos) << trace;
      continue;
    }
    EXPECT_EQ(greeted, refused + 1);
    const std::string r = std::to_string(refused);
    const std::string g = std::to_string(greeted);
    const std::string expected[] = {
        "ERROR SMTP SESSION ERROR " + r + " <- Blocking unknown IP\n",
        "SMTP SESSION " + r +
            " -> 421 mx.test has refused your connection because it has been configured to reject connections "
            "from your mail server\n",
        "SMTP SESSION " + g + " -> 220 mx.test ESMTP ready at ",
        "SMTP SESSION " + g + " <- EHLO client.test\n",
        "SMTP SESSION " + g + " <- MAIL FROM:<boss@example.com>\n",
        "ERROR SMTP SESSION ERROR " + g + " <- Blocking address because it is a spoofed from address\n",
        "SMTP SESSION " + g + " -> 553 The sender is spoofed.\n",
        "SMTP SESSION " + g + " <- QUIT\n",
    };
    size_t at = 0;
    for (const std::string& entry : expected) {
      const size_t found = trace.find(entry, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << entry << "\n" << trace;
      if (found != std::string::npos) at = found + entry.size();
    }
  }
}

}  // namespace
