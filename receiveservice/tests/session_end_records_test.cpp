// The denied-connection records a whole session leaves in the service log, over scripted sessions: a session
// that made no record gets the empty kind-8 record when it ends, the acceptance record (kind 0) is made once
// however many messages follow, and a policy refusal is recorded once with its reply's text.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/ScriptedSessionTest.h"

namespace {

using sessiontest::ScriptedConnection;

constexpr const char* kPrompt = "354 Enter mail, terminate with '.' alone on a line";
constexpr const char* kMessage = "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nx\r\n.\r\n";

class SessionEndRecords : public sessiontest::ScriptedSessionTest {
 protected:
  void SetUp() override {
    ScriptedSessionTest::SetUp();
    logtest::InstallMessageBundle();
    logtest::LogText("sessionend", true);
    CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF | CLogMessage::kDeniedConnectionCategory, 1, L"sessionend"),
                                         L"ORDARCV");
  }
  void TearDown() override {
    CLogThread::Instance()->DeleteLogObjects();
    ScriptedSessionTest::TearDown();
  }

  // "kind<TAB>text" of each denied-connection record of `peer` (TLS off and count 1 checked), in order.
  static std::vector<std::string> Records(const std::string& peer) {
    CLogThread::Instance()->Flush();
    std::vector<std::string> records;
    std::istringstream lines(logtest::LogText("sessionend"));
    const std::string head = "DENIED\t" + peer + "\t";
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(head);
      if (at == std::string::npos) continue;
      std::string fields = line.substr(at + head.size());
      if (!fields.empty() && fields.back() == '\r') fields.pop_back();
      // kind, TLS mark, count, text
      const size_t kindEnd = fields.find('\t');
      EXPECT_EQ(fields.substr(kindEnd, 5), "\t0\t1\t") << line;
      records.push_back(fields.substr(0, kindEnd) + "\t" + fields.substr(kindEnd + 5));
    }
    return records;
  }
};

TEST_F(SessionEndRecords, EachSessionLeavesItsRecords) {
  const struct {
    const char* name;
    bool denyOthers;  // connections from unknown peers refused at connect
    std::string script;
    bool quit;
    std::vector<std::string> records;
  } cases[] = {
      {"greeting and QUIT", false, "", true, {"8\t"}},
      {"dropped after EHLO", false, "EHLO c\r\n", false, {"8\t"}},
      {"one message", false, std::string("EHLO c\r\n") + kMessage, true, {std::string("0\t") + kPrompt}},
      {"two messages", false, std::string("EHLO c\r\n") + kMessage + kMessage, false, {std::string("0\t") + kPrompt}},
      {"refused recipient, then a message", false,
       std::string("EHLO c\r\nMAIL FROM:<s@example.org>\r\nRCPT TO:<x@other.org>\r\n") + kMessage, true,
       {"8\t551 This is not a relay host - mail must be to or from host domain.", std::string("0\t") + kPrompt}},
      {"refused at connect", true, "", false,
       {"6\t421 mx.test has refused your connection because it has been configured to reject connections from your "
        "mail server"}},
  };
  int peer = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Publish([&](amSMTP_ServerConfig& snapshot) { snapshot.config.setDenyConnectionsFromOtherIPs(c.denyOthers); });
    const std::string address = "192.0.2." + std::to_string(peer++);
    {
      std::unique_ptr<ScriptedConnection> conn = Connect(address.c_str());
      if (!c.script.empty()) conn->Feed(c.script);
      if (c.quit) conn->Feed("QUIT\r\n");
      conn->Hangup();
    }
    EXPECT_EQ(Records(address), c.records);
  }
}

}  // namespace
