// Benchmark: blacklist lines imported through the blacklist page (file dialog, all-or-nothing import, list
// refilled and sorted) and mail relay lines through the relay list's import, against awk splitting each line
// at ';' and lower-casing the address in the same run. Prints lines per second, the ratio to awk (target at
// least 0.05x) and how the time grows with ten times the lines (target at most twelve times). Each side runs
// five times, interleaved; the medians of elapsed and CPU time (this process for ours, the children for awk)
// are printed with the load average, since the machine is shared.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <algorithm>
#include <functional>
#include <vector>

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

// Elapsed and CPU seconds of one measured stretch.
struct Cost {
  double elapsed = 0;
  double cpu = 0;
};

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Measures `work`; CPU time is this process's (RUSAGE_SELF) or its waited-for children's (RUSAGE_CHILDREN).
Cost Measure(int who, const std::function<void()>& work) {
  const double cpu = CpuSeconds(who);
  const auto start = Clock::now();
  work();
  return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds(who) - cpu};
}

Cost Median(std::vector<Cost> runs) {
  auto middle = [&](double Cost::*field) {
    std::vector<double> values;
    for (const Cost& run : runs) values.push_back(run.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&Cost::elapsed), middle(&Cost::cpu)};
}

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

Cost Awk(const std::string& path) {
  const std::string command = "awk -F';' '{ n += length(tolower($2)) } END { print n > \"/dev/null\" }' " + path;
  return Measure(RUSAGE_CHILDREN, [&] { EXPECT_EQ(std::system(command.c_str()), 0); });
}

Cost BlacklistThroughThePage(const std::string& path, int lines) {
  CReceiveServiceParams params(1);
  CDenyListDlg page;
  page.SetData(&params);
  uitest::RecordingParent parent(560, 560, L"Blacklist");
  EXPECT_TRUE(page.Create(CDenyListDlg::IDD, &parent));
  page.ShowWindow(SW_SHOW);
  uitest::ClearBoxes();
  uitest::AnswerFileDialog(amwin::FromUtf8(path));
  uitest::AnswerBox(L"Blacklist entries successfully imported", IDOK);
  const Cost took = Measure(RUSAGE_SELF, [&] { uitest::Click(&page, 770); });
  EXPECT_EQ(page.m_list.GetItemCount(), lines);
  EXPECT_EQ(page.SendMessage(WM_PAGE_APPLY), 1);
  EXPECT_EQ(params.getConfig().getBlackListedDomains().size(), static_cast<size_t>(lines));
  page.DestroyWindow();
  return took;
}

Cost RelaysThroughTheList(const std::string& path, int lines) {
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  MailRelayMap map;
  ImportDuplicateAnswer answer([](const CString&) { return ImportDuplicateAnswer::NO; });
  MailRelayMap::ImportOutcome out;
  const Cost took = Measure(RUSAGE_SELF, [&] {
    out = map.Import(ReadImportLines(amwin::FromUtf8(path).c_str()), MailRelayMap::DIRECT, validator.get(), answer);
  });
  EXPECT_TRUE(out.complete);
  EXPECT_EQ(map.All().size(), static_cast<size_t>(lines));
  return took;
}

// Five interleaved runs of ours on both sizes and of awk on the large file; the medians.
struct Row {
  Cost ours, awk, oursSmall;
};
Row Runs(const std::function<Cost()>& ours, const std::function<Cost()>& oursSmall, const std::function<Cost()>& awk) {
  std::vector<Cost> a, b, c;
  for (int i = 0; i < 5; ++i) {
    b.push_back(oursSmall());
    a.push_back(ours());
    c.push_back(awk());
  }
  return {Median(a), Median(c), Median(b)};
}

void Report(const char* what, int lines, const Row& row) {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%-26s %6d lines  %6.3f s (cpu %6.3f s) %9.0f lines/s  awk %6.3f s (cpu %6.3f s)  "
              "ratio %.3fx, cpu %.3fx (target >= 0.05x)  x10 lines: x%.1f time, x%.1f cpu (target <= x12)  load %.1f\n",
              what, lines, row.ours.elapsed, row.ours.cpu, lines / row.ours.elapsed, row.awk.elapsed, row.awk.cpu,
              row.awk.elapsed / row.ours.elapsed, row.awk.cpu / row.ours.cpu, row.ours.elapsed / row.oursSmall.elapsed,
              row.ours.cpu / row.oursSmall.cpu, load[0]);
}

TEST(SettingsImport, Bench) {
  monitortest::PrepareRoot();
  const std::string blackSmall = BlacklistFile(10000), black = BlacklistFile(100000);
  const std::string relaySmall = RelayFile(1000), relays = RelayFile(10000);
  const Row blacklist = Runs([&] { return BlacklistThroughThePage(black, 100000); },
                             [&] { return BlacklistThroughThePage(blackSmall, 10000); }, [&] { return Awk(black); });
  const Row relay = Runs([&] { return RelaysThroughTheList(relays, 10000); },
                         [&] { return RelaysThroughTheList(relaySmall, 1000); }, [&] { return Awk(relays); });
  Report("blacklist (page)", 100000, blacklist);
  Report("mail relays (relay list)", 10000, relay);
}

}  // namespace
