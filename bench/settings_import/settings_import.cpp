// Benchmark: blacklist lines imported through the blacklist page (file dialog, all-or-nothing import, list
// refilled and sorted) and mail relay lines through the relay list's import, against awk splitting each line
// at ';' and lower-casing the address in the same run. Prints lines per second, the ratio to awk (target at
// least 0.05x) and how the time grows with ten times the lines (target at most twelve times).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "family/kyr/CIPValidatorFactory.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CDenyListDlg.h"
#include "monitor/connections/ImportLines.h"
#include "monitor/connections/MailRelayMap.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Root() { return std::getenv("AM_ROOT"); }

std::string BlacklistFile(int lines) {
  std::string path = Root() + "/blacklist-" + std::to_string(lines) + ".txt";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < lines; ++i) {
    out << (i % 4 == 3 ? "1;User" : "0;Host") << i << (i % 4 == 3 ? "@Example.com" : ".Example.net") << ";comment " << i
        << "\r\n";
  }
  return path;
}

std::string RelayFile(int lines) {
  std::string path = Root() + "/relays-" + std::to_string(lines) + ".txt";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < lines; ++i) {
    out << "10." << (i >> 16) << "." << ((i >> 8) & 255) << "." << (i & 255) << ";Relay " << i << ";" << (i % 4)
        << ";0;" << (i % 2) << "\r\n";
  }
  return path;
}

double Awk(const std::string& path) {
  auto start = Clock::now();
  std::string command = "awk -F';' '{ n += length(tolower($2)) } END { print n > \"/dev/null\" }' " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  return Seconds(start);
}

double BlacklistThroughThePage(const std::string& path, int lines) {
  CReceiveServiceParams params(1);
  CDenyListDlg page;
  page.SetData(&params);
  uitest::RecordingParent parent(560, 560, L"Blacklist");
  EXPECT_TRUE(page.Create(CDenyListDlg::IDD, &parent));
  page.ShowWindow(SW_SHOW);
  uitest::ClearBoxes();
  uitest::AnswerFileDialog(amwin::FromUtf8(path));
  uitest::AnswerBox(L"Blacklist entries successfully imported", IDOK);
  auto start = Clock::now();
  uitest::Click(&page, 770);
  double took = Seconds(start);
  EXPECT_EQ(page.m_list.GetItemCount(), lines);
  EXPECT_EQ(page.SendMessage(WM_PAGE_APPLY), 1);
  EXPECT_EQ(params.getConfig().getBlackListedDomains().size(), static_cast<size_t>(lines));
  page.DestroyWindow();
  return took;
}

double RelaysThroughTheList(const std::string& path, int lines) {
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  MailRelayMap map;
  ImportDuplicateAnswer answer([](const CString&) { return ImportDuplicateAnswer::NO; });
  auto start = Clock::now();
  MailRelayMap::ImportOutcome out =
      map.Import(ReadImportLines(amwin::FromUtf8(path).c_str()), MailRelayMap::DIRECT, validator.get(), answer);
  double took = Seconds(start);
  EXPECT_TRUE(out.complete);
  EXPECT_EQ(map.All().size(), static_cast<size_t>(lines));
  return took;
}

void Report(const char* what, int lines, double ours, double awk, double oursSmall) {
  std::printf("%-28s %7d lines  %8.3f s  %10.0f lines/s   awk %6.3f s   ratio %.3fx (target >= 0.05x)   "
              "x10 lines: x%.1f time (target <= x12)\n",
              what, lines, ours, lines / ours, awk, awk / ours, ours / oursSmall);
}

TEST(SettingsImport, Bench) {
  monitortest::PrepareRoot();
  const std::string blackSmall = BlacklistFile(10000), black = BlacklistFile(100000);
  const std::string relaySmall = RelayFile(1000), relays = RelayFile(10000);
  const double blackSmallTime = BlacklistThroughThePage(blackSmall, 10000);
  const double blackTime = BlacklistThroughThePage(black, 100000);
  const double blackAwk = Awk(black);
  const double relaySmallTime = RelaysThroughTheList(relaySmall, 1000);
  const double relayTime = RelaysThroughTheList(relays, 10000);
  const double relayAwk = Awk(relays);
  Report("blacklist (page)", 100000, blackTime, blackAwk, blackSmallTime);
  Report("mail relays (relay list)", 10000, relayTime, relayAwk, relaySmallTime);
}

}  // namespace
