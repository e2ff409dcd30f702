// A process that publishes performance counters for the cross-process test: opens the block named by its
// argument, sets counter 12 to 1234, prints "ready", then serves "set I V" and "add I V" lines from stdin
// (answering "ok" or "error") until stdin ends.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "family/kyrperfmon/PerfMon.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinSystem.h"

int main(int argc, char** argv) {
  ::alarm(60);  // never outlive a test that lost track of us
  if (argc != 2) return 2;
  std::wstring name = amwin::FromUtf8(argv[1]);
  if (!PM_OpenPerformanceData(name.c_str())) return 1;
  for (DWORD index : {12u, 14u, 16u, 18u, 20u, 22u}) PM_SetPerformanceCounter(index, 0);
  PM_SetPerformanceCounter(12, 1234);
  std::printf("ready\n");
  std::fflush(stdout);

  char line[128];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    char verb[8] = {};
    unsigned index = 0;
    int value = 0;
    bool ok = std::sscanf(line, "%7s %u %d", verb, &index, &value) == 3;
    if (ok && std::strcmp(verb, "set") == 0) {
      ok = PM_SetPerformanceCounter(index, value) != FALSE;
    } else if (ok && std::strcmp(verb, "add") == 0) {
      LONG* counter = PM_GetPerformanceCounterMemory(index);
      ok = counter != nullptr;
      if (ok) InterlockedExchangeAdd(counter, value);
    } else {
      ok = false;
    }
    std::printf(ok ? "ok\n" : "error\n");
    std::fflush(stdout);
  }
  return 0;
}
