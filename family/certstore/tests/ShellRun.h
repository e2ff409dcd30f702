// Runs a shell command for the certificate tests, which check our files with the reference tools.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace certstore_test {

// Output and exit status of a shell command.
struct ShellRun {
  std::string out;
  int status;
};

inline ShellRun Shell(const std::string& command) {
  ShellRun run{std::string(), -1};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.out += buffer.data();
  run.status = ::pclose(pipe);
  return run;
}

// The names and contents of a folder's files, to show that nothing changed ("" when there is none).
inline std::string Snapshot(const std::string& folder) {
  return Shell("cd '" + folder + "' 2>/dev/null && for f in $(ls -A); do echo \"$f\"; cat \"$f\"; done").out;
}

}  // namespace certstore_test
