// The computer names without a display: which typed names are computers' (never a path), the list a picker
// offers, and the hosts database read as `getent hosts` reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/core/ComputerNames.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

TEST(ComputerNames, WhichNamesAreComputers) {
  const std::wstring label63(63, L'a');
  const std::wstring name253 = label63 + L"." + label63 + L"." + label63 + L"." + std::wstring(61, L'b');
  struct Case {
    std::wstring name;
    bool valid;
  };
  const Case cases[] = {
      {L"EXCH01", true},
      {L"exch-01.example.test", true},
      {L"10.0.0.7", true},
      {L"fe80::1", true},
      {label63, true},
      {name253, true},
      {L"", false},
      {L"/srv/exchange", false},        // a folder picked instead of a computer
      {L"/SRV/EXCHANGE", false},
      {L"exch01/share", false},
      {L"\\\\EXCH01", false},           // a UNC server name is a path as well
      {L"exch\\01", false},
      {L"exch 01", false},
      {L" exch01", false},
      {L"-exch01", false},
      {L"exch01-", false},
      {L"exch..test", false},
      {L"exch01.", false},
      {L"exch_01", false},
      {L"exch\u00e901", false},
      {label63 + L"a", false},
      {name253 + L"b", false},
      {L"10.0.0.7/24", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsComputerName(c.name), c.valid) << amwin::ToUtf8(c.name);
  }
}

TEST(ComputerNames, TheListHasThisMachineFirstThenTheHostsSortedOnceEach) {
  struct Case {
    std::wstring local;
    std::vector<std::wstring> hosts;
    std::vector<std::wstring> list;
  };
  const Case cases[] = {
      {L"gate", {L"zeta", L"Alpha", L"localhost", L"beta"}, {L"gate", L"Alpha", L"beta", L"localhost", L"zeta"}},
      {L"gate", {L"GATE", L"mail", L"Mail", L"mail"}, {L"gate", L"mail"}},
      {L"", {L"mail", L"/etc/hosts", L"bad name", L"ip6-localhost"}, {L"ip6-localhost", L"mail"}},
      {L"gate", {}, {L"gate"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputerNameList(c.local, c.hosts), c.list) << amwin::ToUtf8(c.local);
  }
}

// The names `getent hosts` prints (an address, then the official name and its aliases on each line).
std::set<std::wstring> GetentNames() {
  std::set<std::wstring> names;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("/usr/bin/getent hosts", "r"), pclose);
  if (!pipe) return names;
  std::string output;
  char chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) output.append(chunk, got);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;  // the address
    while (words >> word) names.insert(amwin::FromUtf8(word));
  }
  return names;
}

TEST(ComputerNames, TheHostsDatabaseIsReadAsGetentReadsIt) {
  const std::set<std::wstring> expected = GetentNames();
  ASSERT_FALSE(expected.empty()) << "getent listed no hosts";
  const std::vector<std::wstring> read = ResolverHostNames();
  EXPECT_EQ(std::set<std::wstring>(read.begin(), read.end()), expected);
  const std::vector<std::wstring> offered = LocalComputerNames();
  ASSERT_FALSE(offered.empty());
  for (const std::wstring& name : offered) EXPECT_TRUE(IsComputerName(name)) << amwin::ToUtf8(name);
}

}  // namespace AM_UNITY_ID
}  // namespace
