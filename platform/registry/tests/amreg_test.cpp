// amreg's add, query and delete as package commands use them: typed values written and printed back, the
// confirmation that /f skips, missing keys and values, and command lines it must refuse.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win/InstallRoot.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TheAccount.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

struct Result {
  int code;
  std::string out;
};

// `wrapper` runs before the program (a time limit, another user).
Result Amreg(const std::string& args, const std::string& input = "", const std::string& wrapper = "") {
  Result r{-1, ""};
  const std::string command = "printf '" + input + "' | " + wrapper + "'" AM_AMREG_PATH "' " + args + " 2>&1";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

const std::string kKey = "\"HKLM\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix\"";
const std::string kLong = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix";

TEST(Amreg, AddsAndQueriesTypedValues) {
  struct Case {
    std::string add;  // after KEY
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"/v LastHotfixVersion /t REG_DWORD /d 5 /f", "LastHotfixVersion", "REG_DWORD    0x5"},
      {"/v Big /t reg_qword /d 0x100000000 /f", "Big", "REG_QWORD    0x100000000"},
      {"/v Path /d \"/opt/amgate/bin dir\" /f", "Path", "REG_SZ    /opt/amgate/bin dir"},
      {"/v Expand /t REG_EXPAND_SZ /d %ROOT%/x /f", "Expand", "REG_EXPAND_SZ    %ROOT%/x"},
      {"/v List /t REG_MULTI_SZ /d 'a\\0b c' /f", "List", "REG_MULTI_SZ    a\\0b c"},
      {"/v Blob /t REG_BINARY /d 00ff10 /f", "Blob", "REG_BINARY    00FF10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    const Result added = Amreg("add " + kKey + " " + c.add);
    ASSERT_EQ(added.code, 0) << added.out;
    const Result one = Amreg("query " + kKey + " /v " + c.name);
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out, "\n" + kLong + "\n    " + c.name + "    " + c.shown + "\n\n");
  }
  const Result all = Amreg("query " + kKey);
  EXPECT_EQ(all.code, 0);
  EXPECT_NE(all.out.find("    LastHotfixVersion    REG_DWORD    0x5\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("    Blob    REG_BINARY    00FF10\n"), std::string::npos) << all.out;
}

TEST(Amreg, AsksBeforeOverwritingOrDeletingUnlessForced) {
  const std::string value = "query " + kKey + " /v PreviousHotfixVersion";
  ASSERT_EQ(Amreg("add " + kKey + " /v PreviousHotfixVersion /t REG_DWORD /d 3 /f").code, 0);
  EXPECT_EQ(Amreg("add " + kKey + " /v PreviousHotfixVersion /t REG_DWORD /d 4", "n\\n").code, 1);
  EXPECT_NE(Amreg(value).out.find("0x3"), std::string::npos);
  EXPECT_EQ(Amreg("add " + kKey + " /v PreviousHotfixVersion /t REG_DWORD /d 4", "").code, 1);  // no answer: no
  EXPECT_EQ(Amreg("add " + kKey + " /v PreviousHotfixVersion /t REG_DWORD /d 4", "y\\n").code, 0);
  EXPECT_NE(Amreg(value).out.find("0x4"), std::string::npos);
  EXPECT_EQ(Amreg("delete " + kKey + " /v PreviousHotfixVersion", "no\\n").code, 1);
  EXPECT_EQ(Amreg(value).code, 0);
  EXPECT_EQ(Amreg("delete " + kKey + " /v PreviousHotfixVersion /f").code, 0);
  EXPECT_EQ(Amreg(value).code, 1);
  EXPECT_EQ(Amreg("delete " + kKey + " /v PreviousHotfixVersion /f").code, 1);  // gone already
}

TEST(Amreg, DeletesKeysAndAllValues) {
  const std::string sub = "\"HKLM\\SOFTWARE\\Amreg Test\\Sub\"";
  ASSERT_EQ(Amreg("add " + sub + " /v A /d 1 /f").code, 0);
  ASSERT_EQ(Amreg("add " + sub + " /v B /d 2 /f").code, 0);
  ASSERT_EQ(Amreg("delete " + sub + " /va /f").code, 0);
  EXPECT_EQ(Amreg("query " + sub).out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Amreg Test\\Sub\n\n");
  ASSERT_EQ(Amreg("delete \"HKLM\\SOFTWARE\\Amreg Test\" /f").code, 0);
  EXPECT_EQ(Amreg("query " + sub).code, 1);
  EXPECT_EQ(Amreg("query \"HKLM\\SOFTWARE\\Amreg Test\"").code, 1);
}

TEST(Amreg, RefusesWrongCommandLines) {
  const char* bad[] = {
      "add",                                        // no key
      "add HKXX\\Soft /v A /d 1 /f",                // unknown root
      "add HKLM\\Soft /v A /t REG_DWORD /d x /f",   // not a number
      "add HKLM\\Soft /v A /t REG_DWORD /d -1 /f",  // negative
      "add HKLM\\Soft /v A /t REG_DWORD /d 4294967296 /f",
      "add HKLM\\Soft /v A /t REG_BINARY /d abc /f",
      "add HKLM\\Soft /v A /t REG_WHAT /d 1 /f",
      "add HKLM\\Soft /v",                          // missing operand
      "query HKLM\\Soft /x",
      "delete HKLM /f",                             // never a whole root
      "delete HKLM\\Soft /v A /va /f",
  };
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Amreg(args).code, 2);
  }
  EXPECT_EQ(Amreg("query \"HKLM\\SOFTWARE\\Never Made\"").code, 1);
}

// The service account takes the registry's lock exclusively, as any account that can open it can: root's
// tools go on at once, the service account still reads the registry, and the lock is root's alone after.
// An earlier version's lock was readable by the service's group; the one amreg makes is nobody else's.
TEST(Amreg, TheServiceAccountCannotHoldRootsRegistryBack) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && geteuid() == 0) << harness::kNeedsTheAccount;
  const gid_t gid = account.gid;
  const std::string folder = amwin::RootFolder("registry");
  const std::string lock = folder + "/registry.lock";
  ASSERT_EQ(chown(amwin::InstallRoot().c_str(), 0, gid), 0);
  ASSERT_EQ(chmod(amwin::InstallRoot().c_str(), 0750), 0);
  ASSERT_EQ(chown(folder.c_str(), 0, gid), 0);
  struct Case {
    const char* what;
    bool earlierLock;  // else the lock amreg makes itself
    uid_t owner;
    mode_t mode;
  };
  // The account's own lock, closed to all but it: a layout that gave it the registry folder left it there.
  for (const Case c : {Case{"an earlier version's lock", true, 0, 0640}, Case{"amreg's own lock", false, 0, 0600},
                       Case{"the account's own lock", true, account.uid, 0600}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(lock);
    if (c.earlierLock) {
      ASSERT_EQ(close(open(lock.c_str(), O_CREAT | O_RDONLY, 0640)), 0);
      ASSERT_EQ(chown(lock.c_str(), c.owner, gid), 0);
      ASSERT_EQ(chmod(lock.c_str(), c.mode), 0);
    } else {
      ASSERT_EQ(Amreg("add " + kKey + " /v Made /d 1 /f").code, 0);
    }
    ForkedChild holder([&](int notify) {
      if (!account.Become()) return 1;
      const int fd = open(lock.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) return 2;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    }, 300);  // outlives every time limit below: only the lock's own users may end the wait
    if (!c.earlierLock) {
      EXPECT_FALSE(holder.AwaitNotice()) << "the account took the lock";
      EXPECT_EQ(holder.KillAndWait(), 2);  // it cannot even open it
      continue;
    }
    ASSERT_TRUE(holder.AwaitNotice());
    // `timeout` only ends a run that would wait for good; one that works takes no time.
    const Result added = Amreg("add " + kKey + " /v Held /d 2 /f", "", "timeout 60 ");
    EXPECT_EQ(added.code, 0) << added.out;
    const Result exported = Amreg("export", "", "timeout 60 ");
    EXPECT_EQ(exported.code, 0) << exported.out;
    EXPECT_NE(exported.out.find("\"Held\"=\"2\""), std::string::npos) << exported.out;
    const Result read = Amreg("query " + kKey + " /v Held", "",
                              "timeout 60 setpriv --reuid=amgate --regid=amgate --clear-groups ");
    EXPECT_EQ(read.code, 0) << read.out;
    struct stat info {};
    ASSERT_EQ(lstat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    holder.KillAndWait();
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
