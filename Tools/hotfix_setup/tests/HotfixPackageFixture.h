// The package fixture of the run tests: an installation tree with a stamped VersionFile, a package folder
// holding a copy of the installer program, its description file and new files, and a bin folder on PATH with
// amreg, amsc, amsql, a service of the service frame (AMTESTSVC, started for each test) and a program to end
// by name. Runs are started as the operator starts them, or in process where a test injects a failure.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "family/qel_system/CServicePidFile.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

extern char** environ;

namespace hotfixtest {

inline std::wstring W(const std::string& text) { return amwin::FromUtf8(text); }

struct Result {
  int code;
  std::string out;
};

inline Result Capture(const std::string& command) {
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

inline constexpr char kKey[] = "SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix";

class PackageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    t = root.Path();
    pkg = t + "/pkg";
    inst = t + "/inst";
    backup = t + "/backup/HF5";
    bin = t + "/bin";
    Shell("mkdir -p '" + pkg + "/new/web/.git' '" + pkg + "/new/lib/sub' '" + inst + "/bin' '" + inst + "/web' '" + inst +
          "/conf' '" + inst + "/lib' '" + t + "/backup' '" + bin + "'");
    Shell("cp '" AM_HOTFIX_SETUP_PATH "' '" + pkg + "/hotfix_setup' && cp '" AM_AMREG_PATH "' '" AM_AMSC_PATH "' '" AM_AMSQL_PATH "' '" +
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
    setenv("AM_TESTSVC_SECONDS", "900", 1);  // outlives the slowest run; TearDown stops it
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

  // numbers: the LastHotfixVersion and PreviousHotfixVersion lines, else read from the registry. A package
  // that changes the databases also backs up the installation's Database folder, which the patch fills.
  void WriteDat(int hotfix, const std::string& numbers = "", int dbChanged = 0) {
    const std::string k = kKey;
    harness::WriteTextFile(
        pkg + "/hotfix_setup.dat",
        "[variable]\nTitle=Test hotfix\nWelcomeText=Installs hotfix 5.\nSourceFolder=${CurrentPath}new\n"
        "InstallPath=" + inst + "\nBackupFolder=" + backup + "\nKey=" + k + "\nHotfixVersion=" +
            std::to_string(hotfix) + "\n" +
            (numbers.empty() ? "LastHotfixVersion=HKEY_LOCAL_MACHINE\\${Key}:LastHotfixVersion\n"
                               "PreviousHotfixVersion=HKEY_LOCAL_MACHINE\\${Key}:PreviousHotfixVersion\n"
                             : numbers) +
            "DBChanged=" + std::to_string(dbChanged) + "\n"
            "[prerequisite]\nMajorVersion=7\nMinorVersion=3\nVersionFile=${InstallPath}\\bin\\ORDARCV\n"
            "cmd0=amsc stop AMTESTSVC\nterminate0=sleepy\n"
            "[source]\nfile0=lib\\a.so\nfile1=lib\\sub\\new.txt\nmovfolder0=web\nbackupfolder0=conf\n" +
            (dbChanged > 0 ? "backupfolder1=Database\n" : "") +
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

}  // namespace hotfixtest
