// End to end: receive settings edited through the settings pages as an administrator edits them, written to
// the store as the console writes them, the running receive service (ORDARCV on loopback) told to reload over
// its admin pipe, and its SMTP behaviour following: the new port and two-line greeting, a message size limit,
// a blacklisted sender domain, and a new relay host. Every probe is also run before the change, so each row
// shows the change made the difference.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/amClientNamedPipe.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CSettingsDialog.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "receiveservice/tests/ServiceProcessSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/Wait.h"

namespace {

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";
constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE;
constexpr std::chrono::milliseconds kPoll(100);

// An SMTP client bound to a loopback source address, reading whole (multi-line) replies.
class SmtpClient {
 public:
  SmtpClient(const char* from, int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{10, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in client{};
    client.sin_family = AF_INET;
    inet_pton(AF_INET, from, &client.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&client), sizeof client) != 0 ||
        connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~SmtpClient() {
    if (m_fd < 0) return;
    Send("QUIT");
    close(m_fd);
  }
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // The next reply, all its lines; empty when the connection failed or closed.
  std::string Reply() {
    std::string reply;
    while (m_fd >= 0) {
      const size_t end = m_buffer.find("\r\n");
      if (end == std::string::npos) {
        char chunk[1024];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        m_buffer.append(chunk, static_cast<size_t>(n));
        continue;
      }
      const std::string line = m_buffer.substr(0, end + 2);
      m_buffer.erase(0, end + 2);
      reply += line;
      if (line.size() < 4 || line[3] != '-') break;
    }
    return reply;
  }
  std::string Command(const std::string& line) {
    Send(line);
    return Reply();
  }

 private:
  void Send(const std::string& line) {
    const std::string out = line + "\r\n";
    send(m_fd, out.data(), out.size(), MSG_NOSIGNAL);
  }
  int m_fd = -1;
  std::string m_buffer;
};

// A probe: from a source address, after EHLO, MAIL FROM (with its parameters) and, when given, RCPT TO; the
// reply code of the last command sent.
struct Probe {
  const char* name;
  const char* from;
  const char* mail;
  const char* rcpt;  // null: MAIL only
  const char* before;
  const char* after;
};

std::string RunProbe(const Probe& probe, int port) {
  SmtpClient client(probe.from, port);
  if (client.Reply().rfind("220", 0) != 0) return "no greeting";
  if (client.Command("EHLO client.example.test").rfind("250", 0) != 0) return "EHLO refused";
  std::string reply = client.Command(std::string("MAIL FROM:") + probe.mail);
  if (probe.rcpt != nullptr && reply.rfind("250", 0) == 0) reply = client.Command(std::string("RCPT TO:") + probe.rcpt);
  return reply;
}

const Probe kProbes[] = {
    {"blacklisted sender domain", "127.0.0.2", "<a@spam.test>", nullptr, "250", "551"},
    {"message over 1 MB", "127.0.0.2", "<a@good.test> SIZE=2000000", nullptr, "250", "552"},
    {"message under 1 MB", "127.0.0.2", "<a@good.test> SIZE=900000", nullptr, "250", "250"},
    {"relay from the new relay host", "127.0.0.3", "<a@example.test>", "<b@outside.test>", "551", "250"},
    {"outside sender through the new relay host", "127.0.0.3", "<a@good.test>", "<b@outside.test>", "551", "553"},
    {"relay from another host", "127.0.0.2", "<a@good.test>", "<b@outside.test>", "551", "551"},
    {"protected domain", "127.0.0.2", "<a@good.test>", "<b@example.test>", "250", "250"},
};

// Every probe against the service on `port`, its reply code expected as `expected` of the row says.
void ExpectReplies(int port, const char* Probe::*expected) {
  for (const Probe& probe : kProbes) {
    const std::string reply = RunProbe(probe, port);
    EXPECT_EQ(probe.*expected, reply.substr(0, 3)) << probe.name << ": " << reply;
  }
}

class ReceiveSettingsE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness::PrepareInstallRoot(AM_BUILD_RESOURCES);
    servicetest::ImportServiceRegistry();
  }

  void SetUp() override {
    UseRepositoryBundles();
    DataManager config(false);
    port_ = harness::FreeLoopbackPort();
    servicetest::LoadPlainConfig(config, AM_SOURCE_CONFIG, port_);
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    harness::GiveConfigurationToService();
    harness::SpawnOptions options;
    options.argv = {ORDARCV_PATH};
    // The service needs no allocation stacks of the GUI tests' leak reports; it starts far faster without.
    options.env = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"};
    options.outputFile = std::string(std::getenv("AM_ROOT")) + "/ordarcv.out";
    service_.Start(options);
    ASSERT_TRUE(harness::WaitUntil([&] { return Greeting(port_).rfind("220 ", 0) == 0; }, std::chrono::seconds(60), kPoll))
        << "service did not greet";
  }

  void TearDown() override { service_.Stop(SIGTERM, std::chrono::seconds(10)); }

  static std::string Greeting(int port) {
    SmtpClient client("127.0.0.2", port);
    return client.Reply();
  }

  int port_ = 0;
  harness::ChildProcess service_;
};

// A connection-management page's Add button, its entry dialog filled in and confirmed.
void AddEntry(CWnd* d, const wchar_t* page, int add, const std::vector<std::pair<int, const wchar_t*>>& fields,
              const std::string& shot) {
  ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Email Connection Management", page}));
  uitest::OnNextModal([&](CWnd* entry) {
    for (const auto& [id, text] : fields) uitest::SetText(entry, id, text);
    uitest::Click(entry, IDOK);
  });
  uitest::Click(d, add);
  uitest::Screenshot(d, shot);
}

// The administrator's edits, page by page.
void EditThroughThePages(CWnd* d, int newPort) {
  ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receive Service", L"SMTP Properties"}));
  uitest::SetText(d, 900, CString(std::to_wstring(newPort).c_str()));
  uitest::Click(d, 841);  // specify the announced name
  uitest::SetText(d, 842, L"gw.example.test");
  uitest::OnNextModal([](CWnd* editor) {
    uitest::SetText(editor, 844, L"Welcome to the gateway\r\nNo spam please");
    uitest::Click(editor, IDOK);
  });
  uitest::Click(d, 1142);
  uitest::Screenshot(d, "e2e-smtp-properties");

  ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receive Service", L"Connections"}));
  if (uitest::Check(d, 737) != 1) uitest::Click(d, 737);
  uitest::SetText(d, 738, L"1");
  uitest::Screenshot(d, "e2e-connections");

  AddEntry(d, L"Blacklist", 771, {{1175, L"Spam.Test"}, {1031, L"spam source"}}, "e2e-blacklist");
  AddEntry(d, L"Mail Relays", 1224, {{1221, L"127.0.0.3"}, {1044, L"Branch office"}}, "e2e-mail-relays");
  uitest::Click(d, IDOK);
}

TEST_F(ReceiveSettingsE2E, SettingsSavedThroughThePagesReachTheRunningService) {
  ExpectReplies(port_, &Probe::before);

  // The console: the configuration loaded, the pages run, the changed parameters written and saved.
  DataManager console(false);
  ASSERT_NE(0, console.LoadConfigData(kSource, L"[ConfigData]", L"[ConfigDataMap]", 270));
  CReceiveServiceParams receive(1);
  CRulesServiceParams rules(3);
  CSendServiceParams send(2);
  receive.ReadConfigData(&console);
  receive.ReadLogData(&console);
  CServerConfigParams words;
  uitest::RecordingParent parent(200, 100, L"Console");
  const int newPort = harness::FreeLoopbackPort();
  uitest::OnNextModal([&](CWnd* d) { EditThroughThePages(d, newPort); }, 180000);
  ASSERT_EQ(1u, ShowSMTPConfigGUI(parent.m_hWnd, &words, &receive, &rules, &send, &console, 0));
  EXPECT_EQ(1u, words[CServerConfigParams::kReceiveChanged]);
  ASSERT_NE(0, receive.WriteConfigData(&console));
  ASSERT_NE(0, console.SaveConfigData(kSource, L"[ConfigData]"));
  ASSERT_TRUE(servicetest::ReloadOverAdminPipe());

  ASSERT_TRUE(harness::WaitUntil([&] { return !Greeting(newPort).empty(); }, std::chrono::seconds(30), kPoll));
  const std::string greeting = Greeting(newPort);
  EXPECT_EQ(0u, greeting.find("220-gw.example.test")) << greeting;
  EXPECT_NE(std::string::npos, greeting.find("Welcome to the gateway\r\n")) << greeting;
  EXPECT_NE(std::string::npos, greeting.find("\r\n220 No spam please\r\n")) << greeting;
  EXPECT_EQ("", Greeting(port_)) << "the old port is closed";
  ExpectReplies(newPort, &Probe::after);
}

}  // namespace
