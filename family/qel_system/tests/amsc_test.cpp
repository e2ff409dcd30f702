// amsc against a real service program of the frame: started detached beside amsc, queried, stopped by its
// locked pid file; a second copy of a running service does not start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

TEST_F(Amsc, RefusesUnknownProgramsAndUnsafeNames) {
  EXPECT_EQ(Sc("start NOSUCHSVC").code, 1);
  EXPECT_EQ(Sc("query ../AMTESTSVC").code, 2);
  EXPECT_EQ(Sc("restart AMTESTSVC").code, 2);
  EXPECT_EQ(Sc("query").code, 2);
}

}  // namespace
