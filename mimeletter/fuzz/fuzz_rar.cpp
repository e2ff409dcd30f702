// The RAR side on arbitrary bytes: the header walk, the in-process test and the extraction amunrar runs. Checks
// that the test answers one of its three results, that extraction writes only regular files directly into its
// folder, within the entry and size limits, and that nothing appears outside the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mimeletter/RarExtractor.h"
#include "mimeletter/RarHeaders.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
constexpr uint32_t kMaxFiles = 1000;
constexpr uintmax_t kMaxEntryBytes = 102400000;
constexpr uintmax_t kMaxTotalBytes = 512000000;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_rar: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char pattern[] = "/tmp/mimeletter-fuzz-rar-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  fs::create_directories(g_root + "/root");
  setenv("AM_ROOT", (g_root + "/root").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string run = g_root + "/run";
  fs::remove_all(run);
  fs::create_directories(run + "/out");
  const std::string archive = run + "/in.rar";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::wstring wideArchive(archive.begin(), archive.end());

  mimeletter::RarHeaders headers;
  headers.Read(wideArchive);
  for (const auto& member : headers.Members()) headers.StoredDataMatches(wideArchive, member);

  const int32_t test = mimeletter::RarExtractor::Test(wideArchive, L"");
  Check(test == 0 || test == 1 || test == 2000, "test result");

  const std::string out = run + "/out";
  mimeletter::RarExtractor::Extract(wideArchive, std::wstring(out.begin(), out.end()), L"");
  uint32_t files = 0;
  uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    Check(entry.is_regular_file() && !entry.is_symlink(), "only regular files in the folder");
    ++files;
    Check(entry.file_size() <= kMaxEntryBytes, "entry size limit");
    total += entry.file_size();
  }
  Check(files <= kMaxFiles, "entry count limit");
  Check(total <= kMaxTotalBytes, "total size limit");
  uint32_t outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(g_root)) {
    const std::string path = entry.path().string();
    if (path.rfind(out + "/", 0) == 0 || path == out || path == archive || path == run) continue;
    if (path.rfind(g_root + "/root", 0) == 0) continue;
    ++outside;
  }
  Check(outside == 0, "nothing outside the folder");
  return 0;
}
