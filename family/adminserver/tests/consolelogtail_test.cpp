// The console log tail: line numbers of the file, line ends, the line limit, missing files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "family/adminserver/ConsoleLogTail.h"
#include "platform/afx/AfxList.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"

namespace fs = std::filesystem;

namespace {

// Turns the list into a vector in list order, so a whole result compares against an expected
// vector with a single EXPECT_EQ.
std::vector<std::wstring> Lines(const CStringList& list) {
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

TEST(ConsoleLogTail, NumbersTheLastLinesOfTheFile) {
  fs::path dir = fs::path(amwin::InstallRoot()) / "tail";
  fs::create_directories(dir);
  std::string many;
  for (int i = 1; i <= 3501; ++i) many += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string content;
    size_t max;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"empty", "", 3500, {}},
      {"lf", "a\nb;c\n", 3500, {L"1;a", L"2;b;c"}},
      {"crlf_open_end", "a\r\n\r\nlast", 3500, {L"1;a", L"2;", L"3;last"}},
      {"utf8", "caf\xc3\xa9\n", 3500, {L"1;caf\u00e9"}},
      {"limit", "a\nb\nc\n", 2, {L"2;b", L"3;c"}},
      {"none_wanted", "a\n", 0, {}},
      {"long_line_cut", std::string(200000, 'x') + "\r\nb\n", 3500,
       {L"1;" + std::wstring(ConsoleLogTail::kMaxLineBytes, L'x'), L"2;b"}},
      {"cr_after_a_full_line", std::string(ConsoleLogTail::kMaxLineBytes, 'y') + "\r\n", 3500,
       {L"1;" + std::wstring(ConsoleLogTail::kMaxLineBytes, L'y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    CStringList list;
    // A line already in the list shows that Read appends after it rather than replacing the list.
    list.AddTail(CString(L"kept"));
    ASSERT_TRUE(ConsoleLogTail::Read(file.string(), list, c.max));
    std::vector<std::wstring> expected = c.expected;
    expected.insert(expected.begin(), L"kept");
    EXPECT_EQ(Lines(list), expected);
  }
  // The 3501st line pushes the first out.
  fs::path file = dir / "many";
  std::ofstream(file, std::ios::binary) << many;
  CStringList list;
  ASSERT_TRUE(ConsoleLogTail::Read(file.string(), list));
  std::vector<std::wstring> got = Lines(list);
  ASSERT_EQ(got.size(), 3500u);
  EXPECT_EQ(got.front(), L"2;line 2");
  EXPECT_EQ(got.back(), L"3501;line 3501");

  CStringList none;
  // A missing file is success with nothing appended.
  EXPECT_TRUE(ConsoleLogTail::Read((dir / "missing").string(), none));
  EXPECT_EQ(none.GetCount(), 0);
}

// Run as root over the service account's log folder: what the account could plant at the log's name is refused,
// and never waited on (the test bounds its own wait, then lets a reader stuck on the FIFO go).
TEST(ConsoleLogTail, RefusesWhatTheAccountCouldPlantAtTheName) {
  // Refusing links is asserted for root, so the test stops early under any other user.
  ASSERT_EQ(::geteuid(), 0u) << "links are refused to root; run the tests as root";
  fs::path dir = fs::path(amwin::InstallRoot()) / "tail-planted";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path rootsLog = dir / "roots.log";
  std::ofstream(rootsLog, std::ios::binary) << "root's line\n";
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
      {"link_to_a_log", [&](const fs::path& at) { return ::symlink(rootsLog.c_str(), at.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    ASSERT_TRUE(c.plant(file));
    CStringList list;
    // Read runs on its own thread, so an open or read stuck on the FIFO cannot hang the test; the
    // future waits 20 seconds at most.
    std::packaged_task<bool()> task([&] { return ConsoleLogTail::Read(file.string(), list); });
    std::future<bool> read = task.get_future();
    std::thread reader(std::move(task));
    const bool answered = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The writer is opened and closed within this one statement, which frees a reader stuck on the
    // FIFO so that join returns.
    if (!answered) amwin::kobj::OwnedFd writer(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
    reader.join();
    EXPECT_TRUE(answered) << "waited on what stands at the name";
    // Both plantings must fail and leave the list empty.
    EXPECT_FALSE(read.get());
    EXPECT_EQ(list.GetCount(), 0);
  }
  // A plain log beside them still tails.
  CStringList list;
  // The link's target, opened by its own name, must still give its line.
  ASSERT_TRUE(ConsoleLogTail::Read(rootsLog.string(), list));
  EXPECT_EQ(Lines(list), std::vector<std::wstring>{L"1;root's line"});
}

}  // namespace
