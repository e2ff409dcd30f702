// The service base: a real service program started, signalled and stopped, its status lines read from a
// syslog socket owned by the test and from its stderr; and the status and message-log rules in process.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "family/qel_system/CNTService.h"
#include "family/qel_system/CSysLogWriter.h"
#include "platform/win/WinError.h"
#include "tests/harness/UnityId.h"

// environ is read so the spawned service gets this process's environment, with only the syslog
// socket changed.
extern char** environ;

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// The bound also sets loop counts: the 10 ms polls run 10000 / 10 = 1000 times.
constexpr int kWaitMs = 10000;  // generous bound for anything a child process is expected to do

// A temporary folder with a syslog datagram socket in it.
class SyslogSink {
 public:
  SyslogSink() {
    char pattern[] = "/tmp/amsvcXXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array and not a
    // string literal.
    char* made = ::mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    m_dir = made;
    m_path = m_dir + "/log.sock";
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is a short name under /tmp, such as "/tmp/amsvcAbc123/log.sock" at 25 characters,
    // so it fits in sun_path.
    std::strcpy(address.sun_path, m_path.c_str());
    // Failure of either socket or bind throws, so no test runs without a bound sink.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind the syslog socket");
    }
  }
  ~SyslogSink() {
    ::close(m_fd);
    // The shell removal takes the socket file and the service's out.txt along with the folder.
    std::string command = "rm -rf '" + m_dir + "'";
    int ignored = std::system(command.c_str());
    (void)ignored;
  }
  const std::string& Path() const { return m_path; }
  const std::string& Dir() const { return m_dir; }

  // Collects datagrams until count of them contain text; false when they did not within the bound.
  bool WaitFor(const std::string& text, int count = 1) {
    // Datagrams already received count toward the goal. After one reload was seen, WaitFor(text,
    // 2) therefore needs only one more.
    int seen = 0;
    for (const std::string& got : m_received) {
      if (got.find(text) != std::string::npos) ++seen;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (seen < count && std::chrono::steady_clock::now() < deadline) {
      // Receiving in 100 ms slices lets the deadline be checked often.
      std::optional<std::string> got = Receive(100);
      if (got && got->find(text) != std::string::npos) ++seen;
    }
    return seen >= count;
  }
  // Takes whatever is still queued.
  void Drain() {
    // With a zero timeout, poll returns at once when nothing is queued, so Drain never blocks.
    while (Receive(0)) {
    }
  }
  const std::vector<std::string>& Received() const { return m_received; }

 private:
  // Every datagram received is kept, whether or not it matched, so Received and the fixture's
  // Records see all of them.
  std::optional<std::string> Receive(int timeoutMs) {
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return std::nullopt;
    char buffer[9000];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    m_received.emplace_back(buffer, static_cast<size_t>(n));
    return m_received.back();
  }

  std::string m_dir;
  std::string m_path;
  int m_fd = -1;
  std::vector<std::string> m_received;
};

// The test service, its stdout and stderr going to one file.
class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& args, const std::string& syslogPath, const std::string& outPath)
      : m_outPath(outPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // Any inherited AM_SYSLOG_SOCKET is dropped, so the child sees only the test's socket. The
      // 17 is the length of "AM_SYSLOG_SOCKET=".
      if (std::strncmp(*e, "AM_SYSLOG_SOCKET=", 17) != 0) env.emplace_back(*e);
    }
    env.push_back("AM_SYSLOG_SOCKET=" + syslogPath);
    std::vector<char*> envp;
    // envp and argv point into the strings of env and argStore, which live until the constructor
    // returns, after posix_spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = {AM_TESTSVC_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is opened as the child's stdout first and then copied onto stderr. Both
    // streams land in one file, and the order of the two actions is required.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn takes argv[0] as the program's path, with no PATH search.
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start the test service");
  }
  ~ServiceProcess() {
    // A child still running is killed and reaped. WaitExit sets m_pid to -1 once it has reaped the
    // child, so this step is skipped then.
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  pid_t Pid() const { return m_pid; }
  void Signal(int signalNumber) { ASSERT_EQ(0, ::kill(m_pid, signalNumber)); }

  // The exit code, or -1 when the process did not exit normally within the bound.
  int WaitExit() {
    for (int i = 0; i < kWaitMs / 10; ++i) {
      int status = 0;
      // WNOHANG lets the loop poll instead of blocking past the bound.
      pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_pid = -1;
        // Death by a signal gives -1, the same as running past the bound.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // The file is read afresh on each call, so WaitForOutput sees lines written since the last read.
  std::string Output() const {
    std::ifstream in(m_outPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Polls the output file until it contains text; false when it did not within the bound.
  bool WaitForOutput(const std::string& text) const {
    for (int i = 0; i < kWaitMs / 10; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string m_outPath;
  pid_t m_pid = -1;
};

// The state names of the status datagrams, in order.
std::vector<std::string> StatusSequence(const std::vector<std::string>& datagrams) {
  std::vector<std::string> states;
  for (const std::string& d : datagrams) {
    // "]: status " is 10 characters, hence the +10. Then the word up to the next space is taken,
    // so "...]: status RUNNING (wait hint 3000 ms)" gives "RUNNING".
    size_t at = d.find("]: status ");
    if (at == std::string::npos) continue;
    std::string rest = d.substr(at + 10);
    states.push_back(rest.substr(0, rest.find(' ')));
  }
  return states;
}

TEST(ServiceProgram, RunsReloadsOnHangupAndStopsOnTerminationSignals) {
  for (int stopSignal : {SIGTERM, SIGINT}) {
    // sigabbrev_np gives "TERM" or "INT" without the "SIG", which is why "SIG" is prefixed further
    // down.
    SCOPED_TRACE(sigabbrev_np(stopSignal));
    SyslogSink sink;
    ServiceProcess service({}, sink.Path(), sink.Dir() + "/out.txt");
    // The tag carries the child's pid, so records from any other process cannot match.
    std::string tag = "AMTESTSVC[" + std::to_string(service.Pid()) + "]: ";
    ASSERT_TRUE(sink.WaitFor(tag + "status RUNNING"));

    service.Signal(SIGHUP);
    ASSERT_TRUE(sink.WaitFor(tag + "configuration reloaded (event 0x40000109)"));
    service.Signal(SIGHUP);  // a second reload is served as well
    ASSERT_TRUE(sink.WaitFor(tag + "configuration reloaded", 2));

    service.Signal(stopSignal);
    ASSERT_EQ(0, service.WaitExit());
    // Records sent just before exit, such as STOPPED, may still be queued and are collected here.
    sink.Drain();

    EXPECT_EQ((std::vector<std::string>{"START_PENDING", "RUNNING", "STOP_PENDING", "STOPPED"}),
              StatusSequence(sink.Received()));
    int reloads = 0;
    for (const std::string& d : sink.Received()) {
      // Every datagram starts with its priority in angle brackets.
      EXPECT_EQ(0u, d.find("<"));
      EXPECT_NE(std::string::npos, d.find(tag)) << d;
      if (d.find("configuration reloaded") != std::string::npos) ++reloads;
    }
    EXPECT_EQ(2, reloads);
    // 30 is the daemon facility (3) times 8 plus the info severity (6).
    EXPECT_EQ(0u, sink.Received().front().find("<30>")) << "daemon.info";

    std::string out = service.Output();
    EXPECT_NE(std::string::npos, out.find(tag + "status START_PENDING (wait hint 3000 ms)\n"));
    EXPECT_NE(std::string::npos, out.find(tag + "status RUNNING (wait hint 3000 ms)\n"));
    EXPECT_NE(std::string::npos, out.find(tag + "status STOP_PENDING (wait hint 5000 ms)\n"));
    EXPECT_NE(std::string::npos, out.find(tag + "status STOPPED (exit code 0)\n"));
    EXPECT_NE(std::string::npos, out.find(tag + "SIG" + sigabbrev_np(stopSignal) + " received: stopping"));
  }
}

TEST(ServiceProgram, AbnormalEndsExitNonzeroWithAStoppedRecord) {
  struct Case {
    const char* mode;
    const char* lastStatus;
    const char* note;  // another record the end must leave, or null
  } cases[] = {
      {"fail", "status STOPPED (exit code 1067)", nullptr},
      {"throw", "status STOPPED (exit code 1067)", "the service ended by an exception: test failure"},
      {"exit3", "status STOPPED (exit code 3)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SyslogSink sink;
    ServiceProcess service({c.mode}, sink.Path(), sink.Dir() + "/out.txt");
    // In "exit3" the service has to be running and then be told to stop before it ends. The other
    // modes end on their own.
    if (std::string(c.mode) == "exit3") {
      ASSERT_TRUE(sink.WaitFor("status RUNNING"));
      service.Signal(SIGTERM);
    }
    // The process exits with 1 in every case, even though the STOPPED records give 1067 or 3.
    EXPECT_EQ(1, service.WaitExit());
    sink.Drain();
    ASSERT_FALSE(sink.Received().empty());
    const std::string& last = sink.Received().back();
    EXPECT_NE(std::string::npos, last.find(c.lastStatus)) << last;
    // 27 is daemon (3) times 8 plus err (3).
    EXPECT_EQ(0u, last.find("<27>")) << "daemon.err: " << last;
    if (c.note != nullptr) {
      // The note may come before the last record. WaitFor counts what was already received, so it
      // is found either way.
      EXPECT_TRUE(sink.WaitFor(c.note));
    }
  }
}

TEST(ServiceProgram, InstallationOptionsExplainSystemdAndRunNothing) {
  struct Case {
    const char* option;
    int exitCode;
    const char* text;
  } cases[] = {
      {"-install", 1, "systemctl enable AMTESTSVC"},
      {"--remove", 1, "systemctl disable AMTESTSVC"},
      {"-start", 1, "systemctl start AMTESTSVC"},
      {"-end", 1, "systemctl stop AMTESTSVC"},
      {"-help", 0, "usage: AMTESTSVC"},
      {"-bogus", 2, "unknown option \"-bogus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    SyslogSink sink;
    ServiceProcess service({c.option}, sink.Path(), sink.Dir() + "/out.txt");
    EXPECT_EQ(c.exitCode, service.WaitExit());
    EXPECT_NE(std::string::npos, service.Output().find(c.text)) << service.Output();
    sink.Drain();
    // No status datagram at all means the option was handled without starting the service.
    EXPECT_TRUE(StatusSequence(sink.Received()).empty()) << "the service must not have run";
  }
}

TEST(ServiceProgram, MissingSyslogSocketLeavesTheStderrLines) {
  SyslogSink folder;  // only for its folder; the socket named below does not exist
  // The service is pointed at a socket path that was never bound, so only its stderr can carry the
  // status lines.
  ServiceProcess service({"-debug"}, folder.Dir() + "/none.sock", folder.Dir() + "/out.txt");
  ASSERT_TRUE(service.WaitForOutput("status RUNNING"));
  service.Signal(SIGTERM);
  ASSERT_EQ(0, service.WaitExit());
  EXPECT_NE(std::string::npos, service.Output().find("status STOPPED (exit code 0)"));
}

// In process: a service object whose records go to a socket of the test.
class StatusService : public CNTService {
 public:
  StatusService() : CNTService(L"AMSTATUS", L"Status Test") {}
  void Run(DWORD, LPTSTR*) override {}
  // Stop reports STOPPED directly, so the base's state changes can be checked without any real
  // work.
  void Stop() override { ReportStatus(SERVICE_STOPPED); }
};

class ServiceBase : public ::testing::Test {
 protected:
  // The variable is set before the test body makes any service object, so every record goes to
  // this fixture's sink.
  void SetUp() override { ::setenv("AM_SYSLOG_SOCKET", m_sink.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("AM_SYSLOG_SOCKET"); }
  std::vector<std::string> Records() {
    m_sink.Drain();
    std::vector<std::string> records = m_sink.Received();
    // Only records after the m_seen mark are returned, after Drain has collected everything
    // queued.
    return std::vector<std::string>(records.begin() + static_cast<long>(m_seen), records.end());
  }
  // The comma operator drains first and then takes the count, so records queued before the mark
  // are not counted as new.
  void MarkSeen() { m_seen = (m_sink.Drain(), m_sink.Received().size()); }

  SyslogSink m_sink;
  size_t m_seen = 0;
};

TEST_F(ServiceBase, TheFirstServiceObjectIsTheRunningOneUntilDestroyed) {
  EXPECT_EQ(nullptr, CNTService::AfxGetService());
  {
    StatusService first;
    // A second object made while the first exists does not replace it as the running service.
    StatusService second;
    EXPECT_EQ(&first, CNTService::AfxGetService());
    EXPECT_EQ(L"Status Test", first.GetDisplayName());
  }
  EXPECT_EQ(nullptr, CNTService::AfxGetService());
  auto third = std::make_unique<StatusService>();
  EXPECT_EQ(third.get(), CNTService::AfxGetService());
  third.reset();
  EXPECT_EQ(nullptr, CNTService::AfxGetService());
}

TEST_F(ServiceBase, PauseAndContinueReportTheirStatesOnlyFromTheRightState) {
  StatusService service;
  // States 0 and 8 are refused, the current state stays 0, and no record is written.
  EXPECT_FALSE(service.ReportStatus(0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(service.ReportStatus(8));
  EXPECT_EQ(0u, service.GetCurrentState());
  EXPECT_TRUE(Records().empty()) << "an unknown state writes no line";

  struct Step {
    void (CNTService::*action)();
    DWORD before;
    DWORD after;
    std::vector<std::string> states;  // status lines written, in order
  } steps[] = {
      {&CNTService::Continue, SERVICE_RUNNING, SERVICE_RUNNING, {}},
      {&CNTService::Pause, SERVICE_RUNNING, SERVICE_PAUSED, {"PAUSE_PENDING", "PAUSED"}},
      {&CNTService::Pause, SERVICE_PAUSED, SERVICE_PAUSED, {}},
      {&CNTService::Continue, SERVICE_PAUSED, SERVICE_RUNNING, {"CONTINUE_PENDING", "RUNNING"}},
      {&CNTService::Pause, SERVICE_START_PENDING, SERVICE_START_PENDING, {}},
  };
  for (const Step& step : steps) {
    // ReportStatus writes a status record itself, so MarkSeen is called after it to leave only the
    // action's records.
    ASSERT_TRUE(service.ReportStatus(step.before));
    MarkSeen();
    (service.*step.action)();
    EXPECT_EQ(step.after, service.GetCurrentState());
    std::vector<std::string> records = Records();
    EXPECT_EQ(step.states, StatusSequence(records));
    if (step.states.empty()) {
      ASSERT_EQ(1u, records.size()) << "a refused request is logged";
      // A refused request leaves one record at 28, which is daemon (3) times 8 plus warning (4).
      EXPECT_EQ(0u, records[0].find("<28>")) << records[0];
    }
  }
}

TEST_F(ServiceBase, MessageLogRecordsCarryTheEventTypeAsSeverity) {
  StatusService service;
  struct Case {
    WORD type;
    DWORD id;
    const wchar_t* text;
    const char* expected;  // the datagram from its priority up to the time stamp, then the text after "]: "
  } cases[] = {
      {EVENTLOG_ERROR_TYPE, 0xC0000002u, L"Service failed to start", "<27>|Service failed to start (event 0xC0000002)"},
      {EVENTLOG_WARNING_TYPE, static_cast<DWORD>(-1), L"careful", "<28>|careful"},
      {EVENTLOG_INFORMATION_TYPE, 0x40000151u, L"port opened", "<30>|port opened (event 0x40000151)"},
      {EVENTLOG_AUDIT_SUCCESS, static_cast<DWORD>(-1), L"audit ok", "<29>|audit ok"},
      {EVENTLOG_AUDIT_FAILURE, static_cast<DWORD>(-1), L"audit failed", "<28>|audit failed"},
      {EVENTLOG_INFORMATION_TYPE, static_cast<DWORD>(-1), L"two\r\nlines\tand \u00e9", "<30>|two  lines and \xc3\xa9"},
  };
  for (const Case& c : cases) {
    MarkSeen();
    service.AddToMessageLog(c.text, c.type, c.id);
    std::vector<std::string> records = Records();
    ASSERT_EQ(1u, records.size());
    std::string expected = c.expected;
    // The expected value is split at '|'. Only the priority at the start and the text after the
    // tag are compared, so the time stamp between them is not checked.
    std::string priority = expected.substr(0, expected.find('|'));
    std::string text = expected.substr(expected.find('|') + 1);
    EXPECT_EQ(0u, records[0].find(priority)) << records[0];
    std::string tag = "AMSTATUS[" + std::to_string(::getpid()) + "]: ";
    ASSERT_NE(std::string::npos, records[0].find(tag)) << records[0];
    // The fourth case gives no event id, so no "(event ...)" is added. In the last case the CR, LF
    // and tab each become a space, and é comes out in UTF-8.
    EXPECT_EQ(text, records[0].substr(records[0].find(tag) + tag.size()));
  }
}

TEST(SysLogDatagram, FollowsTheLocalSyslogFormAndCutsAtACharacterBoundary) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto at = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, with no time zone applied.
    return ::timegm(&t);
  };
  // LOG_WARNING | LOG_LOCAL0 still comes out as 28, so only the severity is used and the facility
  // is always daemon. Single-digit days are padded with a space ("Jan  5"). The last text is cut
  // before the 2-byte é, so the é is not split and "tail" is dropped too.
  struct Case {
    int severity;
    std::time_t when;
    std::string text;
    std::string expected;
  } cases[] = {
      {LOG_ERR, at(2024, 1, 5, 9, 1, 2), "failed", "<27>Jan  5 09:01:02 ORDARCV[42]: failed"},
      {LOG_INFO, at(2023, 12, 31, 23, 59, 59), "a\nb", "<30>Dec 31 23:59:59 ORDARCV[42]: a b"},
      {LOG_WARNING | LOG_LOCAL0, at(2024, 2, 29, 0, 0, 0), "", "<28>Feb 29 00:00:00 ORDARCV[42]: "},
      {LOG_INFO, at(2024, 7, 1, 12, 0, 0), std::string(7999, 'a') + "\xc3\xa9tail",
       "<30>Jul  1 12:00:00 ORDARCV[42]: " + std::string(7999, 'a')},
  };
  for (const Case& c : cases) {
    // Fixed name, pid 42 and time make the whole datagram predictable, so it can be compared in
    // full.
    EXPECT_EQ(c.expected, CSysLogWriter::FormatDatagram(c.severity, c.when, "ORDARCV", 42, c.text));
  }
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace AM_UNITY_ID
}  // namespace
