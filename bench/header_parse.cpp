// Header blocks parsed per second: our header parser beside GMime 3 on the same header blocks, in one run.
// Each side parses a block into its fields and reads every field's name and its value unfolded and decoded from
// RFC 2047 (GMime's g_mime_header_get_value does the same); the run takes a few seconds.
//
// A second row writes a header whose subject was changed to a 1 MB value with a prefix (one blank near its start):
// our writer folds it, GMime writes the same header with the same subject set; the target is under 10 ms.
//
// Usage: header_parse [folder of message files]   (default: the e-mail test messages of Python's test suite)
#include <dirent.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/EncodedWords.h"

namespace {

constexpr double kSecondsPerSide = 1.5;
const char* const kDefaultCorpus = "/usr/lib/python3.11/test/test_email/data";

std::vector<std::string> LoadHeaderBlocks(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      auto endsWith = [&](const char* ext) {
        std::string e(ext);
        return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
      };
      if (endsWith(".txt") || endsWith(".eml")) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> blocks;
  for (const std::string& name : names) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) continue;
    CKYRHeaderParser parser(1);
    int taken = parser.Read(text.data(), static_cast<int>(text.size()));
    if (parser.HasTerminator() && taken > 2) blocks.push_back(text.substr(0, static_cast<size_t>(taken)));
  }
  return blocks;
}

size_t ParseOurs(const std::string& block) {
  CKYRHeaderParser parser(1);
  parser.Read(block.data(), static_cast<int>(block.size()));
  size_t bytes = 0;
  for (auto it = parser.GetBeginIterator(); it != parser.GetEndIterator(); ++it) {
    if ((*it)->GetKind() != Field::Normal) continue;
    std::string value = headerdoc::DecodeHeaderTextToUtf8((*it)->GetText().View());
    bytes += static_cast<size_t>((*it)->GetName().GetLength()) + value.size();
  }
  return bytes;
}

size_t ParseGMime(const std::string& block) {
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(block.data(), block.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  size_t bytes = 0;
  if (message) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
      GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
      const char* name = g_mime_header_get_name(h);
      const char* value = g_mime_header_get_value(h);
      bytes += (name ? std::char_traits<char>::length(name) : 0) + (value ? std::char_traits<char>::length(value) : 0);
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return bytes;
}

// Blocks per second, parsing the corpus round after round for a fixed time.
template <class Parse>
double Rate(const std::vector<std::string>& blocks, Parse parse, size_t& checksum) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  size_t parsed = 0;
  double elapsed = 0;
  do {
    for (const std::string& b : blocks) checksum += parse(b);
    parsed += blocks.size();
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < kSecondsPerSide);
  return static_cast<double>(parsed) / elapsed;
}

constexpr size_t kLongSubject = 1 << 20;
constexpr int kLongRounds = 5;

std::string LongSubject() { return "[EXT] " + std::string(kLongSubject, 'x'); }

// Milliseconds per write of a header whose subject was set to the long value; the best of a few rounds.
template <class Write>
double BestMilliseconds(Write write, size_t& checksum) {
  using Clock = std::chrono::steady_clock;
  double best = 1e300;
  for (int round = 0; round < kLongRounds; ++round) {
    const auto start = Clock::now();
    checksum += write();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

size_t WriteLongOurs(const std::string& subject) {
  static const char kHeader[] = "From: a@example.test\r\nSubject: short\r\n\r\n";
  CKYRHeaderParser parser(1);
  parser.Read(kHeader, static_cast<int>(sizeof kHeader - 1));
  *static_cast<CBufferEx<char>*>(parser.GetVariable("Subject", 3, 0, Field::kNoOrder)[0]) = subject.c_str();
  CBufferEx<char> out;
  parser.Write(out, true, true);
  return static_cast<size_t>(out.GetLength());
}

size_t WriteLongGMime(const std::string& subject) {
  static const char kHeader[] = "From: a@example.test\r\nSubject: short\r\n\r\n";
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(kHeader, sizeof kHeader - 1);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  size_t bytes = 0;
  if (message) {
    g_mime_object_set_header(GMIME_OBJECT(message), "Subject", subject.c_str(), nullptr);
    char* text = g_mime_object_get_headers(GMIME_OBJECT(message), nullptr);
    bytes = text ? std::char_traits<char>::length(text) : 0;
    g_free(text);
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : kDefaultCorpus;
  std::vector<std::string> blocks = LoadHeaderBlocks(folder);
  if (blocks.empty()) {
    std::fprintf(stderr, "header_parse: no header blocks in %s\n", folder.c_str());
    return 1;
  }
  g_mime_init();
  size_t oursSum = 0, gmimeSum = 0;
  double gmime = Rate(blocks, ParseGMime, gmimeSum);
  double ours = Rate(blocks, ParseOurs, oursSum);
  const std::string subject = LongSubject();
  size_t longOurs = 0, longGMime = 0;
  const double gmimeLong = BestMilliseconds([&] { return WriteLongGMime(subject); }, longGMime);
  const double oursLong = BestMilliseconds([&] { return WriteLongOurs(subject); }, longOurs);
  g_mime_shutdown();
  std::printf("corpus: %zu header blocks from %s\n", blocks.size(), folder.c_str());
  std::printf("headerdocreader: %12.0f blocks/s  (%zu value bytes read)\n", ours, oursSum);
  std::printf("GMime 3:         %12.0f blocks/s  (%zu value bytes read)\n", gmime, gmimeSum);
  std::printf("ratio (ours / GMime): %.2f\n", ours / gmime);
  std::printf("1 MB subject with a prefix, header written: headerdocreader %.2f ms, GMime 3 %.2f ms (target under "
              "10 ms)\n", oursLong, gmimeLong);
  std::printf("ratio (GMime time / ours): %.2f\n", gmimeLong / oursLong);
  return 0;
}
