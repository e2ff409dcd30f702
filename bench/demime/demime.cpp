// Demiming throughput: the message model opening and demiming received message files (every part file written)
// beside GMime 3 parsing the same bytes, walking every part and decoding it into a null stream, in one run and on
// one thread. Two sets: the whole corpus, and its messages without attachment. Beside the elapsed time the
// process CPU time of each side is printed: on a busy machine the elapsed ratio also measures the scheduler.
// Each set runs both sides in rounds, in turns; the model runs in a child process with an installation root of
// its own (its settings are read once per process) as demiming alone (no classifier registered, decompression
// off). In every round its folders and files are also made again without the model (made, written, attribute
// set), which bounds what any model writing them could reach beside GMime. Once a set it also runs with the
// file-type classifier registered (with its engine) and archive decompression on, as a rules service runs it.
// Nothing is deleted while a set is timed (see DemimeOurs).
//
// Usage: demime CORPUS_FOLDER   (made by make_corpus.py beside this file)
#include <dlfcn.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAttachment.h"
#include "platform/registry/Registry.h"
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

// A folder or file the model left in the work folder: relative path, size, whether it carries the attribute
// that marks a part file's archive bit cleared.
struct Entry {
  std::string path;
  bool folder = false;
  size_t size = 0;
  bool attribute = false;
};
constexpr char kAttribute[] = "user.amgate.attrib";

// What the last message left: everything under the work folder's entries not in `seen` (which it then joins),
// parents before their contents.
std::vector<Entry> Layout(const std::string& work, std::set<std::string>& seen) {
  std::vector<Entry> entries;
  for (const auto& top : fs::directory_iterator(work)) {
    if (!seen.insert(top.path().filename().string()).second) continue;
    std::vector<fs::path> items{top.path()};
    if (top.is_directory())
      for (const auto& item : fs::recursive_directory_iterator(top.path())) items.push_back(item.path());
    for (const fs::path& item : items) {
      Entry e;
      e.path = fs::relative(item, work).string();
      e.folder = fs::is_directory(item);
      if (!e.folder) {
        e.size = static_cast<size_t>(fs::file_size(item));
        char value[96];
        e.attribute = getxattr(item.c_str(), kAttribute, value, sizeof value) > 0;
      }
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

// The message file's bytes into `into` (kept between calls, as a reader reusing its buffer would).
void ReadWhole(const std::string& path, std::string& into) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    into.resize(static_cast<size_t>(st.st_size));
    (void)!read(fd, into.data(), into.size());
  }
  close(fd);
}

// The file-system work alone of the same messages, in a work folder of its own: each message file read whole
// (opened, its size asked, read, closed: the model is given a file, GMime the bytes), then its layout made: every
// folder made, every file created, written with its size, its attribute set after a status call, closed. No model
// can demime these messages into these files in less.
Timing MakeLayouts(const std::vector<Message>& messages, const std::vector<std::vector<Entry>>& layouts,
                   const std::string& work) {
  static const std::string bytes(1 << 20, 'x');
  std::string message;
  Timing timing;
  for (size_t i = 0; i < layouts.size() && i < messages.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    ReadWhole(messages[i].path, message);
    for (const Entry& e : layouts[i]) {
      const std::string path = work + "/" + e.path;
      if (e.folder) {
        mkdir(path.c_str(), 0777);
        continue;
      }
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      for (size_t done = 0; done < e.size;) {
        const ssize_t n = write(fd, bytes.data(), std::min(bytes.size(), e.size - done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (e.attribute) {
        struct stat st {};
        fstat(fd, &st);
        const std::string value = "0 " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        fsetxattr(fd, kAttribute, value.data(), value.size(), 0);
      }
      close(fd);
    }
    timing.cpu += CpuSeconds() - cpuStart;
    timing.elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return timing;
}

// Seconds for the model to open and demime every message into an existing work folder (the layout each message
// left is recorded, outside the timing, when `layouts` is given). Part folders are kept until the set ends:
// on an ext4 without a journal every new inode scans past those freed in the last minute, so deleting them
// here would bill the next messages' file creations.
Timing DemimeOurs(const std::vector<Message>& messages, const std::string& work, size_t& parts,
                  std::vector<std::vector<Entry>>* layouts = nullptr) {
  Timing timing;
  std::set<std::string> seen;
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
    if (layouts != nullptr) layouts->push_back(Layout(work, seen));
  }
  return timing;
}

void SetServerValue(const wchar_t* key, const wchar_t* name, const std::wstring* text, DWORD number) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) != 0) return;
  if (text != nullptr) {
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
  } else {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  RegCloseKey(handle);
}

// The classifier registered from the root (its file-type table from the build's resources, its engine
// under ContentAccess); false when it cannot be.
bool RegisterClassifier(const std::string& root) {
  fs::create_directories(root + "/ContentAccess");
  fs::create_directories(root + "/lib");
  fs::create_directory_symlink(BUILD_RESOURCES, root + "/resources");
  fs::copy_file(UNPACKCORE_MODULE, root + "/ContentAccess/libunpackcore.so");
  const std::string module = root + "/lib/libFerrinClassify.so";
  fs::copy_file(FERRIN_CLASSIFY_MODULE, module);
  const std::wstring install = amwin::FromUtf8(root);
  SetServerValue(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install", L"InstallPath", &install, 0);
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto reg = handle != nullptr ? reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer")) : nullptr;
  return reg != nullptr && reg() >= 0;
}

// What a child process runs: the model plain (no classifier, decompression off) or with the classifier registered
// and decompression on, or the plain model's folders and files made again without it.
enum class ChildRun { kPlain, kFull, kFileWork };

struct ChildResult {
  Timing timing;
  size_t parts = 0;
  bool ok = false;
};

// Messages demimed (or parsed) untimed before a timed pass, so that neither side's first messages pay for
// resolving its library calls and faulting in its code.
constexpr size_t kWarmUp = 10;

// One run of `run` in a child process with an installation root of its own under `folder`. The file work's run
// first demimes the messages untimed to learn what each leaves, then times making the same folders and files.
// Dirty pages are flushed before the timing starts, so that no earlier run's write-back falls into it.
ChildResult DemimeInChild(const std::vector<Message>& messages, const std::string& folder, ChildRun run) {
  int fds[2];
  ChildResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string root = folder + "/root";
    fs::create_directories(root);
    fs::create_directories(folder + "/work");
    fs::create_directories(folder + "/warm");
    setenv("AM_ROOT", root.c_str(), 1);
    if (run == ChildRun::kFull) result.ok = RegisterClassifier(root);
    else {
      SetServerValue(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server", L"DecompressionEnabled", nullptr, 0);
      result.ok = true;
    }
    if (result.ok && run == ChildRun::kFileWork) {
      std::vector<std::vector<Entry>> layouts;
      DemimeOurs(messages, folder + "/work", result.parts, &layouts);
      fs::create_directories(folder + "/files");
      sync();
      result.timing = MakeLayouts(messages, layouts, folder + "/files");
    } else if (result.ok) {
      size_t warmParts = 0;
      DemimeOurs({messages.begin(), messages.begin() + std::min(kWarmUp, messages.size())}, folder + "/warm",
                 warmParts);
      sync();
      result.timing = DemimeOurs(messages, folder + "/work", result.parts);
    }
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0 || read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.ok = false;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return result;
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

void ParseWithGMime(const Message& m, size_t& parts) {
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

Timing DemimeGMime(const std::vector<Message>& messages, size_t& parts) {
  size_t warmParts = 0;
  for (size_t i = 0; i < kWarmUp && i < messages.size(); ++i) ParseWithGMime(messages[i], warmParts);
  sync();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  for (const Message& m : messages) ParseWithGMime(m, parts);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpuStart};
}

// Rounds of both sides in turns (each round's first side alternating): this virtual machine's speed swings between
// runs and within one, so a ratio is taken within a round, where both sides met the same machine, and the rounds'
// median is the set's figure.
constexpr int kRounds = 5;

struct Round {
  Timing ours;
  Timing gmime;
  Timing files;  // the same folders and files made alone, in the same round
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
double MedianOf(const std::vector<Round>& rounds, Field field) {
  std::vector<double> values;
  for (const Round& r : rounds) values.push_back(field(r));
  return Median(values);
}

// The machine's load average over 1, 5 and 15 minutes: this virtual machine is shared, and a set's figures mean
// little without the load they met.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool Run(const char* title, const std::vector<Message>& messages, const std::string& scratch) {
  const double megabytes = static_cast<double>(Bytes(messages)) / (1024.0 * 1024.0);
  const std::string loadBefore = LoadAverage();
  std::vector<Round> rounds;
  size_t ourParts = 0;
  size_t gmimeParts = 0;
  for (int r = 0; r < kRounds; ++r) {
    Round round;
    ChildResult ours;
    size_t parts = 0;
    const std::string folder = scratch + "/round" + std::to_string(r);
    if (r % 2 == 1) round.gmime = DemimeGMime(messages, parts);
    ours = DemimeInChild(messages, folder, ChildRun::kPlain);
    if (r % 2 == 0) round.gmime = DemimeGMime(messages, parts);
    if (!ours.ok) {
      std::fprintf(stderr, "the message model's run failed\n");
      return false;
    }
    // The file work swings with the machine more than either side: it is timed in every round, beside them.
    const ChildResult files = DemimeInChild(messages, folder + "-files", ChildRun::kFileWork);
    if (!files.ok) {
      std::fprintf(stderr, "the message model's run failed (file work)\n");
      return false;
    }
    round.files = files.timing;
    round.ours = ours.timing;
    ourParts = ours.parts;
    gmimeParts = parts;
    rounds.push_back(round);
  }
  const ChildResult full = DemimeInChild(messages, scratch + "/full", ChildRun::kFull);
  if (!full.ok) {
    std::fprintf(stderr, "the message model's run failed (classifier not registered)\n");
    return false;
  }
  const double oursCpu = MedianOf(rounds, [](const Round& r) { return r.ours.cpu; });
  const double oursElapsed = MedianOf(rounds, [](const Round& r) { return r.ours.elapsed; });
  const double gmimeCpu = MedianOf(rounds, [](const Round& r) { return r.gmime.cpu; });
  const double gmimeElapsed = MedianOf(rounds, [](const Round& r) { return r.gmime.elapsed; });
  const double filesCpu = MedianOf(rounds, [](const Round& r) { return r.files.cpu; });
  std::printf("%s: %zu messages, %.1f MB; %d rounds of both sides in turns, medians; load average %s before, %s "
              "after\n",
              title, messages.size(), megabytes, kRounds, loadBefore.c_str(), LoadAverage().c_str());
  std::printf("  message model: %8.1f MB/s  (%.1f MB/s of CPU time; %zu parts, header pseudo-parts included)\n",
              megabytes / oursElapsed, megabytes / oursCpu, ourParts);
  std::printf("  GMime 3:       %8.1f MB/s  (%.1f MB/s of CPU time; %zu parts)\n", megabytes / gmimeElapsed,
              megabytes / gmimeCpu, gmimeParts);
  std::printf("  ratio (ours / GMime), the rounds' median: %.2f  (CPU time: %.2f); each round's by CPU time:",
              MedianOf(rounds, [](const Round& r) { return r.gmime.elapsed / r.ours.elapsed; }),
              MedianOf(rounds, [](const Round& r) { return r.gmime.cpu / r.ours.cpu; }));
  for (const Round& r : rounds) std::printf(" %.2f", r.gmime.cpu / r.ours.cpu);
  std::printf("\n  with classification and archives (one run): %8.1f MB/s  (%.1f MB/s of CPU time; %zu parts); "
              "beside GMime's median %.2f  (CPU time: %.2f)\n",
              megabytes / full.timing.elapsed, megabytes / full.timing.cpu, full.parts,
              gmimeElapsed / full.timing.elapsed, gmimeCpu / full.timing.cpu);
  const double perMessage = 1000.0 / static_cast<double>(messages.size());
  std::printf("  the message files read and the same folders and files made and written alone (rounds' median): "
              "%.1f MB/s of CPU time, %.3f ms a message; no model writing them passes a ratio of %.2f (CPU time)\n",
              megabytes / filesCpu, filesCpu * perMessage, gmimeCpu / filesCpu);
  // What the target leaves the model's own work: GMime's CPU time twice over, less the file work.
  const double left = (2 * gmimeCpu - filesCpu) * perMessage;
  // Beside GMime charged with the same file work: each round's (GMime's time plus the file work's, over ours).
  const auto charged = [](const Round& r) { return (r.gmime.cpu + r.files.cpu) / r.ours.cpu; };
  std::printf("  CPU a message: ours %.3f ms, GMime %.3f ms, the file work %.3f ms; a ratio of 0.5 leaves the model's "
              "own work %.3f ms; beside GMime charged with the same file work the ratio is %.2f, the rounds' median;"
              " each round's:",
              oursCpu * perMessage, gmimeCpu * perMessage, filesCpu * perMessage, std::max(left, 0.0),
              MedianOf(rounds, charged));
  for (const Round& r : rounds) std::printf(" %.2f", charged(r));
  std::printf("\n");
  return true;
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
  const std::string scratch = (fs::temp_directory_path() / ("demime-bench-" + std::to_string(getpid()))).string();
  fs::remove_all(scratch);
  g_mime_init();
  bool ok = true;
  // Each set in a folder of its own, all removed at the end: one set's deletions would slow the next one's creations.
  int set = 0;
  for (const auto& [title, messages] : {std::pair{"all messages", &all}, std::pair{"without attachment", &textOnly}}) {
    const std::string folder = scratch + "/set" + std::to_string(set++);
    fs::create_directories(folder);
    ok = Run(title, *messages, folder) && ok;
  }
  g_mime_shutdown();
  fs::remove_all(scratch);
  return ok ? 0 : 1;
}
