// Footer rule throughput: our rules host loading amFooterPlugin.so and running the footer rule (a plain and HTML
// footer for every user) on 1,000 received message files in one process, each written out with the message
// writer; beside altermime adding the same text and HTML disclaimer to fresh copies of the same files, one
// altermime run per message as a mail filter calls it. The sides run in turns for a number of rounds on fresh
// copies; each round prints elapsed and CPU time of each, then the medians give messages/s, MB/s and both ratios
// (elapsed and CPU) with the load average. check_outputs.py then reads every one of our outputs of the last round
// with Python's email package: one defect fails the run.
//
// Usage: footer_bench MODULE CORPUS_FOLDER [ROUNDS]   (corpus: ../demime/make_corpus.py --pdf, fixed seed;
//        3 rounds by default)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/RunCost.h"
#include "family/pluginhost/PlugIn.h"
#include "family/pluginhost/PlugInModule.h"
#include "family/propstore/DataStore.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/Utf8.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kFooter[] = "Confidential: for the named recipients only.";

std::vector<std::string> Corpus(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".eml") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FreshCopies(const std::vector<std::string>& files, const std::string& folder) {
  fs::create_directories(folder);
  std::vector<std::string> copies;
  for (const std::string& file : files) {
    copies.push_back(folder + "/" + fs::path(file).filename().string());
    fs::copy_file(file, copies.back(), fs::copy_options::overwrite_existing);
  }
  return copies;
}

// The footer rule, configured once as a rules host does; null (and a message) when the module fails.
std::unique_ptr<CObject> MakeRule(const std::string& modulePath) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(modulePath, error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  std::unique_ptr<CObject> object(module->CreateObject(L"FootersPI"));
  if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(PlugIn))) return nullptr;
  auto* rule = static_cast<PlugIn*>(object.get());
  DataStore settings;
  settings.SetData(L"DomainName", L"");
  settings.SetData(L"FooterText", CString(amwin::FromUtf8(kFooter).c_str()));
  rule->SetRuleName(L"Footer bench");
  if (!rule->Configure(&settings)) return nullptr;
  return object;
}

void RunOurs(PlugIn& rule, const std::vector<std::string>& copies, const std::string& scratch) {
  const CStringW work(amwin::FromUtf8(scratch + "/work").c_str());
  // One output buffer for the run, as a host writing message after message keeps it.
  CBufferEx<char> out;
  for (const std::string& file : copies) {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), work, nullptr, 0, 0);
    rule.Execute(static_cast<CFile*>(&message));
    out << message;
    std::ofstream(file + ".out", std::ios::binary).write(out.GetData(), out.GetLength());
  }
}

bool RunAltermime(const std::string& input, const std::string& plain, const std::string& html) {
  std::vector<std::string> args = {"altermime", "--input=" + input, "--disclaimer=" + plain,
                                   "--disclaimer-html=" + html};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "altermime", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunPeer(const std::vector<std::string>& copies, const std::string& plain, const std::string& html) {
  for (const std::string& copy : copies) {
    if (!RunAltermime(copy, plain, html)) {
      std::fprintf(stderr, "altermime failed on %s (is the Debian package altermime installed?)\n", copy.c_str());
      return false;
    }
  }
  return true;
}

void PrintSide(const char* name, const std::vector<bench::RunCost>& runs, double count, double megabytes) {
  const double seconds = bench::Comparison::MedianElapsed(runs);
  std::printf("%s: %.1f messages/s, %.1f MB/s (median %.2f s elapsed, %.2f s CPU)\n", name, count / seconds,
              megabytes / seconds, seconds, bench::Comparison::MedianCpu(runs));
}

int RunChecker(const std::string& corpus, const std::string& outputs) {
  const std::string checker = FOOTER_CHECKER;
  std::vector<std::string> args = {"/usr/bin/python3", checker, corpus, outputs, kFooter};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ) != 0) return 1;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: footer_bench MODULE CORPUS_FOLDER [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::vector<std::string> files = Corpus(argv[2]);
  if (files.empty()) {
    std::fprintf(stderr, "no .eml files in %s\n", argv[2]);
    return 2;
  }
  uintmax_t bytes = 0;
  for (const std::string& file : files) bytes += fs::file_size(file);
  char pattern[] = "/tmp/footer-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string scratch = pattern;
  const std::string root = scratch + "/root";
  setenv("AM_ROOT", root.c_str(), 0);
  // The rule finds its texts in the installation's resource bundles, as in an installed host; a root given by
  // the caller brings its own.
  if (root == std::getenv("AM_ROOT")) {
    fs::create_directories(root);
    fs::create_directory_symlink(BUILD_RESOURCES, root + "/resources");
  }
  const std::unique_ptr<CObject> rule = MakeRule(argv[1]);
  if (rule == nullptr) return 1;
  const std::string plain = scratch + "/disclaimer.txt";
  const std::string html = scratch + "/disclaimer.html";
  std::ofstream(plain) << kFooter << "\n";
  std::ofstream(html) << "<p>" << kFooter << "</p>\n";
  const double count = static_cast<double>(files.size());
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("messages: %zu (%.1f MB), rounds: %d, load average before: %s\n", files.size(), megabytes, rounds,
              bench::LoadAverage().c_str());
  bench::Comparison comparison;
  std::string checked;
  for (int round = 1; round <= rounds; ++round) {
    const std::string folder = scratch + "/round" + std::to_string(round);
    const std::vector<std::string> ourCopies = FreshCopies(files, folder + "/ours");
    const std::vector<std::string> peerCopies = FreshCopies(files, folder + "/peer");
    const bench::RunCost ours =
        bench::Measure([&] { RunOurs(*static_cast<PlugIn*>(rule.get()), ourCopies, folder); });
    bool peerDone = false;
    const bench::RunCost peer = bench::Measure([&] { peerDone = RunPeer(peerCopies, plain, html); });
    if (!peerDone) return 1;
    comparison.AddRound(ours, peer);
    // Only the last round's outputs are checked. The rounds' files are removed after the last one: thousands
    // deleted between rounds would slow the next round's file creations (ext4 without a journal passes over
    // inodes deleted in the last minute), a cost of the bench, not of the rule.
    checked = folder + "/ours";
  }
  PrintSide("amFooterPlugin FootersPI, one process", comparison.ours, count, megabytes);
  PrintSide("peer: altermime --disclaimer --disclaimer-html, one run per message", comparison.peer, count, megabytes);
  comparison.PrintRatios();
  std::fflush(stdout);
  const int defects = RunChecker(argv[2], checked);
  fs::remove_all(scratch);
  return defects == 0 ? 0 : 1;
}
