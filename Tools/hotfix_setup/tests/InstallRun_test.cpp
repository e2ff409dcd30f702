// The install and rollback runs on real trees with a package made here: the installer program copied into
// the package folder and run without a window, amreg writing the hotfix numbers, amsc stopping and starting
// a service of the service frame, a process ended by name. Round trip, refusals, a failing folder copy that
// is undone, and a deferred rename finished by --complete-pending.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CInstallHFThread.h"
#include "Tools/hotfix_setup/CUninstallHFThread.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "family/qel_system/CServicePidFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

extern char** environ;

namespace {

using hotfixtest::Shell;

std::wstring W(const std::string& text) { return amwin::FromUtf8(text); }

struct Result {
  int code;
  std::string out;
};

Result Capture(const std::string& command) {
  Result r{-1, ""};
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

struct Box {
  std::wstring text;
  std::wstring caption;
  UINT type;
};

// Answers every question with a fixed answer and keeps the boxes.
struct RecordingPrompt : HotfixPrompt {
  explicit RecordingPrompt(int answer) : m_answer(answer) {}
  int Show(HotfixLog&, const std::wstring& text, const std::wstring& caption, UINT type) override {
    boxes.push_back({text, caption, type});
    return (type & MB_TYPEMASK) == MB_YESNO ? m_answer : IDOK;
  }
  int m_answer;
  std::vector<Box> boxes;
};

const char kKey[] = "SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix";

class InstallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    t = root.Path();
    pkg = t + "/pkg";
    inst = t + "/inst";
    backup = t + "/backup/HF5";
    bin = t + "/bin";
    Shell("mkdir -p '" + pkg + "/new/web/.git' '" + pkg + "/new/lib/sub' '" + inst + "/bin' '" + inst + "/web' '" + inst +
          "/conf' '" + inst + "/lib' '" + t + "/backup' '" + bin + "'");
    Shell("cp '" AM_HOTFIX_SETUP_PATH "' '" + pkg + "/hotfix_setup' && cp '" AM_AMREG_PATH "' '" AM_AMSC_PATH "' '" +
          bin + "/' && cp '" AM_TESTSVC_PATH "' '" + bin + "/AMTESTSVC' && cp /bin/sleep '" + bin + "/Sleepy'");
    hotfixtest::StampVersion(inst + "/bin/ORDARCV", 7, 3, 0, 1181);
    Shell("cd '" + inst + "' && echo old > web/index.html && echo css > web/old.css && echo k > web/.keep"
          " && ln -s index.html web/link && chmod 750 web && echo ini > conf/app.ini && echo s > conf/.secret"
          " && chmod 600 conf/.secret && echo olda > lib/a.so && echo b > lib/b.so"
          " && touch -d '2001-02-03 04:05:06' web/index.html lib/a.so");
    Shell("cd '" + pkg + "/new' && echo new > web/index.html && echo g > web/.git/HEAD && echo newa > lib/a.so"
          " && echo added > lib/sub/new.txt");
    WriteDat(5);
    SetHotfixNumbers(4, 3);
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    unlink(hotfix::PendingOperations::FilePath().c_str());
    ASSERT_EQ(Capture("amsc start AMTESTSVC").code, 0);
  }

  void TearDown() override {
    pid_t pid = 0;
    if (CServicePidFile::IsRunning("AMTESTSVC", pid)) Capture("amsc stop AMTESTSVC");
    for (pid_t child : children) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    CBaseThreadHF::SetMoveFolderHook(nullptr);
    CBaseThreadHF::SetRebootHook(nullptr);
  }

  void WriteDat(int hotfix, const std::string& numbers = "") {
    const std::string k = kKey;
    harness::WriteTextFile(
        pkg + "/hotfix_setup.dat",
        "[variable]\nTitle=Test hotfix\nWelcomeText=Installs hotfix 5.\nSourceFolder=${CurrentPath}new\n"
        "InstallPath=" + inst + "\nBackupFolder=" + backup + "\nKey=" + k + "\nHotfixVersion=" +
            std::to_string(hotfix) + "\n" +
            (numbers.empty() ? "LastHotfixVersion=HKEY_LOCAL_MACHINE\\${Key}:LastHotfixVersion\n"
                               "PreviousHotfixVersion=HKEY_LOCAL_MACHINE\\${Key}:PreviousHotfixVersion\n"
                             : numbers) +
            "DBChanged=0\n"
            "[prerequisite]\nMajorVersion=7\nMinorVersion=3\nVersionFile=${InstallPath}\\bin\\ORDARCV\n"
            "cmd0=amsc stop AMTESTSVC\nterminate0=sleepy\n"
            "[source]\nfile0=lib\\a.so\nfile1=lib\\sub\\new.txt\nmovfolder0=web\nbackupfolder0=conf\n"
            "[final_install_on_success]\n"
            "cmd0=amreg add \"HKLM\\${Key}\" /v PreviousHotfixVersion /t REG_DWORD /d 4 /f\n"
            "cmd1=amreg add \"HKLM\\${Key}\" /v LastHotfixVersion /t REG_DWORD /d 5 /f\n"
            "[final_rollback_on_success]\n"
            "cmd0=amreg add \"HKLM\\${Key}\" /v LastHotfixVersion /t REG_DWORD /d 4 /f\n"
            "cmd1=amreg add \"HKLM\\${Key}\" /v PreviousHotfixVersion /t REG_DWORD /d 3 /f\n"
            "[final]\ncmd0=amsc start AMTESTSVC\n");
  }

  void SetHotfixNumbers(int last, int previous) {
    const std::string key = std::string("\"HKLM\\") + kKey + "\"";
    Shell("'" + bin + "/amreg' add " + key + " /v LastHotfixVersion /t REG_DWORD /d " + std::to_string(last) +
          " /f >/dev/null && '" + bin + "/amreg' add " + key + " /v PreviousHotfixVersion /t REG_DWORD /d " +
          std::to_string(previous) + " /f >/dev/null");
  }
  std::string HotfixNumber(const char* name) {
    return Capture("amreg query \"HKLM\\" + std::string(kKey) + "\" /v " + name).out;
  }

  pid_t Spawn(const std::string& program, const std::string& arg) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
    return pid;
  }
  bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
  }
  bool ServiceRunning() {
    pid_t pid = 0;
    return CServicePidFile::IsRunning("AMTESTSVC", pid);
  }
  // The tree as names, modes, link targets and file times (a folder's time follows its changing entries),
  // and a copy for diff.
  static std::string Listing() {
    return "find . -type d -printf '%p %m\\n' -o -printf '%p %m %l %TY%Tm%Td%TH%TM%TS\\n' | sort";
  }
  void Snapshot(const std::string& name) {
    Shell("cp -a '" + inst + "' '" + t + "/" + name + "' && cd '" + inst + "' && " + Listing() + " > '" + t + "/" +
          name + ".lst'");
  }
  void ExpectTreeAsIn(const std::string& name) {
    Shell("diff -r --no-dereference '" + t + "/" + name + "' '" + inst + "'");
    Shell("cd '" + inst + "' && " + Listing() + " | cmp - '" + t + "/" + name + ".lst'");
  }
  Result Setup(const std::string& args) { return Capture("'" + pkg + "/hotfix_setup' " + args); }
  std::string Log() { return hotfixtest::ReadLogAsUtf8(pkg); }
  bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  harness::TempFolder root{"hfrun"};
  std::string t, pkg, inst, backup, bin;
  std::vector<pid_t> children;
};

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
  EXPECT_FALSE(Exists(backup));
  EXPECT_TRUE(ServiceRunning());
  EXPECT_NE(HotfixNumber("LastHotfixVersion").find("REG_DWORD    0x4"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("Undo the install.\r\n"), std::string::npos) << log;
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

}  // namespace
