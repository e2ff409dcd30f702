// What one timed run of a bench side cost: elapsed seconds and CPU seconds (user + system), measured with
// getrusage so a loaded machine's waiting shows apart from the work; medians over interleaved rounds and the load
// average to print beside them. Shared by the banner and footer benches.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct RunCost {
  double elapsed = 0;
  double cpu = 0;
};

// CPU seconds so far of RUSAGE_SELF or RUSAGE_CHILDREN (children waited for).
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times `work`, counting the CPU time of this process and of the children it waited for.
template <typename Work>
RunCost Measure(Work&& work) {
  const double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpu};
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline std::string LoadAverage() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// The rounds of one comparison: each side's costs and, per round, the peer's cost over ours.
struct Comparison {
  std::vector<RunCost> ours;
  std::vector<RunCost> peer;
  std::vector<double> elapsedRatios;
  std::vector<double> cpuRatios;

  void AddRound(const RunCost& our, const RunCost& their) {
    ours.push_back(our);
    peer.push_back(their);
    elapsedRatios.push_back(their.elapsed / our.elapsed);
    cpuRatios.push_back(their.cpu / our.cpu);
    std::printf("round %zu: ours %.2f s (%.2f s CPU), peer %.2f s (%.2f s CPU), ratio %.2f elapsed, %.2f CPU; "
                "load %s\n",
                ours.size(), our.elapsed, our.cpu, their.elapsed, their.cpu, elapsedRatios.back(), cpuRatios.back(),
                LoadAverage().c_str());
  }
  static double MedianElapsed(const std::vector<RunCost>& runs) {
    std::vector<double> values;
    for (const RunCost& run : runs) values.push_back(run.elapsed);
    return Median(values);
  }
  static double MedianCpu(const std::vector<RunCost>& runs) {
    std::vector<double> values;
    for (const RunCost& run : runs) values.push_back(run.cpu);
    return Median(values);
  }
  void PrintRatios() const {
    std::printf("ratio (ours / peer): %.2f elapsed, %.2f CPU (medians; target 10 or more)\n", Median(elapsedRatios),
                Median(cpuRatios));
  }
};

}  // namespace bench
