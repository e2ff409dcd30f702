// The shell's open against a recording xdg-open placed first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ui/WinUser.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TheAccount.h"

namespace {

// Each test gets a fresh folder under AM_ROOT/shell, which must be set. The folder holds a fake
// xdg-open that is first on PATH until TearDown restores the old PATH.
class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::string(std::getenv("AM_ROOT")) + "/shell";
    // Removing the previous folder empties the log, so Opened counts only this test's lines.
    ASSERT_EQ(std::system(("rm -rf '" + m_root + "' && mkdir -p '" + m_root + "/bin'").c_str()), 0);
    m_log = m_root + "/opened.log";
    std::ofstream script(m_root + "/bin/xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << m_log << "'\n";
    script.close();
    // The script is made executable so it can be run as xdg-open.
    chmod((m_root + "/bin/xdg-open").c_str(), 0755);
    m_path = std::getenv("PATH");
    setenv("PATH", (m_root + "/bin:" + m_path).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", m_path.c_str(), 1); }

  // The lines the recording opener wrote once it has written `count` of them (bounded wait).
  std::vector<std::string> Opened(size_t count) {
    std::vector<std::string> lines;
    // Rereads the whole log up to 500 times, 10 ms apart. It returns what it has, which may be
    // fewer than `count` lines if the wait runs out.
    for (int i = 0; i < 500 && lines.size() < count; ++i) {
      lines.clear();
      std::ifstream log(m_log);
      for (std::string line; std::getline(log, line);) lines.push_back(line);
      if (lines.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  static INT_PTR Open(const std::wstring& target) {
    // ShellExecuteW returns a code in an HINSTANCE. Above 32 means success; these tests expect 33
    // on success, 2 for a refused target and 31 when there is no opener or the verb is not "open".
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW));
  }

  std::string m_root, m_log, m_path;
};

TEST_F(ShellOpen, TargetsAndResults) {
  std::wstring existing = amwin::FromUtf8(m_root + "/bin/xdg-open");
  struct Case {
    std::wstring target;
    INT_PTR result;
  };
  // Schemes match in any case. An existing file opens as a plain path or as a file URL. Relative
  // paths, missing files, a bare scheme, empty text, javascript: and text with a newline are
  // refused.
  const Case cases[] = {
      {L"http://example.test/a b", 33},
      {L"HTTPS://example.test/", 33},
      {L"ftp://example.test/file", 33},
      {L"mailto:admin@example.test", 33},
      {L"file://" + existing, 33},
      {existing, 33},
      {L"Protected Domains\nSpecify the domains the gateway receives mail for", 2},
      {L"relative/page.htm", 2},
      {L"/no/such/file.pdf", 2},
      {L"http://", 2},
      {L"", 2},
      {L"javascript:alert(1)", 2},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.target), c.result) << amwin::ToUtf8(c.target);
    if (c.result == 33) {
      // Each opener runs by itself: wait for its line so the log keeps the calls' order.
      expected.push_back("1|" + amwin::ToUtf8(c.target));
      EXPECT_EQ(Opened(expected.size()).size(), expected.size());
    }
  }
  EXPECT_EQ(Opened(expected.size()), expected);
  // Only "open" is handled; "edit" gives 31 even for a file that exists.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"edit", existing.c_str(), nullptr, nullptr, SW_SHOW)), 31);
}

TEST_F(ShellOpen, NoOpenerGives31) {
  // PATH names a folder that was never made, so no xdg-open can be found.
  setenv("PATH", (m_root + "/empty").c_str(), 1);
  EXPECT_EQ(Open(L"http://example.test/"), 31);
}

// The opener also starts programs: root opens nothing from the configuration folders, which the service account
// may once have written, nor from anywhere another user may change.
TEST_F(ShellOpen, RootOpensNothingFromTheConfiguration) {
  ASSERT_EQ(::geteuid(), 0u) << "the rule applies to root; run the tests as root";
  const std::string top = std::getenv("AM_ROOT");
  // Files under AM_ROOT's data, certs and registry folders are refused. So are files in a folder
  // owned by another uid or writable by anyone, and files reached through /proc/self/root. Only
  // the file in the test's own folder opens.
  const struct {
    std::string file;
    bool openable;
  } cases[] = {{top + "/data/help.desktop", false}, {top + "/certs/manual.desktop", false},
               {top + "/registry/help.desktop", false}, {m_root + "/help.desktop", true},
               {m_root + "/theirs/help.desktop", false}, {m_root + "/shared/help.desktop", false},
               {"/proc/self/root" + m_root + "/theirs/help.desktop", false}};
  std::filesystem::create_directories(m_root + "/theirs");
  // Gives the folder to another uid and gid.
  ASSERT_EQ(::chown((m_root + "/theirs").c_str(), 65534, 65534), 0);
  std::filesystem::create_directories(m_root + "/shared");
  // 0777 lets any user write to the folder.
  ASSERT_EQ(::chmod((m_root + "/shared").c_str(), 0777), 0);
  for (const auto& c : cases) {
    std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
    std::ofstream(c.file) << "[Desktop Entry]\n";
    EXPECT_EQ(amui::IsOpenableTarget(amwin::FromUtf8(c.file)), c.openable) << c.file;
    EXPECT_EQ(amui::IsOpenableTarget(amwin::FromUtf8("file://" + c.file)), c.openable) << c.file;
    std::filesystem::remove(c.file);
  }
}

// A file URL names a local file only by an empty host or "localhost", and by its percent-decoded path: root
// checks that path, whatever the spelling, and hands xdg-open a URL of the path it checked. Any other host is
// refused; xdg-open would take some of them (127.0.0.1) for this machine.
TEST_F(ShellOpen, RootOpensAFileUrlOnlyByTheLocalPathItNames) {
  bool found = false;
  // The test needs the harness's account, which Find reports through `found`, and must run as
  // root.
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  // `spelt` is a real folder whose name is literally "%74heirs"; percent-decoded, that spelling
  // reads "theirs".
  const std::string mine = m_root + "/mine", theirs = m_root + "/theirs", spelt = m_root + "/%74heirs";
  for (const std::string& folder : {mine, theirs, spelt}) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/help.desktop") << "[Desktop Entry]\n";
  }
  // Only `theirs` and its file belong to the account; `mine` and `spelt` stay root's.
  ASSERT_EQ(::chown(theirs.c_str(), account.uid, account.gid), 0);
  ASSERT_EQ(::chown((theirs + "/help.desktop").c_str(), account.uid, account.gid), 0);
  const struct {
    std::string target;
    std::string opened;  // what xdg-open is given; empty: refused
  } cases[] = {
      {"file://localhost" + theirs + "/help.desktop", ""},
      {"file://LOCALHOST" + theirs + "/help.desktop", ""},
      {"file://127.0.0.1" + theirs + "/help.desktop", ""},
      {"file://127.0.0.1" + mine + "/help.desktop", ""},
      {"file://example.test" + mine + "/help.desktop", ""},
      {"file://user@localhost" + mine + "/help.desktop", ""},
      {"file://localhost:80" + mine + "/help.desktop", ""},
      {"file://localhost", ""},
      {"file://" + m_root + "/%74heirs/help.desktop", ""},
      {"file://" + m_root + "/mine/%2E%2E/theirs/help.desktop", ""},
      {"file://" + m_root + "/mine/help%00.desktop", ""},
      {"file://" + m_root + "/mine/help%zz.desktop", ""},
      {"file://localhost" + mine + "/help.desktop", "file://" + mine + "/help.desktop"},
      {"FILE://LocalHost" + mine + "/help.desktop", "file://" + mine + "/help.desktop"},
      {"file://" + mine + "/help%2Edesktop", "file://" + mine + "/help.desktop"},
      {"file://" + m_root + "/%2574heirs/help.desktop", "file://" + m_root + "/%2574heirs/help.desktop"},
      {"file://" + mine + "/help.desktop#Index", "file://" + mine + "/help.desktop#Index"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // A refused target gives 2 and an opened one gives 33.
    EXPECT_EQ(Open(amwin::FromUtf8(c.target)), c.opened.empty() ? 2 : 33) << c.target;
    if (!c.opened.empty()) {
      expected.push_back("1|" + c.opened);
      EXPECT_EQ(Opened(expected.size()).size(), expected.size());
    }
  }
  EXPECT_EQ(Opened(expected.size()), expected);
}

}  // namespace
