// The installer's log: line layout, UTF-16LE bytes without a mark, appending across opens.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/TheAccount.h"

namespace {

TEST(HotfixLog, LinesAreGoldenUtf16LeBytes) {
  harness::TempFolder dir("hotfixlog");
  {
    HotfixLog log(dir.Path());
    ASSERT_TRUE(log.IsOpen());
    log.Write(L"A", L"\u00e9", nullptr, 5);
    log.Write(L"\U0001D11E");
  }
  static const char kBytes[] =
      "A\0 \0:\0 \0\xE9\0.\0 \0C\0o\0d\0e\0:\0" "5\0\r\0\n\0"
      "\x34\xD8\x1E\xDD\r\0\n\0";
  const std::string expected(kBytes, sizeof kBytes - 1);
  EXPECT_EQ(harness::ReadTextFile(dir.Path() + "/Hotfix.log"), expected);
}

TEST(HotfixLog, LayoutOfEveryArgumentMixReadsBackWithIconv) {
  harness::TempFolder dir("hotfixlog");
  {
    HotfixLog log(dir.Path());
    log.Write(L"Start Update..");
    log.Write(L"CopyDirectory succeed.", L"/opt/amgate/web", L"/opt/backup/web");
    log.Write(L"Failed to CreateDirectory.", nullptr, nullptr, 5);
    log.Write(L"Run command", L"amsc stop ORDARCV", nullptr, 0);
    log.Write(L"Run command", L"false", nullptr, 1);
  }
  {
    HotfixLog again(dir.Path());  // a second run appends
    again.Write(L"Install complete.");
  }
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()),
            "Start Update..\r\n"
            "CopyDirectory succeed. : /opt/amgate/web : /opt/backup/web\r\n"
            "Failed to CreateDirectory.. Code:5\r\n"
            "Run command : amsc stop ORDARCV\r\n"
            "Run command : false. Code:1\r\n"
            "Install complete.\r\n");
}

TEST(HotfixLog, UnopenableLogWritesNothing) {
  HotfixLog log("/nonexistent/folder");
  EXPECT_FALSE(log.IsOpen());
  log.Write(L"ignored", L"x", L"y", 3);  // must not crash
}

// Root's installer may be started in a folder of the service account's: what the account put at the log's name
// (a link to a file of root's, a file of its own) is not written, and a new log is root's alone, which the
// account, in a process of its own, cannot read.
TEST(HotfixLog, RootsLogInTheAccountsFolderStaysRootsAlone) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  harness::TempFolder dir("hotfixlog");
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  const std::string victim = dir.Path() + "/roots.txt";
  std::ofstream(victim) << "root's";
  const struct {
    const char* name;
    const char* plant;  // run by the account in its folder
    bool opens;
  } cases[] = {
      {"link", "ln -s ../roots.txt Hotfix.log", false},
      {"theirs", "echo theirs > Hotfix.log && chmod 666 Hotfix.log", false},
      {"fresh", "true", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.Path() + "/" + c.name;
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, ::chown(folder.c_str(), account.uid, account.gid));
    ForkedChild planter([&](int) {
      if (!account.Become() || ::chdir(folder.c_str()) != 0) return 1;
      ::execl("/bin/sh", "sh", "-c", c.plant, static_cast<char*>(nullptr));
      return 2;
    });
    ASSERT_EQ(0, planter.Wait());
    struct stat before {};
    ::lstat((folder + "/Hotfix.log").c_str(), &before);
    {
      HotfixLog log(folder);
      EXPECT_EQ(c.opens, log.IsOpen());
      log.Write(L"Start Update..");
    }
    struct stat after {};
    ASSERT_EQ(0, ::lstat((folder + "/Hotfix.log").c_str(), &after));
    if (!c.opens) {
      EXPECT_EQ(before.st_size, after.st_size);
      EXPECT_EQ(before.st_uid, after.st_uid);
      continue;
    }
    EXPECT_EQ(0u, after.st_uid);
    EXPECT_EQ(0u, after.st_mode & 077);
    ForkedChild reader([&](int) {
      if (!account.Become()) return 1;
      return ::open((folder + "/Hotfix.log").c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 2;
    });
    EXPECT_EQ(0, reader.Wait()) << "the account read root's log";
  }
  EXPECT_EQ("root's", harness::ReadTextFile(victim));
}

}  // namespace
