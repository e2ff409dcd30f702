// The configuration report file: its name, UTF-16 with a byte-order mark (iconv and file as oracles), the
// header, the sections of the given services, the tool paths, module versions (readelf as the oracle for a
// stamped file, "Not available" for an unstamped one), and the editor that gets the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "monitor/CConfigurationReport.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TheAccount.h"

namespace fs = std::filesystem;

namespace {

// Runs the program with a 30-second limit and returns whatever output was captured. A nonzero exit
// is recorded as a non-fatal failure naming the program, so the calling test carries on and
// compares that output.
std::string RunTool(const std::vector<std::string>& argv) {
  harness::SpawnOptions options;
  options.argv = argv;
  std::string output;
  EXPECT_EQ(0, harness::RunProgram(options, output, std::chrono::seconds(30))) << argv[0] << ": " << output;
  return output;
}

// Reads the whole file in binary mode, so UTF-16 bytes and CR LF pairs come back unchanged for
// byte-for-byte comparison. A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file version that readelf shows in the version note: the fixed block's words at bytes 8 to 15.
std::string ReadelfVersion(const fs::path& file) {
  // Only readelf's note dump is used here, never the report's own reading, so the report is
  // checked against an independent source.
  std::string notes = RunTool({"/usr/bin/readelf", "-n", file.string()});
  // A file without the version note gets "Not available", the same text the report must print for
  // an unstamped module.
  size_t at = notes.find(".note.amgate.version");
  if (at == std::string::npos) return "Not available";
  std::smatch match;
  // Searches only from the note's name onward, so the description bytes of an earlier note are
  // never taken.
  std::string tail = notes.substr(at);
  if (!std::regex_search(tail, match, std::regex("description data: ((?:[0-9a-f]{2} )+)"))) return "?";
  std::istringstream hex(match[1].str());
  std::vector<unsigned> bytes;
  for (std::string b; hex >> b;) bytes.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
  // A short or unparsable description gives "?", which cannot match any real version line.
  if (bytes.size() < 16) return "?";
  // Builds a little-endian 16-bit word from two bytes; << binds tighter than |, so bytes[i+1] is
  // shifted first.
  auto word = [&](size_t i) { return bytes[i] | bytes[i + 1] << 8; };
  // Puts the high word of each 32-bit pair before its low word. For the fixture, bytes 10–11 give
  // 1, 8–9 give 2, 14–15 give 65535 and 12–13 give 40000, which is "1.2.65535.40000" as pinned
  // later.
  return std::to_string(word(10)) + "." + std::to_string(word(8)) + "." + std::to_string(word(14)) + "." +
         std::to_string(word(12));
}

// Overwrites any earlier copy and then sets owner rwx and read for everyone else, so each planted
// module keeps owner execute permission whatever its source's mode.
void Copy(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Right-aligns the name in 30 columns before the colon, matching the report's module line. For
// example, "stamped-program" (15 characters) gets 15 leading spaces. Longer names are not cut,
// since %30s is only a minimum width.
std::string VersionLine(const std::string& name, const std::string& version) {
  char line[256];
  std::snprintf(line, sizeof line, "%30s: %s\r\n", name.c_str(), version.c_str());
  return line;
}

// Each test gets a fresh installation root, fixed registry values and a folder of modules whose
// versions the report must list.
class ConfigReport : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = monitortest::PrepareRoot();
    // Puts the process in UTC so the header time and the file name derived from a fixed time_t are
    // the same on every host.
    setenv("TZ", "UTC", 1);
    tzset();
    // The server name and the web port (0x1ff5 is 8181) reappear in the expected "Connected to
    // Server" line. The two console paths reappear under Configuration Paths.
    ASSERT_EQ(0, amwin::RegImportText(
                     "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Monitor]\r\n"
                     "\"CurrentServer\"=\"gateway.example.test\"\r\n\r\n"
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                     "\"WebPort\"=dword:00001ff5\r\n"
                     "\"MessageAdminPath\"=\"/opt/amgate/console/messages\"\r\n"
                     "\"QueueViewPath\"=\"/opt/amgate/console/queues\"\r\n"));
    programs_ = root_ / "programs";
    fs::create_directories(programs_ / "plugins");
    // /proc/self/exe is this test binary, which carries the version note. /bin/true carries none
    // and must be reported as "Not available".
    Copy("/proc/self/exe", programs_ / "stamped-program");
    Copy("/bin/true", programs_ / "unstamped-program");
    Copy(AM_VERSION_FIXTURE, programs_ / "libfixture.so");
    // A second copy in a subfolder shows that modules below the folder are listed too.
    Copy(AM_VERSION_FIXTURE, programs_ / "plugins" / "libplugin.so");
    // Neither the script nor the text file appears in the expected module list, so these check
    // what the report leaves out.
    std::ofstream(programs_ / "script.sh") << "#!/bin/sh\n";
    fs::permissions(programs_ / "script.sh", fs::perms::owner_all);
    std::ofstream(programs_ / "notes.txt") << "not a module\n";
  }

  fs::path root_;
  fs::path programs_;
};

TEST_F(ConfigReport, FileIsUtf16WithEverySection) {
  CReceiveServiceParams receive(1);
  CRulesServiceParams rules(3);
  CSendServiceParams send(2);
  receive.getConfig().setUseDefaultComputerName(false);
  send.getConfig().setIsCustomDomainNameEnabled(true);
  rules.SetInDirectory(L"/q/in/");
  // The last two service slots are empty, and the expected text has sections for only the three
  // services given, in that order.
  CConfigurationReport report({&receive, &rules, &send, nullptr, nullptr}, programs_.string());

  const std::time_t when = 1772701620;  // Thursday, 5 March 2026 09:07:00 UTC
  // The name keeps only day, month abbreviation, year, hour and minute. That is why a second Print
  // 30 seconds later maps to the same file.
  EXPECT_EQ("TARQCFG_05_Mar_2026_0907.txt", CConfigurationReport::FileName(when));
  // A fake editor that copies what it is given.
  const fs::path seen = root_ / "seen.txt";
  const fs::path editor = root_ / "editor.sh";
  std::ofstream(editor) << "#!/bin/sh\ncp \"$1\" '" << seen.string() << "'\n";
  fs::permissions(editor, fs::perms::owner_all);
  setenv("VISUAL", editor.c_str(), 1);

  const std::string path = report.Print(when);
  ASSERT_EQ((root_ / "reports" / "TARQCFG_05_Mar_2026_0907.txt").string(), path);
  EXPECT_NE(std::string::npos, RunTool({"/usr/bin/file", "-b", path}).find("UTF-16, little-endian"));
  // iconv takes the byte order from the byte-order mark and drops it, so the expected text starts
  // directly with the header.
  const std::string text = RunTool({"/usr/bin/iconv", "-f", "UTF-16", "-t", "UTF-8", path});

  std::string expected =
      "QEL - System Configuration - Thursday, March 05, 2026 09:07:00\r\n"
      "Version: 7.3.0.01181\r\n\r\n"
      "Connected to Server:\t\tgateway.example.test\t\tPort: 8181\r\n";
  // Each service section is taken from that object's own GetConfigText, so any settings changed
  // above only need to agree between the report and the object.
  expected += amwin::ToUtf8(receive.GetConfigText().GetStdString());
  expected += amwin::ToUtf8(rules.GetConfigText().GetStdString());
  expected += amwin::ToUtf8(send.GetConfigText().GetStdString());
  expected += "\r\nConfiguration Paths\r\n" + std::string(72, '=') + "\r\n";
  // The path lines end with a space before CR LF, and "End ..." has no line end of its own.
  expected += "Message Administrator:\t\t/opt/amgate/console/messages \r\n";
  expected += "Queue Administrator:\t\t/opt/amgate/console/queues \r\n";
  expected += "\r\nEnd ...";
  expected += "\r\nMODULE VERSIONS\r\n===============\r\n";
  expected += VersionLine("stamped-program", ReadelfVersion(programs_ / "stamped-program"));
  expected += VersionLine("unstamped-program", "Not available");
  expected += "\r\n" + VersionLine("libfixture.so", ReadelfVersion(programs_ / "libfixture.so"));
  expected += "\r\n" + VersionLine("libplugin.so", ReadelfVersion(programs_ / "plugins" / "libplugin.so"));
  expected += "\r\n=============== end of file ===============";
  EXPECT_EQ(expected, text);
  // Pins the fixture's real version, so the comparison above cannot pass with both sides showing
  // "?".
  EXPECT_EQ("1.2.65535.40000", ReadelfVersion(programs_ / "libfixture.so"));

  // The editor got the file (it runs detached: wait for it).
  for (int i = 0; i < 100 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReadFile(path), ReadFile(seen));

  // A second report in the same minute replaces the first.
  unsetenv("VISUAL");
  // With no editor variable and nothing on PATH, no viewer can start, yet Print must still write
  // the file and return its path.
  setenv("PATH", "/nonexistent", 1);  // no xdg-open either: the file is still written
  rules.SetInDirectory(L"/q/changed/");
  // 30 seconds later is still the same minute, so the same name is returned and the old file is
  // replaced, not joined.
  EXPECT_EQ(path, report.Print(when + 30));
  EXPECT_NE(std::string::npos,
            RunTool({"/usr/bin/iconv", "-f", "UTF-16", "-t", "UTF-8", path}).find("Rules Pickup:\t\t\t/q/changed/ \r\n"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(root_ / "reports"), fs::directory_iterator()));
}

TEST_F(ConfigReport, AReportLockedElsewhereIsRefusedAndKeepsItsContent) {
  const fs::path path = root_ / "held.txt";
  std::ofstream(path) << "held by another program";
  const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // An exclusive flock held on a separate descriptor stands in for another program holding the
  // file.
  ASSERT_EQ(0, flock(holder, LOCK_EX));
  EXPECT_FALSE(CConfigurationReport::WriteFile(path.string(), L"new report"));
  close(holder);
  std::ifstream in(path);
  EXPECT_EQ("held by another program", std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_TRUE(CConfigurationReport::WriteFile(path.string(), L"new report"));
  // After the lock is released the write succeeds. 2 bytes of mark plus 10 characters × 2 gives 22
  // bytes, one fewer than the old 23-byte text, so the old content was truncated rather than
  // overwritten in place.
  EXPECT_EQ(2u + 2u * 10u, fs::file_size(path));  // byte-order mark and ten UTF-16 units
}

// Root's console writes the report into the service account's folder: what the account put at the report's
// name is neither followed nor waited on, and a file of root's stays as it was.
TEST_F(ConfigReport, WhatTheAccountPutAtTheNameIsNeitherFollowedNorWaitedOn) {
  // Without root, WriteFile has no reason to refuse these names and the cases prove nothing.
  ASSERT_EQ(::geteuid(), 0u) << "only root's writes are guarded; run the tests as root";
  const fs::path victim = root_ / "roots-only.txt";
  std::ofstream(victim) << "root's own";
  // Mode 0600 lets the test detect both a write and a permission change made through the planted
  // link.
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> plant;
  };
  // A symlink to the root-only file and a FIFO. A write-open of a FIFO would block until a reader
  // appears.
  const Case cases[] = {
      {"link_to_roots_file", [&](const fs::path& at) { return ::symlink(victim.c_str(), at.c_str()) == 0; }},
      {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
  };
  fs::create_directories(root_ / "reports");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = root_ / "reports" / c.name;
    ASSERT_TRUE(c.plant(at));
    // WriteFile runs on its own thread so a blocked open cannot hang the test past the 20-second
    // bound.
    std::packaged_task<bool()> task([&] { return CConfigurationReport::WriteFile(at.string(), L"report"); });
    std::future<bool> written = task.get_future();
    std::thread writer(std::move(task));
    const bool answered = written.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A non-blocking read-open of the FIFO gives a writer stuck in open its reader, so the join
    // below returns.
    if (!answered) close(open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));  // lets the writer go
    writer.join();
    EXPECT_TRUE(answered) << "waited on what stands at the report's name";
    EXPECT_FALSE(written.get());
  }
  // Content and mode unchanged show the link was not followed for writing or for permissions.
  EXPECT_EQ("root's own", ReadFile(victim));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(victim).permissions());
}

// The report root writes into the account's folder is root's alone: the account, in a process of its own,
// cannot read it, and a file of the account's at the report's name is neither written nor read into.
TEST_F(ConfigReport, RootsReportInTheAccountsFolderStaysRootsAlone) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  const fs::path reports = root_ / "reports";
  fs::create_directories(reports);
  // The reports folder is handed to the service account, as in an installation.
  ASSERT_EQ(0, ::chown(reports.c_str(), account.uid, account.gid));
  const fs::path fresh = reports / "fresh.txt", theirs = reports / "theirs.txt";
  // The child process takes on the account's identity and leaves a world-writable file. Exit codes
  // 1 and 2 tell which step failed.
  ForkedChild planter([&](int) {
    if (!account.Become()) return 1;
    std::ofstream(theirs) << "the account's";
    return ::chmod(theirs.c_str(), 0666) == 0 ? 0 : 2;
  });
  ASSERT_EQ(0, planter.Wait());

  ASSERT_TRUE(CConfigurationReport::WriteFile(fresh.string(), L"report"));
  // Refused although the file is writable by root, because it belongs to the account.
  EXPECT_FALSE(CConfigurationReport::WriteFile(theirs.string(), L"report"));
  struct stat info {};
  ASSERT_EQ(0, ::stat(fresh.c_str(), &info));
  EXPECT_EQ(0u, info.st_uid);
  // No group or other permission bits on root's report.
  EXPECT_EQ(0u, info.st_mode & 077);
  EXPECT_EQ("the account's", ReadFile(theirs));
  ForkedChild reader([&](int) {
    if (!account.Become()) return 1;
    // Exit 0 only when the account's open fails with EACCES. Success, or failure for any other
    // reason, gives 2.
    return ::open(fresh.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 2;
  });
  EXPECT_EQ(0, reader.Wait()) << "the account read root's report";
}

}  // namespace
