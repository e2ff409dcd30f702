// The install and rollback runs on real trees with a package made here: the installer program copied into
// the package folder and run without a window, amreg writing the hotfix numbers, amsc stopping and starting
// a service of the service frame, a process ended by name. Round trip, refusals, a failing folder copy that
// is undone, and a deferred rename finished by --complete-pending.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "Tools/hotfix_setup/CInstallHFThread.h"
#include "Tools/hotfix_setup/CUninstallHFThread.h"
#include "Tools/hotfix_setup/HotfixStartup.h"
#include "Tools/hotfix_setup/tests/HotfixPackageFixture.h"
#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/NamedSync.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TheAccount.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using hotfixtest::Shell;
using InstallRun = hotfixtest::PackageFixture;
using hotfixtest::Capture;
using hotfixtest::Result;
using hotfixtest::RecordingPrompt;
using hotfixtest::W;

TEST_F(InstallRun, InstallsAndRollsBackToTheSameTree) {
  Snapshot("before");
  const pid_t sleepy = Spawn(bin + "/Sleepy", "60");
  const pid_t other = Spawn("/bin/sleep", "60");

  const Result installed = Setup("--install --yes");
  ASSERT_EQ(installed.code, 0) << installed.out << Log();
  EXPECT_EQ(harness::ReadTextFile(inst + "/web/index.html"), "new\n");
  EXPECT_FALSE(Exists(inst + "/web/old.css"));
  EXPECT_FALSE(Exists(inst + "/web/.git"));  // the package's dot folders are not installed
  EXPECT_FALSE(Exists(inst + "/web.qel.tmp"));
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/a.so"), "newa\n");
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/sub/new.txt"), "added\n");
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/b.so"), "b\n");
  EXPECT_EQ(harness::ReadTextFile(backup + "/conf/.secret"), "s\n");  // the backup keeps dot files
  EXPECT_EQ(harness::ReadTextFile(backup + "/web/.keep"), "k\n");
  EXPECT_EQ(harness::ReadTextFile(backup + "/lib/a.so"), "olda\n");
  EXPECT_NE(HotfixNumber("LastHotfixVersion").find("REG_DWORD    0x5"), std::string::npos);
  EXPECT_FALSE(Running(sleepy));
  EXPECT_TRUE(Running(other));
  EXPECT_TRUE(ServiceRunning());
  const std::string log = Log();
  for (const std::string& line : std::vector<std::string>{
           "Start Update..\r\n", "Update : 7.3 HF4 : 7.3 HF5\r\n", "CloseProcess. : sleepy\r\n",
        "CopyDirectory succeed. : " + inst + "/conf : " + backup + "/conf\r\n",
        "MoveFile succeed. : " + inst + "/web.qel.tmp : " + inst + "/web\r\n",
        "CreateDirectory : " + inst + "/lib/sub\r\n", "Install complete.\r\n",
        "Message box : Install : Install complete\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_NE(installed.out.find("Install: Install complete"), std::string::npos) << installed.out;

  const Result rolledBack = Setup("--rollback --yes");
  ASSERT_EQ(rolledBack.code, 0) << rolledBack.out << Log();
  ExpectTreeAsIn("before");
  EXPECT_FALSE(Exists(backup));
  EXPECT_NE(HotfixNumber("LastHotfixVersion").find("REG_DWORD    0x4"), std::string::npos);
  EXPECT_NE(HotfixNumber("PreviousHotfixVersion").find("REG_DWORD    0x3"), std::string::npos);
  EXPECT_TRUE(ServiceRunning());
  EXPECT_NE(Log().find("Rollback Succeed.\r\n"), std::string::npos);
}

// The folder the install made for the file it added goes with the rollback; one the product had, empty, stays,
// and so does one the product has filled since.
TEST_F(InstallRun, RollbackRemovesOnlyTheFoldersTheInstallMade) {
  const struct {
    const char* name;
    const char* before;  // run in the installation before the install
    const char* after;   // run in it between install and rollback
    bool subStays;
  } cases[] = {
      {"made by the install", "true", "true", false},
      {"there before, empty", "mkdir lib/sub", "true", true},
      {"made by the install, filled since", "true", "echo log > lib/sub/product.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shell("cd '" + inst + "' && rm -rf lib/sub && " + c.before);
    Snapshot(std::string("before-") + std::to_string(&c - cases));
    ASSERT_EQ(Setup("--install --yes").code, 0) << Log();
    Shell("cd '" + inst + "' && " + c.after);
    ASSERT_EQ(Setup("--rollback --yes").code, 0) << Log();
    EXPECT_EQ(Exists(inst + "/lib/sub"), c.subStays);
    if (std::string(c.after) == "true") ExpectTreeAsIn(std::string("before-") + std::to_string(&c - cases));
    EXPECT_FALSE(Exists(backup));
    SetHotfixNumbers(4, 3);
  }
}

TEST_F(InstallRun, RefusalsChangeNothing) {
  Snapshot("before");
  // No BackupFolder: the rollback stops before it asks anything.
  Result r = Setup("--rollback --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Uninstall: You have not installed this HF.\n");
  // Equal hotfix numbers stop the install at its version check, before any change.
  SetHotfixNumbers(5, 4);
  r = Setup("--install --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Install: This HF has been installed on this computer.\n");
  EXPECT_FALSE(Exists(backup));
  EXPECT_TRUE(ServiceRunning());
  // A rollback answered No (no --yes) changes nothing and logs nothing but its start and the box.
  Shell("mkdir '" + backup + "'");
  unlink((pkg + "/Hotfix.log").c_str());
  r = Setup("--rollback");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Log(), "Start Rollback..\r\nMessage box : Uninstall : Do you want to rollback to previous version?\r\n"
                   "Answer : No\r\n");
  ExpectTreeAsIn("before");
  // A VersionFile of another version stops the install.
  SetHotfixNumbers(4, 3);
  hotfixtest::StampVersion(inst + "/bin/ORDARCV.new", 7, 4, 0, 0);
  Shell("mv '" + inst + "/bin/ORDARCV.new' '" + inst + "/bin/ORDARCV'");
  r = Setup("--install --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Install: The current QEL version is not compatible with this HF.\n");
}

TEST_F(InstallRun, RollbackAcceptsOnlyTheHotfixInstalledLast) {
  struct Case {
    const char* numbers;
    int result;
  };
  const Case cases[] = {
      {"LastHotfixVersion=5\nPreviousHotfixVersion=5\n", -1},
      {"LastHotfixVersion=6\nPreviousHotfixVersion=4\n", -1},
      {"LastHotfixVersion=5\nPreviousHotfixVersion=4\n", 0},
  };
  Shell("echo s > '" + inst + "/lib/sub/new.txt' 2>/dev/null || (mkdir -p '" + inst + "/lib/sub' && echo s > '" + inst +
        "/lib/sub/new.txt')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbers);
    WriteDat(5, c.numbers);
    Shell("mkdir -p '" + backup + "'");
    RecordingPrompt prompt(IDYES);
    CUninstallHFThread run(W(pkg + "/"), pkg);
    run.SetPrompt(&prompt);
    EXPECT_EQ(run.Run(), c.result);
    ASSERT_FALSE(prompt.boxes.empty());
    if (c.result != 0) {
      EXPECT_EQ(prompt.boxes.back().text, L"This HF is not compatible with current version.");
      EXPECT_TRUE(Exists(backup));
    } else {
      EXPECT_EQ(prompt.boxes.back().text, L"Uninstall complete");
      EXPECT_FALSE(Exists(backup));
    }
  }
}

TEST_F(InstallRun, AFailingFolderCopyIsUndone) {
  // The fresh copy of the replaced folder lands on a read-only mount: the copy fails after the old folder
  // was deleted, and the run puts everything back.
  Shell("mkdir '" + inst + "/web.qel.tmp' '" + t + "/ro' && mount --bind -o ro '" + t + "/ro' '" + inst +
        "/web.qel.tmp'");
  Snapshot("before");
  const Result r = Setup("--install --yes");
  Shell("umount '" + inst + "/web.qel.tmp'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Install: Failed to Copy Directory.\n"), std::string::npos) << r.out;
  ExpectTreeAsIn("before");
  EXPECT_EQ(harness::ReadTextFile(backup + "/web/index.html"), "old\n");  // the undo copies; the backup stays
  EXPECT_TRUE(ServiceRunning());
  EXPECT_NE(HotfixNumber("LastHotfixVersion").find("REG_DWORD    0x4"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("Undo the install.\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Not restored."), std::string::npos) << log;
}

TEST_F(InstallRun, AFolderThatCannotBePutBackKeepsItsBackup) {
  // The replaced folder is a read-only mount: it cannot be deleted, and the undo cannot copy it back either.
  Shell("mount --bind -o ro '" + inst + "/web' '" + inst + "/web'");
  const Result r = Setup("--install --yes");
  Shell("umount '" + inst + "/web'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Install: Delete Directory Failed."), std::string::npos) << r.out;
  EXPECT_EQ(harness::ReadTextFile(backup + "/web/index.html"), "old\n");
  EXPECT_EQ(harness::ReadTextFile(backup + "/web/old.css"), "css\n");
  const std::string log = Log();
  EXPECT_NE(log.find("Not restored. : " + inst + "/web\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Restore incomplete. BackupFolder kept. : " + backup + "\r\n"), std::string::npos) << log;
}

TEST_F(InstallRun, PackagePathsOutsideTheirRootAndLinksAreRefused) {
  struct Case {
    const char* from;  // a line of the description file
    const char* to;
    const char* logged;
    std::vector<const char*> runs;
  };
  const char* both[] = {"--install --yes", "--rollback --yes"};
  const Case cases[] = {
      {"movfolder0=web", "movfolder0=..", "..", {both[0], both[1]}},
      {"movfolder0=web", "movfolder0=.", ".", {both[0], both[1]}},
      {"file1=lib\\sub\\new.txt", "file1=..\\escaped.txt", "..\\escaped.txt", {both[0], both[1]}},
      {"file1=lib\\sub\\new.txt", "file1=lib/../../escaped.txt", "lib/../../escaped.txt", {both[0], both[1]}},
      {"backupfolder0=conf", "backupfolder0=conf\\..\\..", "conf\\..\\..", {both[0], both[1]}},
      {"[final_install_on_success]\n", "[final_install_on_success]\nRemoveFolder0=..\n", "..", {both[0]}},
      {"[final_rollback_on_success]\n", "[final_rollback_on_success]\nDelFolderName0=..\\..\n", "..\\..",
       {both[1]}},
  };
  Shell("echo out > '" + pkg + "/new/escaped.txt' && echo out > '" + t + "/escaped.txt'");
  Snapshot("before");
  const std::string dat = harness::ReadTextFile(pkg + "/hotfix_setup.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string edited = dat;
    edited.replace(edited.find(c.from), std::string(c.from).size(), c.to);
    harness::WriteTextFile(pkg + "/hotfix_setup.dat", edited);
    unlink((pkg + "/Hotfix.log").c_str());
    for (const char* run : c.runs) {
      const Result r = Setup(run);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.out.find(": Some installation file name is invalid, please check Hotfix.log file.\n"),
                std::string::npos) << r.out;
    }
    EXPECT_NE(Log().find("Invalid filename. : " + std::string(c.logged) + "\r\n"), std::string::npos) << Log();
    ExpectTreeAsIn("before");
    EXPECT_TRUE(Exists(t + "/escaped.txt"));
    EXPECT_FALSE(Exists(backup));
  }
  // A link among the package's new files, in a replaced folder or as a file entry.
  harness::WriteTextFile(pkg + "/hotfix_setup.dat", dat);
  for (const std::string& link : {pkg + "/new/web/passwd", pkg + "/new/lib/sub/new.txt"}) {
    SCOPED_TRACE(link);
    Shell("rm -f '" + link + "' && ln -s /etc/passwd '" + link + "'");
    unlink((pkg + "/Hotfix.log").c_str());
    const Result r = Setup("--install --yes");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Install: Some installation file name is invalid"), std::string::npos) << r.out;
    EXPECT_NE(Log().find("Invalid filename. : " + link + "\r\n"), std::string::npos) << Log();
    ExpectTreeAsIn("before");
    Shell("rm '" + link + "'");
  }
}

TEST_F(InstallRun, ADeferredRenameWaitsForTheRestart) {
  CBaseThreadHF::SetMoveFolderHook([](const std::wstring& from, const std::wstring&) {
    return from.find(L"web.qel.tmp") == std::wstring::npos;  // the folder is "in use"
  });
  int reboots = 0;
  CBaseThreadHF::SetRebootHook([&reboots] { ++reboots; });
  RecordingPrompt prompt(IDYES);
  {
    CInstallHFThread run(W(pkg + "/"), pkg);
    run.SetPrompt(&prompt);
    run.Start();
    EXPECT_EQ(run.Join(), 0);
  }
  CBaseThreadHF::SetMoveFolderHook(nullptr);
  EXPECT_EQ(reboots, 1);
  ASSERT_EQ(prompt.boxes.size(), 2u);
  EXPECT_EQ(prompt.boxes[0].text,
            L"The Hotfix requires a reboot to finish the installation. Do you want to reboot now?");
  EXPECT_EQ(prompt.boxes[1].text, L"Install complete");
  EXPECT_FALSE(ServiceRunning());  // [final] waits for the restart
  EXPECT_FALSE(Exists(inst + "/web"));
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()),
            "move\t" + inst + "/web.qel.tmp\t" + inst + "/web\n");
  EXPECT_NE(Log().find("Delay MoveFileEx succeed. : " + inst + "/web.qel.tmp : " + inst + "/web\r\n"),
            std::string::npos);

  const Result done = Setup("--complete-pending");
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_EQ(harness::ReadTextFile(inst + "/web/index.html"), "new\n");
  EXPECT_FALSE(Exists(inst + "/web.qel.tmp"));
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
}

// While one installer runs, a second start touches nothing of it: the first run's deferred rename stays
// pending and undone, its log is not written, and the start says why it stopped.
TEST_F(InstallRun, ASecondInstallerLeavesTheFirstRunsChangesAlone) {
  Shell("mkdir '" + t + "/renamed.qel.tmp'");
  ASSERT_TRUE(hotfix::PendingOperations::Add(hotfix::PendingKind::kMove, W(t + "/renamed.qel.tmp"), W(t + "/renamed")));
  const std::string record = harness::ReadTextFile(hotfix::PendingOperations::FilePath());
  {
    hotfix::SingleInstance first;  // the running installer's hold
    ASSERT_TRUE(first.First());
    for (const char* args : {"--install --yes", "--rollback --yes", "--complete-pending"}) {
      SCOPED_TRACE(args);
      const Result second = Setup(args);
      EXPECT_EQ(second.code, 1);
      EXPECT_NE(second.out.find("another installer is running"), std::string::npos) << second.out;
      EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), record);
      EXPECT_TRUE(Exists(t + "/renamed.qel.tmp"));
      EXPECT_FALSE(Exists(t + "/renamed"));
      EXPECT_FALSE(Exists(pkg + "/Hotfix.log"));
    }
  }
  const Result alone = Setup("--complete-pending");
  EXPECT_EQ(alone.code, 0) << alone.out;
  EXPECT_TRUE(Exists(t + "/renamed"));
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
}

// The service account holds the installer's single-instance mutex under its name in the account's own run
// folder, as it can: root's installer, and the boot-time replay of its deferred renames, run all the same.
// When root's own folder for it is one the account could change, the start says that, not that another
// installer runs.
TEST_F(InstallRun, TheServiceAccountCannotHoldRootsInstallerBack) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && geteuid() == 0) << harness::kNeedsTheAccount;
  const uid_t uid = account.uid;
  const gid_t gid = account.gid;
  const std::string run = amwin::RootFolder("run");
  const std::string lock = amwin::InstallRoot() + "/lock";
  ASSERT_EQ(chown(run.c_str(), uid, gid), 0);
  ForkedChild planter([&](int notify) {
    if (!account.Become()) return 1;
    if (CreateMutexW(nullptr, TRUE, L"Global\\QEL_HOTFIX_SETUP") == nullptr) return 2;
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(planter.AwaitNotice());
  Shell("mkdir '" + t + "/renamed.qel.tmp'");
  ASSERT_TRUE(hotfix::PendingOperations::Add(hotfix::PendingKind::kMove, W(t + "/renamed.qel.tmp"), W(t + "/renamed")));
  for (const char* args : {"--install", "--rollback"}) {
    SCOPED_TRACE(args);
    const Result run = Setup(args);
    EXPECT_EQ(run.out.find("another installer is running"), std::string::npos) << run.out;
  }
  const Result done = Setup("--complete-pending");
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_TRUE(Exists(t + "/renamed"));

  // Root's folder made the account's: refused, and said so.
  Shell("rm -rf '" + lock + "' && mkdir '" + lock + "'");
  ASSERT_EQ(chown(lock.c_str(), uid, gid), 0);
  const Result refused = Setup("--complete-pending");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out.find("another installer is running"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("hotfix_setup: cannot make the installer's lock in " + lock), std::string::npos)
      << refused.out;
  Shell("rm -rf '" + lock + "'");
  planter.KillAndWait();
  ASSERT_EQ(chown(run.c_str(), 0, 0), 0);
}

// The boot unit runs the installer as root: a copy another user could have changed, or put where it stands,
// carries out nothing and says why.
TEST_F(InstallRun, TheBootRunRefusesAProgramAnotherUserCouldChange) {
  Shell("mkdir '" + t + "/renamed.qel.tmp'");
  ASSERT_TRUE(hotfix::PendingOperations::Add(hotfix::PendingKind::kMove, W(t + "/renamed.qel.tmp"), W(t + "/renamed")));
  const std::string record = harness::ReadTextFile(hotfix::PendingOperations::FilePath());
  const std::string program = pkg + "/hotfix_setup";
  struct Case {
    const char* name;
    std::string change, undo;
  };
  const Case cases[] = {
      {"another user's program", "chown 65534 '" + program + "'", "chown 0 '" + program + "'"},
      {"others may write it", "chmod o+w '" + program + "'", "chmod o-w '" + program + "'"},
      {"its folder another user's", "chown 65534 '" + pkg + "'", "chown 0 '" + pkg + "'"},
      {"a group may write its folder", "chmod g+w '" + pkg + "'", "chmod g-w '" + pkg + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell(c.change);
    const Result refused = Setup("--complete-pending");
    Shell(c.undo);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find("hotfix_setup: deferred changes not carried out"), std::string::npos) << refused.out;
    EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), record);
    EXPECT_FALSE(Exists(t + "/renamed"));
  }
  const Result done = Setup("--complete-pending");
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_TRUE(Exists(t + "/renamed"));
}

}  // namespace AM_UNITY_ID
}  // namespace
