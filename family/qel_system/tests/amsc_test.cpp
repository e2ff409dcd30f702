// amsc against a real service program of the frame: started detached beside amsc, queried, stopped by its
// locked pid file; a second copy of a running service does not start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "family/qel_system/CServicePidFile.h"
#include "platform/win/InstallRoot.h"

namespace {

struct Result {
  int code;
  std::string out;
};

Result Shell(const std::string& command) {
  Result r{-1, ""};
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// Whether the process has ended (gone, or a zombie its new parent has not reaped yet), within 10 s.
bool EndsSoon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char buf[512] = {};
      stat = std::fgets(buf, sizeof buf, f) != nullptr ? buf : "";
      std::fclose(f);
    }
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || stat.compare(paren, 4, ") Z ") == 0) return true;
    usleep(50000);
  }
  return false;
}

class Amsc : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = amwin::InstallRoot() + "/bin";
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "' && cp '" AM_AMSC_PATH "' '" + bin + "/amsc' && cp '" AM_TESTSVC_PATH
                           "' '" + bin + "/AMTESTSVC'")
                              .c_str()),
              0);
  }
  void TearDown() override {
    pid_t pid = 0;
    if (CServicePidFile::IsRunning("AMTESTSVC", pid) && pid > 0) kill(pid, SIGKILL);  // a failed test's leftover
  }
  Result Sc(const std::string& args) { return Shell("'" + bin + "/amsc' " + args); }
  std::string bin;
};

TEST_F(Amsc, StartsQueriesAndStopsAServiceOfTheFrame) {
  EXPECT_EQ(Sc("query AMTESTSVC").out, "AMTESTSVC: STOPPED\n");
  Result started = Sc("start AMTESTSVC");
  ASSERT_EQ(started.code, 0) << started.out;
  pid_t pid = 0;
  ASSERT_TRUE(CServicePidFile::IsRunning("AMTESTSVC", pid));
  EXPECT_EQ(started.out, "AMTESTSVC: RUNNING (pid " + std::to_string(pid) + ")\n");
  EXPECT_EQ(Sc("query AMTESTSVC").out, started.out);
  EXPECT_EQ(Sc("start AMTESTSVC").code, 1);  // running already
  // A copy started by hand while it runs refuses to start.
  EXPECT_EQ(Shell("'" + bin + "/AMTESTSVC'").code, 1);
  Result stopped = Sc("stop AMTESTSVC");
  EXPECT_EQ(stopped.code, 0) << stopped.out;
  EXPECT_EQ(stopped.out, "AMTESTSVC: STOPPED\n");
  EXPECT_TRUE(EndsSoon(pid));  // the process ends, not only its lock
  EXPECT_EQ(Sc("stop AMTESTSVC").code, 1);
}

TEST_F(Amsc, StopsTheServiceWhereverItsProgramLies) {
  // Started from the installation's programs, stopped by an amsc elsewhere (a build tree's).
  ASSERT_EQ(Sc("start AMTESTSVC").code, 0);
  pid_t pid = 0;
  ASSERT_TRUE(CServicePidFile::IsRunning("AMTESTSVC", pid));
  Result stopped = Shell("'" AM_AMSC_PATH "' stop AMTESTSVC");
  EXPECT_EQ(stopped.code, 0) << stopped.out;
  EXPECT_TRUE(EndsSoon(pid));
}

// A process of this test's program that takes the service's lock and names itself in the pid file, as the account
// could with a program of its choice; its pid once it holds the lock, -1 when it could not.
pid_t HoldLockAsOtherProgram() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);
    const int lock = open(CServicePidFile::LockPathOf("AMTESTSVC").c_str(), O_RDONLY);
    const int pidFile = open(CServicePidFile::PathOf("AMTESTSVC").c_str(), O_WRONLY | O_TRUNC);
    const std::string text = std::to_string(getpid()) + "\n";
    const bool held = lock >= 0 && flock(lock, LOCK_EX) == 0 && pidFile >= 0 &&
                      write(pidFile, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    (void)!write(ready[1], &held, 1);
    for (;;) pause();
  }
  close(ready[1]);
  bool held = false;
  const bool told = child > 0 && read(ready[0], &held, 1) == 1;
  close(ready[0]);
  return told && held ? child : -1;
}

// What holds the lock and is named in the pid file is still not the service when it runs no program of the service's
// that only root could have put in place.
TEST_F(Amsc, RefusesALockHolderThatRunsNoTrustedServiceProgram) {
  const std::string open = amwin::InstallRoot() + "/open-bin";
  ASSERT_EQ(std::system(("mkdir -p '" + open + "' && chmod 0777 '" + open + "' && cp '" AM_TESTSVC_PATH "' '" + open +
                         "/AMTESTSVC' && cp '" AM_AMSC_PATH "' '" + open + "/amsc'")
                            .c_str()),
            0);
  struct Case {
    const char* what;
    std::function<pid_t()> start;  // the holder's pid
    const char* why;
  };
  const Case cases[] = {
      {"the service's program in a folder others may write",
       [&] {
         pid_t pid = 0;
         const bool started = Shell("'" + open + "/amsc' start AMTESTSVC").code == 0;
         return started && CServicePidFile::IsRunning("AMTESTSVC", pid) ? pid : -1;
       },
       "which a user other than root may have changed"},
      {"a program of another name", HoldLockAsOtherProgram, "not a program AMTESTSVC"},
  };
  // The lock file is made by a first start.
  ASSERT_EQ(Sc("start AMTESTSVC").code, 0);
  ASSERT_EQ(Sc("stop AMTESTSVC").code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t holder = c.start();
    ASSERT_GT(holder, 0);
    Result refused = Sc("stop AMTESTSVC");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find("not the service"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find(c.why), std::string::npos) << refused.out;
    EXPECT_EQ(0, kill(holder, 0)) << "the holder was signalled";
    kill(holder, SIGKILL);
    EXPECT_TRUE(EndsSoon(holder));
    waitpid(holder, nullptr, WNOHANG);
  }
}

// A start by root names the installation root by its path: where the service account may change a folder above
// it, the account chooses which folder of root's that path reaches, and the start refuses it.
TEST_F(Amsc, ARootStartRefusesARootBelowAFolderTheAccountMayChange) {
  ASSERT_EQ(geteuid(), 0u) << "only root starts as root";
  const passwd* account = getpwnam("amgate");
  ASSERT_NE(account, nullptr) << "scripts/service-account.sh makes the service account";
  const std::string root = amwin::InstallRoot();
  const std::string accounts = root + "-above";
  ASSERT_EQ(std::system(("rm -rf '" + accounts + "' && mkdir -p '" + accounts + "/root' && chown amgate '" + accounts +
                         "'").c_str()),
            0);
  // The account, in a second process, puts a link to root's folder at a name on the way.
  ASSERT_EQ(std::system(("setpriv --reuid=amgate --regid=amgate --clear-groups ln -s '" +
                         root.substr(0, root.rfind('/')) + "' '" + accounts + "/sub'").c_str()),
            0);
  const std::string through[] = {accounts + "/sub" + root.substr(root.rfind('/')), accounts + "/root"};
  for (const std::string& path : through) {
    SCOPED_TRACE(path);
    const Result refused = Shell("AM_ROOT='" + path + "' timeout 20 '" + bin + "/AMTESTSVC'");
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_NE(refused.out.find("a folder above it is not root's alone"), std::string::npos) << refused.out;
    pid_t pid = 0;
    EXPECT_FALSE(CServicePidFile::IsRunning("AMTESTSVC", pid));
  }
}

TEST_F(Amsc, RefusesUnknownProgramsAndUnsafeNames) {
  EXPECT_EQ(Sc("start NOSUCHSVC").code, 1);
  EXPECT_EQ(Sc("query ../AMTESTSVC").code, 2);
  EXPECT_EQ(Sc("restart AMTESTSVC").code, 2);
  EXPECT_EQ(Sc("query").code, 2);
}

}  // namespace
