// The part-operation generator (mimeletter/tests/PartOpsGenerator.h) with its choices taken from the input: the
// layouts, the operations and their parts. Whatever the sequence, nothing crashes, reads freed memory or leaks.
// The account's own findings (a leaf the model does not read back, a file left) are printed: some are still open
// (see kOpenSeeds in the unit test) and are judged there.
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mimeletter/tests/PartOpsGenerator.h"

namespace {
std::string g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char pattern[] = "/tmp/mimeletter-partops-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  std::filesystem::create_directories(g_root + "/root/registry");
  FILE* reg = std::fopen((g_root + "/root/registry/registry.reg").c_str(), "w");
  if (reg == nullptr) std::abort();
  std::fprintf(reg, "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\n"
                    "\"DoNotMarkAsProcessed\"=dword:00000001\n");
  std::fclose(reg);
  setenv("AM_ROOT", (g_root + "/root").c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  const std::string folder = g_root + "/run";
  std::filesystem::remove_all(folder);
  uint64_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 131 + data[i];
  std::string fault;
  {
    partops::Choices choices(data, size);
    partops::Scenario scenario(folder, choices, seed);
    fault = scenario.Run(static_cast<int>(size / 4) + 3);
    if (!fault.empty()) std::fprintf(stderr, "%s\n%s", fault.c_str(), scenario.Log().c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
