// Extracts arbitrary bytes as an archive (first with the general formats, then as RAR) into a private folder with
// small limits, and checks that the limits hold, that only regular files appear and only directly inside the
// extraction folder, and that nothing else in the private tree changes. Bytes that the look at a file's first
// and last bytes rules out must be no archive libarchive's reader of the general formats recognises, and
// extract nothing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <string_view>

#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/ArchiveReader.h"
#include "mimeletter/ArchiveSignature.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
mimeletter::ArchiveLimits g_limits;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "archive fuzzer: %s\n", what);
    std::abort();
  }
}

bool KnownResult(int result) {
  switch (result) {
    case mimeletter::kArchiveExtracted:
    case mimeletter::kArchiveNotOpened:
    case mimeletter::kArchiveDataError:
    case mimeletter::kArchiveNoResources:
    case mimeletter::kArchiveTooManyEntries:
    case mimeletter::kArchiveEntryTooLarge:
    case mimeletter::kArchiveTotalTooLarge:
    case mimeletter::kArchiveEncrypted:
      return true;
    default:
      return false;
  }
}

// The folder holds regular files only, within the limits; an encrypted archive leaves it empty.
void CheckFolder(const std::string& folder, int result) {
  uint64_t total = 0;
  uint32_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    Check(entry.is_regular_file() && !entry.is_symlink(), "something other than a regular file was made");
    const uint64_t size = entry.file_size();
    Check(size <= g_limits.maxEntryBytes, "a member over the member limit");
    total += size;
    ++count;
  }
  Check(count <= g_limits.maxEntries, "more members than the entry limit");
  Check(total <= g_limits.maxTotalBytes, "more bytes than the total limit");
  Check(result != mimeletter::kArchiveEncrypted || count == 0, "an encrypted archive wrote members");
}

// Everything in the private tree but the extraction folder's contents: the input file and the empty folders.
void CheckTree() {
  for (const auto& entry : fs::recursive_directory_iterator(g_root)) {
    const std::string path = entry.path().string();
    Check(path == g_root + "/in.bin" || path == g_root + "/out" || path.rfind(g_root + "/out/", 0) == 0 ||
              path == g_root + "/cwd",
          "a file appeared outside the extraction folder");
    if (path.rfind(g_root + "/out/", 0) == 0) {
      Check(path.find('/', g_root.size() + 5) == std::string::npos, "a member below the extraction folder");
    }
  }
}

bool RuledOut(const uint8_t* data, size_t size) {
  using mimeletter::ArchiveSignature;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t head = std::min(size, ArchiveSignature::kHeadBytes);
  const size_t tail = std::min(size, ArchiveSignature::kTailBytes);
  return ArchiveSignature::RulesOut(all.substr(0, head), all.substr(size - tail), size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char pattern[] = "/tmp/mimeletter-archive-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  fs::create_directories(g_root + "/cwd");
  if (chdir((g_root + "/cwd").c_str()) != 0) std::abort();
  g_limits.maxEntries = 40;
  g_limits.maxEntryBytes = 1 << 20;
  g_limits.maxTotalBytes = 3 << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = g_root + "/in.bin";
  const std::string out = g_root + "/out";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const bool ruledOut = RuledOut(data, size);
  if (ruledOut) {
    mimeletter::ArchiveReader reader;
    const bool recognised =
        reader.Open(amwin::FromUtf8(input), mimeletter::ArchiveFormats::General, std::wstring()) ||
        reader.SawEncryption();
    Check(!recognised, "bytes ruled out by their first and last bytes are an archive");
  }
  for (const auto formats : {mimeletter::ArchiveFormats::General, mimeletter::ArchiveFormats::Rar}) {
    fs::create_directories(out);
    const int result = mimeletter::ArchiveExtractor::Extract(amwin::FromUtf8(input), amwin::FromUtf8(out), g_limits,
                                                             size % 3 == 0 ? L"secret" : L"", formats);
    Check(KnownResult(result), "an unknown result");
    Check(!ruledOut || result == mimeletter::kArchiveNotOpened, "bytes ruled out were extracted");
    CheckFolder(out, result);
    CheckTree();
    fs::remove_all(out);
  }
  return 0;
}
