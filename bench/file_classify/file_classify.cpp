// Files classified per second: our classifier beside libmagic on the same files, in one run.
//
// 2,000 regular files are drawn from /usr with a fixed seed in a fixed mix (500 programs and libraries,
// 300 images, 400 documents, 300 archives or compressed files, 250 scripts, 250 other; a short category is
// filled up from "other"), read once to warm the cache, then classified by `file -b --mime-type -f LIST`
// (one process) and by one classifier object (one process, GetFileType for each file), created by class
// identifier from the module registered under a private installation root with the engine in place.
// Prints files/s of each, the ratio, and how many files each left untyped (libmagic: application/octet-stream).
//
// Usage: file_classify [root folder]   (default /usr)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fileclassify/FerrinClassifyInterfaces.h"
#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Ole.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kCategories closes the enum, so it counts the real categories and sizes the per-category arrays;
// kNames and kQuota are indexed by these same values and must keep this order.
enum Category { kPrograms, kImages, kDocuments, kArchives, kScripts, kOther, kCategories };
const char* const kNames[] = {"programs and libraries", "images",  "documents",
                              "archives or compressed", "scripts", "other"};
// The quotas add up to the 2,000 files drawn: 500 + 300 + 400 + 300 + 250 + 250.
const size_t kQuota[] = {500, 300, 400, 300, 250, 250};
// A fixed seed makes the same tree give the same draw on every run.
constexpr unsigned kSeed = 20240501;

// The category is tried three ways in turn: an exact, case-sensitive match of the last suffix,
// then ".so." in the name, then the first bytes of the file; whatever fits none of these is
// "other".
Category CategoryOf(const fs::path& path) {
  static const std::map<std::string, Category> byExtension = {
      {".png", kImages},    {".jpg", kImages},     {".jpeg", kImages},   {".gif", kImages},    {".svg", kImages},
      {".xpm", kImages},    {".bmp", kImages},     {".ico", kImages},    {".tif", kImages},    {".tiff", kImages},
      {".webp", kImages},   {".tga", kImages},     {".xbm", kImages},    {".pbm", kImages},    {".ppm", kImages},
      {".pgm", kImages},    {".html", kDocuments}, {".htm", kDocuments}, {".pdf", kDocuments}, {".txt", kDocuments},
      {".md", kDocuments},  {".rst", kDocuments},  {".xml", kDocuments}, {".tex", kDocuments}, {".ps", kDocuments},
      {".eps", kDocuments}, {".rtf", kDocuments},  {".odt", kDocuments}, {".doc", kDocuments}, {".info", kDocuments},
      {".css", kDocuments}, {".json", kDocuments}, {".gz", kArchives},   {".bz2", kArchives},  {".xz", kArchives},
      {".zip", kArchives},  {".jar", kArchives},   {".tar", kArchives},  {".7z", kArchives},   {".zst", kArchives},
      {".deb", kArchives},  {".whl", kArchives},   {".tgz", kArchives},  {".cab", kArchives},  {".py", kScripts},
      {".pl", kScripts},    {".pm", kScripts},     {".sh", kScripts},    {".rb", kScripts},    {".lua", kScripts},
      {".tcl", kScripts},   {".js", kScripts},     {".awk", kScripts},   {".so", kPrograms},   {".a", kPrograms},
      {".o", kPrograms},
  };
  // Only the last suffix counts, so "a.tar.gz" gives ".gz" (archives), and a name without a dot
  // gives an empty string that matches nothing.
  const std::string extension = path.extension().string();
  auto found = byExtension.find(extension);
  if (found != byExtension.end()) return found->second;
  // Versioned libraries such as "libz.so.1" have a numeric last suffix that the table misses, so
  // this substring test catches them.
  if (path.filename().string().find(".so.") != std::string::npos) return kPrograms;
  // A file that cannot be opened reads nothing, leaves gcount at 0 and falls through to kOther.
  std::ifstream file(path, std::ios::binary);
  char head[4] = {};
  file.read(head, sizeof(head));
  if (file.gcount() == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return kPrograms;
  // Only two bytes are needed here, so a two- or three-byte file starting with "#!" still counts
  // as a script.
  if (file.gcount() >= 2 && head[0] == '#' && head[1] == '!') return kScripts;
  return kOther;
}

std::vector<std::string> DrawFiles(const std::string& root) {
  std::array<std::vector<std::string>, kCategories> byCategory;
  std::error_code ec;
  // Errors go into ec instead of throwing; an error from an increment just moves on to the next
  // increment, and folders that cannot be entered are skipped.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
       it.increment(ec)) {
    if (ec) continue;
    std::error_code statError;
    // is_regular_file follows symbolic links, so without the is_symlink test a link to a regular
    // file would be drawn too; access keeps only files this process may read.
    if (!it->is_regular_file(statError) || it->is_symlink(statError) || access(it->path().c_str(), R_OK) != 0) {
      continue;
    }
    byCategory[CategoryOf(it->path())].push_back(it->path().string());
  }
  std::mt19937 random(kSeed);
  std::vector<std::string> drawn;
  size_t missing = 0;
  for (int c = 0; c < kCategories; ++c) {
    std::vector<std::string>& files = byCategory[c];
    // The directory order depends on the file system, so sorting first makes the shuffle, and with
    // the fixed seed the whole draw, depend only on the set of paths found.
    std::sort(files.begin(), files.end());
    std::shuffle(files.begin(), files.end(), random);
    // missing adds up the shortfall of every earlier category, and kOther, the last one, takes it
    // all: with only 120 images, missing gains 180 and other wants 250 + 180 = 430; if other is
    // short too, the total falls below 2,000.
    const size_t wanted = kQuota[c] + (c == kOther ? missing : 0);
    const size_t taken = std::min(wanted, files.size());
    if (c != kOther) missing += wanted - taken;
    // The drawn list stays grouped by category, in enum order.
    drawn.insert(drawn.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(taken));
    std::printf("  %-24s %5zu of %7zu found\n", kNames[c], taken, files.size());
  }
  return drawn;
}

// Each file is read to its end in 64 KiB chunks and the data thrown away, so that both sides read
// from the page cache rather than from disk.
void WarmCache(const std::vector<std::string>& files) {
  std::vector<char> buffer(1 << 16);
  for (const std::string& path : files) {
    std::ifstream file(path, std::ios::binary);
    // The read that reaches the end fails but still sets gcount above 0, so the loop goes on once
    // more; the next read gets 0 bytes and ends it.
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
    }
  }
}

// Runs `file -b --mime-type -f LIST` with its output in a file; the seconds it took.
double RunLibmagic(const std::string& list, const std::string& output, size_t& untyped) {
  // Standard output of the child goes to a truncated file, so its lines can be counted once it has
  // exited.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"/usr/bin/file", "-b", "--mime-type", "-f", list.c_str(), nullptr};
  // The timed span takes in process start and libmagic's own start-up, since one process handles
  // the whole list.
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("file");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream lines(output);
  std::string line;
  // With -b each output line holds just the type, one per listed file; only lines exactly equal to
  // application/octet-stream count as untyped.
  untyped = 0;
  while (std::getline(lines, line)) untyped += line == "application/octet-stream" ? 1 : 0;
  return seconds;
}

// A private installation root with the bundles and the engine, and the module registered in it.
void PrepareRoot(const std::string& root) {
  // The variable is set with overwrite on, before the module is registered and the classifier is
  // created in this process.
  setenv("AM_ROOT", root.c_str(), 1);
  fs::create_directories(root + "/ContentAccess");
  fs::create_directory_symlink(BUILD_RESOURCES, root + "/resources");
  fs::copy_file(UNPACKCORE_MODULE, root + "/ContentAccess/libunpackcore.so");
  const std::string command = std::string(AMREGSVR) + " " + FERRIN_CLASSIFY_MODULE + " > /dev/null";
  // Registration runs through the shell with its output thrown away; a non-zero exit ends the
  // benchmark.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cannot register %s\n", FERRIN_CLASSIFY_MODULE);
    std::exit(1);
  }
}

// Only the GetFileType loop is timed: creation, Initialize and converting the names all happen
// before the clock starts.
double RunClassifier(const std::vector<std::string>& files, size_t& untyped) {
  CoInitialize(nullptr);
  amcom::ComPtr<IUnknown> unknown;
  if (FAILED(
          CoCreateInstance(CLSID_HalskClassify, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(unknown.Out())))) {
    std::fprintf(stderr, "cannot create the classifier\n");
    std::exit(1);
  }
  OleRun(unknown.Get());
  amcom::ComPtr<IHalskClassify> classifier = unknown.As<IHalskClassify>(IID_IHalskClassify);
  // A failed Initialize only warns, and the run goes on.
  if (classifier->Initialize() != S_OK) std::fprintf(stderr, "warning: the engine is not loaded\n");
  std::vector<amcom::BstrPtr> names;
  // Each path is widened byte by byte into a wide string, not decoded from UTF-8.
  for (const std::string& path : files) names.emplace_back(std::wstring(path.begin(), path.end()));
  untyped = 0;
  const Clock::time_point start = Clock::now();
  for (const amcom::BstrPtr& name : names) {
    amcom::BstrPtr type;
    // Any result other than S_OK counts as untyped, S_FALSE included; the returned type string is
    // not looked at.
    if (classifier->GetFileType(name.get(), type.out()) != S_OK) ++untyped;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  classifier->Uninitialize();
  return seconds;
}

}  // namespace

// The steps run in this order: draw, write the list, warm the cache, run libmagic, prepare the
// root, run the classifier, print, remove the work folder.
int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/usr";
  char pattern[] = "/tmp/file_classify-XXXXXX";
  // mkdtemp fills in the XXXXXX of pattern in place with a new, unique folder name.
  const std::string work = mkdtemp(pattern);
  std::printf("file_classify: drawing files from %s (seed %u)\n", root.c_str(), kSeed);
  const std::vector<std::string> files = DrawFiles(root);
  const std::string list = work + "/list.txt";
  {
    std::ofstream out(list);
    for (const std::string& path : files) out << path << '\n';
  }
  WarmCache(files);
  size_t magicUntyped = 0;
  const double magicSeconds = RunLibmagic(list, work + "/magic.txt", magicUntyped);
  PrepareRoot(work + "/root");
  size_t oursUntyped = 0;
  const double oursSeconds = RunClassifier(files, oursUntyped);
  // With 2,000 files taking 2.0 s with libmagic and 0.5 s with ours, the rates are 1,000 and 4,000
  // files/s and the printed ratio is 4.00; above 1 means ours is faster.
  const double magicRate = files.size() / magicSeconds;
  const double oursRate = files.size() / oursSeconds;
  std::printf("files: %zu\n", files.size());
  std::printf("libmagic (file -b --mime-type -f): %9.0f files/s, %zu untyped\n", magicRate, magicUntyped);
  std::printf("FerrinClassify (GetFileType):      %9.0f files/s, %zu untyped\n", oursRate, oursUntyped);
  std::printf("ratio ours/libmagic: %.2f (target >= 2)\n", oursRate / magicRate);
  fs::remove_all(work);
  return 0;
}
