// Banner and footer throughput: the message model opening each received message file, demiming it, taking a
// plain and an HTML banner and footer, writing the message with the message writer and saving it, one process
// and one thread; beside altermime adding its plain and HTML disclaimers to fresh copies of the same files, one
// altermime run per message as a mail filter calls it. Prints messages per second of each and their ratio.
//
// Usage: banner_footer CORPUS_FOLDER   (made by ../demime/make_corpus.py)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunOurs(const std::vector<std::string>& files, const std::string& scratch) {
  const CStringW work(amwin::FromUtf8(scratch + "/work").c_str());
  const auto start = std::chrono::steady_clock::now();
  int index = 0;
  for (const std::string& file : files) {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), work, nullptr, 0, 0);
    message.GetAttachmentHead();
    message.SetBanner(CBufferEx<wchar_t>(kBanner));
    message.SetFooter(CBufferEx<wchar_t>(kFooter));
    message.SetHTMLBanner(CBufferEx<wchar_t>(kBanner));
    message.SetHTMLFooter(CBufferEx<wchar_t>(kFooter));
    CBufferEx<char> out;
    out << message;
    std::ofstream(scratch + "/out" + std::to_string(index++) + ".eml", std::ios::binary)
        .write(out.GetData(), out.GetLength());
  }
  return Seconds(start);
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

double RunPeer(const std::vector<std::string>& files, const std::string& scratch) {
  const std::string plain = scratch + "/disclaimer.txt";
  const std::string html = scratch + "/disclaimer.html";
  std::ofstream(plain) << amwin::ToUtf8(kFooter) << "\n";
  std::ofstream(html) << "<p>" << amwin::ToUtf8(kFooter) << "</p>\n";
  std::vector<std::string> copies;
  for (size_t i = 0; i < files.size(); ++i) {
    copies.push_back(scratch + "/peer" + std::to_string(i) + ".eml");
    fs::copy_file(files[i], copies.back(), fs::copy_options::overwrite_existing);
  }
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& copy : copies) {
    if (!RunAltermime(copy, plain, html)) {
      std::fprintf(stderr, "altermime failed on %s (is the Debian package altermime installed?)\n", copy.c_str());
      std::exit(1);
    }
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 2) {
    std::fprintf(stderr, "usage: banner_footer CORPUS_FOLDER\n");
    return 2;
  }
  const std::vector<std::string> files = Corpus(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "no .eml files in %s\n", argv[1]);
    return 2;
  }
  char pattern[] = "/tmp/banner-footer-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string scratch = pattern;
  setenv("AM_ROOT", (scratch + "/root").c_str(), 0);
  const double ours = RunOurs(files, scratch);
  const double peer = RunPeer(files, scratch);
  fs::remove_all(scratch);
  const double oursRate = static_cast<double>(files.size()) / ours;
  const double peerRate = static_cast<double>(files.size()) / peer;
  std::printf("messages: %zu\n", files.size());
  std::printf("MimeLetter open + 4 setters + operator<< + save: %.1f messages/s (%.2f s)\n", oursRate, ours);
  std::printf("altermime --disclaimer --disclaimer-html, one run per message: %.1f messages/s (%.2f s)\n", peerRate,
              peer);
  std::printf("ratio (ours / altermime): %.2f (target 10 or more)\n", oursRate / peerRate);
  return 0;
}
