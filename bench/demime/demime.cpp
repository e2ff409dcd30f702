// Demiming throughput: the message model opening and demiming received message files (every part file written)
// beside GMime 3 parsing the same bytes, walking every part and decoding it into a null stream, in one run and on
// one thread. Two sets: the whole corpus, and its messages without attachment. Beside the elapsed time the
// process CPU time of each side is printed: on a busy machine the elapsed ratio also measures the scheduler.
//
// Usage: demime CORPUS_FOLDER   (made by make_corpus.py beside this file)
#include <gmime/gmime.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAttachment.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

struct Message {
  std::string path;
  std::string bytes;
};

std::vector<Message> Load(const std::string& folder, bool withAttachments) {
  std::vector<Message> messages;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".eml" || (!withAttachments && name[0] == 'm')) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    messages.push_back({entry.path().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) { return a.path < b.path; });
  return messages;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Timing {
  double elapsed = 0;
  double cpu = 0;
};

size_t Bytes(const std::vector<Message>& messages) {
  size_t total = 0;
  for (const Message& m : messages) total += m.bytes.size();
  return total;
}

// Seconds for the model to open and demime every message into an existing work folder; the part folders are
// removed between messages, outside the timing.
Timing DemimeOurs(const std::vector<Message>& messages, const std::string& work, size_t& parts) {
  Timing timing;
  for (const Message& m : messages) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    {
      CMimeLetter2 message(CStringW(amwin::FromUtf8(m.path).c_str()), CStringW(amwin::FromUtf8(work).c_str()),
                           nullptr, 0, 0);
      for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) ++parts;
    }
    timing.cpu += CpuSeconds() - cpuStart;
    timing.elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The work folder stays, as a rules service's does; only the message's part folder goes.
    for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
  }
  return timing;
}

void DecodePart(GMimeObject*, GMimeObject* part, gpointer data) {
  ++*static_cast<size_t*>(data);
  if (!GMIME_IS_PART(part)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return;
  GMimeStream* sink = g_mime_stream_null_new();
  g_mime_data_wrapper_write_to_stream(content, sink);
  g_object_unref(sink);
}

Timing DemimeGMime(const std::vector<Message>& messages, size_t& parts) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  for (const Message& m : messages) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(m.bytes.data(), m.bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message != nullptr) {
      g_mime_message_foreach(message, DecodePart, &parts);
      g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpuStart};
}

void Run(const char* title, const std::vector<Message>& messages, const std::string& work) {
  const double megabytes = static_cast<double>(Bytes(messages)) / (1024.0 * 1024.0);
  size_t ourParts = 0;
  size_t gmimeParts = 0;
  const Timing ours = DemimeOurs(messages, work, ourParts);
  const Timing gmime = DemimeGMime(messages, gmimeParts);
  std::printf("%s: %zu messages, %.1f MB\n", title, messages.size(), megabytes);
  std::printf("  message model: %8.1f MB/s  (%.1f MB/s of CPU time; %zu parts, header pseudo-parts included)\n",
              megabytes / ours.elapsed, megabytes / ours.cpu, ourParts);
  std::printf("  GMime 3:       %8.1f MB/s  (%.1f MB/s of CPU time; %zu parts)\n", megabytes / gmime.elapsed,
              megabytes / gmime.cpu, gmimeParts);
  std::printf("  ratio (ours / GMime): %.2f  (CPU time: %.2f)\n", gmime.elapsed / ours.elapsed, gmime.cpu / ours.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 2) {
    std::fprintf(stderr, "usage: demime CORPUS_FOLDER (see bench/demime/make_corpus.py)\n");
    return 2;
  }
  const std::vector<Message> all = Load(argv[1], true);
  const std::vector<Message> textOnly = Load(argv[1], false);
  if (all.empty()) {
    std::fprintf(stderr, "no .eml files in %s\n", argv[1]);
    return 1;
  }
  const std::string work = (fs::temp_directory_path() / ("demime-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(work);
  g_mime_init();
  Run("all messages", all, work);
  Run("without attachment", textOnly, work);
  g_mime_shutdown();
  fs::remove_all(work);
  return 0;
}
