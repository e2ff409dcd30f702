// Footer rule throughput: our rules host loading amFooterPlugin.so and running the footer rule (a plain and HTML
// footer for every user) on 1,000 received message files in one process, each written out with the message
// writer; beside altermime adding the same text and HTML disclaimer to fresh copies of the same files, one
// altermime run per message as a mail filter calls it. Prints messages/s and MB/s of each and their ratio, then
// has check_outputs.py read every one of our outputs with Python's email package: one defect fails the run.
//
// Usage: footer_bench MODULE CORPUS_FOLDER   (corpus: ../demime/make_corpus.py --pdf, fixed seed)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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

bool RunOurs(const std::string& modulePath, const std::vector<std::string>& copies, const std::string& scratch,
             double& seconds) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(modulePath, error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::unique_ptr<CObject> object(module->CreateObject(L"FootersPI"));
  if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(PlugIn))) return false;
  auto* rule = static_cast<PlugIn*>(object.get());
  DataStore settings;
  settings.SetData(L"DomainName", L"");
  settings.SetData(L"FooterText", CString(amwin::FromUtf8(kFooter).c_str()));
  rule->SetRuleName(L"Footer bench");
  if (!rule->Configure(&settings)) return false;
  const CStringW work(amwin::FromUtf8(scratch + "/work").c_str());
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& file : copies) {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), work, nullptr, 0, 0);
    rule->Execute(static_cast<CFile*>(&message));
    CBufferEx<char> out;
    out << message;
    std::ofstream(file + ".out", std::ios::binary).write(out.GetData(), out.GetLength());
  }
  seconds = Seconds(start);
  return true;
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

bool RunPeer(const std::vector<std::string>& copies, const std::string& scratch, double& seconds) {
  const std::string plain = scratch + "/disclaimer.txt";
  const std::string html = scratch + "/disclaimer.html";
  std::ofstream(plain) << kFooter << "\n";
  std::ofstream(html) << "<p>" << kFooter << "</p>\n";
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& copy : copies) {
    if (!RunAltermime(copy, plain, html)) {
      std::fprintf(stderr, "altermime failed on %s (is the Debian package altermime installed?)\n", copy.c_str());
      return false;
    }
  }
  seconds = Seconds(start);
  return true;
}

int RunChecker(const std::string& corpus, const std::string& outputs) {
  const std::string checker = FOOTER_CHECKER;
  std::vector<std::string> args = {"python3", checker, corpus, outputs, kFooter};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) return 1;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 3) {
    std::fprintf(stderr, "usage: footer_bench MODULE CORPUS_FOLDER\n");
    return 2;
  }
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
  setenv("AM_ROOT", (scratch + "/root").c_str(), 0);
  const std::vector<std::string> ours = FreshCopies(files, scratch + "/ours");
  const std::vector<std::string> peers = FreshCopies(files, scratch + "/peer");
  double oursSeconds = 0;
  double peerSeconds = 0;
  if (!RunOurs(argv[1], ours, scratch, oursSeconds) || !RunPeer(peers, scratch, peerSeconds)) return 1;
  const double count = static_cast<double>(files.size());
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("messages: %zu (%.1f MB)\n", files.size(), megabytes);
  std::printf("amFooterPlugin FootersPI, one process: %.1f messages/s, %.1f MB/s (%.2f s)\n", count / oursSeconds,
              megabytes / oursSeconds, oursSeconds);
  std::printf("altermime --disclaimer --disclaimer-html, one run per message: %.1f messages/s, %.1f MB/s (%.2f s)\n",
              count / peerSeconds, megabytes / peerSeconds, peerSeconds);
  std::printf("ratio (ours / altermime): %.2f (target 10 or more)\n", peerSeconds / oursSeconds);
  std::fflush(stdout);
  const int defects = RunChecker(argv[2], scratch + "/ours");
  fs::remove_all(scratch);
  return defects == 0 ? 0 : 1;
}
