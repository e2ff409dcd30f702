// Banner and footer throughput: the message model opening each received message file, demiming it, taking a
// plain and an HTML banner and footer, writing the message with the message writer and saving it, one process
// and one thread; beside altermime adding its plain and HTML disclaimers to fresh copies of the same files, one
// altermime run per message as a mail filter calls it. The two sides run in turns for a number of rounds; each
// round prints messages per second and CPU time of each side, then the medians and both ratios (elapsed and CPU)
// with the load average.
//
// Usage: banner_footer CORPUS_FOLDER [ROUNDS]   (corpus made by ../demime/make_corpus.py; 3 rounds by default)
//        banner_footer --wide [PARTS [ROUNDS]]   (the writer on one message of PARTS parts, 100,000 by default;
//                                                 see WideWrite.h)
//        banner_footer --uuencoded [BLOCKS [ROUNDS]]   (one message of BLOCKS uuencoded blocks at the top level,
//                                                       20,000 by default; see UuencodedWrite.h)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/banner_footer/UuencodedWrite.h"
#include "bench/banner_footer/WideWrite.h"
#include "bench/common/RunCost.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/Utf8.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const wchar_t kBanner[] = L"This message was scanned by the gateway \u20ac";
const wchar_t kFooter[] = L"Confidential: for the named recipients only.";

std::vector<std::string> Corpus(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".eml") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void RunOurs(const std::vector<std::string>& files, const std::string& scratch) {
  const CStringW work(amwin::FromUtf8(scratch + "/work").c_str());
  // One output buffer for the run, as a host writing message after message keeps it.
  CBufferEx<char> out;
  int index = 0;
  for (const std::string& file : files) {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), work, nullptr, 0, 0);
    message.GetAttachmentHead();
    message.SetBanner(CBufferEx<wchar_t>(kBanner));
    message.SetFooter(CBufferEx<wchar_t>(kFooter));
    message.SetHTMLBanner(CBufferEx<wchar_t>(kBanner));
    message.SetHTMLFooter(CBufferEx<wchar_t>(kFooter));
    out << message;
    std::ofstream(scratch + "/out" + std::to_string(index++) + ".eml", std::ios::binary)
        .write(out.GetData(), out.GetLength());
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

// Fresh copies of the corpus for altermime, which changes its input in place.
std::vector<std::string> PeerCopies(const std::vector<std::string>& files, const std::string& scratch) {
  std::vector<std::string> copies;
  for (size_t i = 0; i < files.size(); ++i) {
    copies.push_back(scratch + "/peer" + std::to_string(i) + ".eml");
    fs::copy_file(files[i], copies.back(), fs::copy_options::overwrite_existing);
  }
  return copies;
}

void RunPeer(const std::vector<std::string>& copies, const std::string& plain, const std::string& html) {
  for (const std::string& copy : copies) {
    if (!RunAltermime(copy, plain, html)) {
      std::fprintf(stderr, "altermime failed on %s (is the Debian package altermime installed?)\n", copy.c_str());
      std::exit(1);
    }
  }
}

void PrintSide(const char* name, const std::vector<bench::RunCost>& runs, size_t count) {
  const double seconds = bench::Comparison::MedianElapsed(runs);
  std::printf("%s: %.1f messages/s (median %.2f s elapsed, %.2f s CPU)\n", name, static_cast<double>(count) / seconds,
              seconds, bench::Comparison::MedianCpu(runs));
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc >= 2 && std::string(argv[1]) == "--wide") {
    const int parts = argc >= 3 ? std::max(2, std::atoi(argv[2])) : 100000;
    return bench::RunWideWrite(parts, argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
  }
  if (argc >= 2 && std::string(argv[1]) == "--uuencoded") {
    const int blocks = argc >= 3 ? std::max(2, std::atoi(argv[2])) : 20000;
    return bench::RunUuencodedWrite(blocks, argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: banner_footer CORPUS_FOLDER [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<std::string> files = Corpus(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "no .eml files in %s\n", argv[1]);
    return 2;
  }
  char pattern[] = "/tmp/banner-footer-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string scratch = pattern;
  setenv("AM_ROOT", (scratch + "/root").c_str(), 0);
  const std::string plain = scratch + "/disclaimer.txt";
  const std::string html = scratch + "/disclaimer.html";
  std::ofstream(plain) << amwin::ToUtf8(kFooter) << "\n";
  std::ofstream(html) << "<p>" << amwin::ToUtf8(kFooter) << "</p>\n";
  std::printf("messages: %zu, rounds: %d, load average before: %s\n", files.size(), rounds,
              bench::LoadAverage().c_str());
  bench::Comparison comparison;
  for (int round = 1; round <= rounds; ++round) {
    const std::string folder = scratch + "/round" + std::to_string(round);
    fs::create_directories(folder);
    const bench::RunCost ours = bench::Measure([&] { RunOurs(files, folder); });
    const std::vector<std::string> copies = PeerCopies(files, folder);
    const bench::RunCost peer = bench::Measure([&] { RunPeer(copies, plain, html); });
    comparison.AddRound(ours, peer);
  }
  // Removed only now: thousands of files deleted between rounds would make the next round's file creations
  // slower (ext4 without a journal passes over inodes deleted in the last minute), a cost of the bench, not ours.
  fs::remove_all(scratch);
  PrintSide("MimeLetter open + 4 setters + operator<< + save", comparison.ours, files.size());
  PrintSide("peer: altermime --disclaimer --disclaimer-html, one run per message", comparison.peer, files.size());
  comparison.PrintRatios();
  return 0;
}
