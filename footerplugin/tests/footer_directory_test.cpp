// The footer text's directory fill against a real slapd, with the directory profiles served by amadminsrv
// (request 28) on this machine: tags filled from the sender's entry, defaults for what the entry lacks or
// when nothing is found, several hits passing to the next server row, rows without "%e" never asked,
// senders that are filter syntax matching nothing, and defaults when either server is stopped. Also: the servers
// such a test starts end with it, however the test ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "family/propstore/DataStore.h"
#include "family/kyrldap/CRulesAdminProfiles.h"
#include "footerplugin/CFooter.h"
#include "footerplugin/FootersPI.h"
#include "mimeletter/CMimeLetter2.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/SlapdServer.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/Wait.h"

namespace footer_directory_test {

std::string Text(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

std::string Person(const std::string& uid, const std::string& mail, const std::string& cn, const std::string& sn,
                   const std::string& phone) {
  std::string entry = "dn: uid=" + uid + "," + harness::SlapdServer::kPeopleBase +
                      "\nobjectClass: inetOrgPerson\nuid: " + uid + "\ncn: " + cn + "\nsn: " + sn + "\nmail: " + mail;
  if (!phone.empty()) entry += "\ntelephoneNumber: " + phone;
  return entry + "\n\n";
}

// ann has a telephone number and no title; the twins share a surname; solo is the only one of solo.test; oneil's
// name is markup.
const std::string kEntries = Person("ann", "ann@example.test", "Ann Example", "Example", "+44 1 234") +
                             Person("bob", "bob@example.test", "Bob Twin", "Twin", "+44 2 345") +
                             Person("tim", "tim@example.test", "Tim Twin", "Twin", "") +
                             Person("solo", "solo@solo.test", "Solo Person", "Solo", "+44 9 999") +
                             Person("oneil", "o&neil@example.test", "O&Neil <Sales>", "O&Neil", "");

const char kTemplate[] = "Name: @@@NAME@@@; Phone: @@@PHONE@@@; Title: @@@TITLE@@@";

class FooterDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::PrepareInstallRoot(m_folder.Path());
    m_webPort = harness::FreeLoopbackPort();
    char port[16];
    std::snprintf(port, sizeof port, "%08x", m_webPort);
    ASSERT_EQ(0, amwin::RegImportText(std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                                                  "\"WebPort\"=dword:") +
                                      port + "\r\n"));
    // Two connections to the same directory: "corp" as a profile node, "branch" as the rules service's node.
    const std::string server = "\"ServerName\" string \"127.0.0.1\"\n\"PortNo\" int " + std::to_string(m_slapd.Port()) +
                               "\n\"SearchBase\" string \"" + harness::SlapdServer::kSuffix +
                               "\"\n\"LogOn\" int 1\n\"UserName\" string \"" + harness::SlapdServer::kReaderDN +
                               "\"\n\"Password\" string \"" + harness::SlapdServer::kReaderPassword + "\"\n";
    m_config = m_folder.Path() + "/config.txt";
    harness::WriteTextFile(m_config, "[ConfigDataMap]\n\"LDAPConnections\" = 1\n\"LDAPProfile:corp\" = 2\n"
                                     "\"LDAP:branch\" = 3\n[ConfigData]\nnode 1\n\"Moniker\" string \"corp\" \"branch\"\n"
                                     "node 2\n" + server + "node 3\n" + server);
    // amadminsrv started by root reads its source as the service account.
    namespace fs = std::filesystem;
    fs::permissions(m_folder.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(m_config, fs::perms::others_read, fs::perm_options::add);
    StartAdmin();
  }

  // Ready is when the server answers the request the fill makes: its socket's name alone may be left by the copy
  // stopped before, or stand before the server listens and has read its configuration.
  void StartAdmin() {
    harness::SpawnOptions options;
    options.argv = {AMADMINSRV_PATH, m_config};
    m_admin.Start(options);
    ASSERT_TRUE(harness::WaitUntil([] { return CRulesAdminProfiles().Fetch(nullptr, 1); }, std::chrono::seconds(30)))
        << "amadminsrv did not start";
  }

  // The rule's settings: server rows (server, query), the three attribute rows, the template.
  void Rows(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& servers) {
    m_store.Reset();
    m_store.SetData(L"LDAPEnabled", 1);
    int row = 0;
    for (const auto& [name, query] : servers) {
      ++row;
      m_store.AddData(L"LDAPServer", Cell(row, 1, name));
      m_store.AddData(L"LDAPServer", Cell(row, 2, query));
    }
    const wchar_t* attributes[][3] = {
        {L"cn", L"NAME", L"nobody"}, {L"telephoneNumber", L"PHONE", L"no phone"}, {L"title", L"TITLE", L"no title"}};
    row = 0;
    for (const auto& attribute : attributes) {
      ++row;
      for (int column = 1; column <= 3; ++column) m_store.AddData(L"LDAPAttrib", Cell(row, column, attribute[column - 1]));
    }
    ASSERT_EQ(m_footer.Load(&m_store), 1);
  }

  static CString Cell(int row, int column, const wchar_t* text) {
    CString cell;
    cell.Format(L"%02d:%02d:", row, column);
    return cell + text;
  }

  // The text for a sender, and the fill's result.
  std::string Fill(const wchar_t* sender, int expectedResult = 1) {
    m_footer.SetFooterText(CString(amwin::FromUtf8(kTemplate).c_str()));
    EXPECT_EQ(m_footer.FillFooterTextWithLDAPData(sender), expectedResult) << Text(sender);
    return Text(m_footer.GetFooterText());
  }

  harness::TempFolder m_folder{"footer-directory-"};
  harness::SlapdServer m_slapd{kEntries};
  harness::ChildProcess m_admin;
  std::string m_config;
  int m_webPort = 0;
  DataStore m_store;
  CFooter m_footer;
};

const std::string kDefaults = "Name: nobody; Phone: no phone; Title: no title";

TEST_F(FooterDirectoryTest, TagsAreFilledFromTheSendersEntryAndDefaultsStandForWhatItLacks) {
  Rows({{L"corp", L"(mail=%e)"}});
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");
  EXPECT_EQ(Fill(L"tim@example.test"), "Name: Tim Twin; Phone: no phone; Title: no title");
  EXPECT_EQ(Fill(L"stranger@example.test"), kDefaults);
}

TEST_F(FooterDirectoryTest, SeveralEntriesPassToTheNextRowAndRowsWithoutTheSenderAreNeverAsked) {
  // Row 1 finds both twins; row 2 (the rules service's connection node) finds bob alone.
  Rows({{L"corp", L"(|(mail=%e)(sn=Twin))"}, {L"branch", L"(mail=%e)"}});
  EXPECT_EQ(Fill(L"bob@example.test"), "Name: Bob Twin; Phone: +44 2 345; Title: no title");
  // Row 1 would find solo alone, but it does not hold "%e".
  Rows({{L"corp", L"(mail=solo@solo.test)"}, {L"branch", L"(mail=%e)"}});
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");
  // An unknown connection and a server row that cannot be searched only move on.
  Rows({{L"nowhere", L"(mail=%e)"}, {L"corp", L"(mail=%e"}, {L"corp", L"(mail=%e)"}});
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");
}

TEST_F(FooterDirectoryTest, SendersThatAreFilterSyntaxMatchOnlyThemselves) {
  Rows({{L"corp", L"(mail=%e)"}});
  for (const wchar_t* sender : {L"*@solo.test", L")(", L"*", L"solo@solo.test)(cn=*"}) {
    EXPECT_EQ(Fill(sender), kDefaults) << Text(sender);
  }
  EXPECT_EQ(Fill(L"solo@solo.test"), "Name: Solo Person; Phone: +44 9 999; Title: no title");
}

TEST_F(FooterDirectoryTest, AStoppedDirectoryOrAdministrationServerGivesTheDefaults) {
  Rows({{L"corp", L"(mail=%e)"}});
  m_slapd.Stop();
  EXPECT_EQ(Fill(L"ann@example.test"), kDefaults);
  m_slapd.Start();
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");

  m_admin.Stop(SIGTERM, std::chrono::seconds(5));
  // The profiles stay with the record for the registry's cache time, not fetched per message...
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");
  m_footer.ForgetDirectoryProfiles();  // ...until the settings are loaded again
  EXPECT_EQ(Fill(L"ann@example.test"), kDefaults);
  StartAdmin();
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");

  // A cache time of 0 minutes fetches the profiles for every message.
  ASSERT_EQ(0, amwin::RegImportText("Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                                    "\"LDAPCacheTimeout\"=dword:00000000\r\n"));
  EXPECT_EQ(Fill(L"ann@example.test"), "Name: Ann Example; Phone: +44 1 234; Title: no title");
  m_admin.Stop(SIGTERM, std::chrono::seconds(5));
  EXPECT_EQ(Fill(L"ann@example.test"), kDefaults);
}

TEST_F(FooterDirectoryTest, MalformedTablesLeaveTheTextAndNoRowsLeaveItToo) {
  Rows({{L"corp", L"(mail=%e)"}});
  m_footer.SetQueryList({L"corp"}, CFooter::kServerList);
  m_store.DeleteData(L"LDAPServer");  // nothing stored replaces the odd list
  EXPECT_EQ(Fill(L"ann@example.test", 0), kTemplate);
  m_store.Reset();
  ASSERT_EQ(m_footer.Load(&m_store), 1);
  m_footer.SetQueryList({}, CFooter::kServerList);
  m_footer.SetQueryList({}, CFooter::kAttributeList);
  EXPECT_EQ(Fill(L"ann@example.test"), kTemplate);
}

// The rule on a stored message whose subject and sender hold tags and markup: tags are filled in the
// administrator's template only, before the message's values go in, and in an HTML footer the directory's values
// and the message's are escaped while the template's markup and defaults stay.
TEST_F(FooterDirectoryTest, TagsAreFilledInTheTemplateOnlyAndValuesAreEscapedInHtml) {
  struct Case {
    const wchar_t* text;
    const char* sender;
    std::string footer;  // plain variant ("" when the text is HTML)
    std::string html;
  };
  const Case cases[] = {
      {L"Phone: @@@PHONE@@@ Title: @@@TITLE@@@ About: $B", "ann@example.test",
       "Phone: +44 1 234 Title: no title About: @@@PHONE@@@ <b>@@@NAME@@@</b>",
       "Phone: +44 1 234 Title: no title About: @@@PHONE@@@ &lt;b&gt;@@@NAME@@@&lt;/b&gt;"},
      {L"<html><i>@@@NAME@@@</i> @@@TITLE@@@ $B</html>", "o&neil@example.test", "",
       "<html><i>O&amp;Neil &lt;Sales&gt;</i> no title @@@PHONE@@@ &lt;b&gt;@@@NAME@@@&lt;/b&gt;</html>"},
  };
  for (const Case& c : cases) {
    Rows({{L"corp", L"(mail=%e)"}});
    m_store.SetData(L"FooterText", c.text);
    m_store.SetData(L"DomainName", L"");
    FootersPI rule;
    rule.SetRuleName(L"Footers");
    rule.SetExtPrivateDS(DataStore());
    ASSERT_EQ(rule.Configure(&m_store), 1);
    const std::string path = m_folder.Path() + "/m.msg";
    harness::WriteTextFile(path, std::string("From <") + c.sender + "> Sat, 12 Dec 2026 10:00:00 +0000\r\n" +
                                     "X-Envelope-To: <x@else.org>\r\nSubject: @@@PHONE@@@ <b>@@@NAME@@@</b>\r\n" +
                                     "Content-Type: text/plain\r\n\r\nbody\r\n");
    CMimeLetter2 message(CString(amwin::FromUtf8(path).c_str()), CString(amwin::FromUtf8(m_folder.Path()).c_str()),
                         nullptr, 0, 0);
    rule.Execute(static_cast<CFile*>(&message));
    const CBufferEx<wchar_t> plain = message.GetFooter();
    const CBufferEx<wchar_t> html = message.GetHTMLFooter();
    // The message model frames what it is given (a line break, an HTML table): the text is inside.
    const std::string plainText = Text(CString(plain.GetData(), plain.GetLength()));
    EXPECT_TRUE(c.footer.empty() ? plainText.empty() : plainText.find(c.footer) != std::string::npos) << plainText;
    const std::string htmlText = Text(CString(html.GetData(), html.GetLength()));
    EXPECT_NE(htmlText.find(c.html), std::string::npos) << htmlText;
  }
}

// What a test started ends with the test: a program and what it left in its process group when the test stops
// it, and all of it when the test process is killed outright (a time limit) without stopping anything. Both once
// left slapd and amadminsrv running after the test.
namespace {

// The pids a program wrote into `file` (its own and the one it left behind), waiting up to 10 s for both.
std::vector<pid_t> WrittenPids(const std::string& file) {
  std::vector<pid_t> pids;
  for (int i = 0; i < 1000 && pids.size() < 2; ++i) {
    pids.clear();
    if (FILE* in = std::fopen(file.c_str(), "r")) {
      for (int pid = 0; std::fscanf(in, "%d", &pid) == 1;) pids.push_back(pid);
      std::fclose(in);
    }
    if (pids.size() < 2) usleep(10000);
  }
  return pids;
}

// Whether all of the pids are gone within 15 s; this process reaps what comes to it meanwhile.
bool AllEnd(const std::vector<pid_t>& pids) {
  for (int i = 0; i < 1500; ++i) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool any = false;
    for (pid_t pid : pids) any = any || kill(pid, 0) == 0 || errno != ESRCH;
    if (!any) return true;
    usleep(10000);
  }
  return false;
}

harness::SpawnOptions LeavesAProcessBehind(const std::string& file) {
  harness::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", "sleep 300 & echo $! >> " + file + "; echo $$ >> " + file + "; exec sleep 300"};
  return options;
}

}  // namespace

TEST(TestServers, EndWithTheTestHoweverItEnds) {
  // Orphans come to this process, which reaps them: "gone" is then no process at all, not a zombie of init's.
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  harness::TempFolder folder("harness-ending-");
  {
    const std::string file = folder.Path() + "/stopped";
    harness::ChildProcess program;
    program.Start(LeavesAProcessBehind(file));
    const std::vector<pid_t> pids = WrittenPids(file);
    ASSERT_EQ(2u, pids.size());
    program.Stop(SIGTERM, std::chrono::seconds(5));
    EXPECT_TRUE(AllEnd(pids)) << "a stopped program's group lived on";
  }
  const std::string file = folder.Path() + "/killed";
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    auto* program = new harness::ChildProcess;  // never stopped: the process is killed first
    program->Start(LeavesAProcessBehind(file));
    for (;;) pause();
  }
  const std::vector<pid_t> pids = WrittenPids(file);
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  ASSERT_EQ(2u, pids.size());
  EXPECT_TRUE(AllEnd(pids)) << "a killed test's programs lived on";
}

}  // namespace footer_directory_test
