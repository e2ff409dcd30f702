// pmread: prints the performance counters of a running service, one "index value" line per counter after a
// "# file pid" line. "--watch N" prints them N times, a second apart, reopening the block each time so that
// a restarted service is followed.
//
//   pmread [--name NAME | --file PATH] [--watch N]      NAME defaults to ORDARCV
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "family/kyrperfmon/CPerfCounterBlock.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

constexpr long kMaxWatch = 86400;

int Usage() {
  std::fprintf(stderr, "usage: pmread [--name NAME | --file PATH] [--watch N]   (N from 1 to %ld)\n", kMaxWatch);
  return 2;
}

bool PrintSample(const std::string& path) {
  CPerfCounterBlock block;
  if (!block.OpenForRead(path)) {
    if (GetLastError() == ERROR_BAD_FORMAT) {
      std::fprintf(stderr, "pmread: %s is not a counter block of version %u\n", path.c_str(),
                   CPerfCounterBlock::kVersion);
    } else {
      std::fprintf(stderr, "pmread: cannot open %s (error %u)\n", path.c_str(), GetLastError());
    }
    return false;
  }
  std::printf("# %s pid %u\n", path.c_str(), block.GetWriterPid());
  for (DWORD i = 0; i < block.GetCounterCount(); ++i) std::printf("%u %d\n", i, block.ReadCounter(i));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = CPerfCounterBlock::ReaderPath(L"ORDARCV");
  long samples = 1;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
      path = CPerfCounterBlock::ReaderPath(amwin::FromUtf8(argv[++i]));
    } else if (std::strcmp(argv[i], "--file") == 0 && hasValue) {
      path = argv[++i];
    } else if (std::strcmp(argv[i], "--watch") == 0 && hasValue) {
      char* end = nullptr;
      samples = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || samples < 1 || samples > kMaxWatch) return Usage();
    } else {
      return Usage();
    }
  }
  for (long sample = 0; sample < samples; ++sample) {
    if (sample > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!PrintSample(path)) return 1;
  }
  return 0;
}
