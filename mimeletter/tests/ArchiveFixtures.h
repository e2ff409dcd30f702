// Helpers of the archive tests: shell commands run in a fixture folder (the packing tools, bsdtar as the oracle,
// archive_fixtures.py), and the flat listing of an extraction folder.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace archivetest {

// Runs `command` with /bin/sh in `folder`; returns its exit status (output in `output`).
inline int Sh(const std::string& folder, const std::string& command, std::string* output = nullptr) {
  std::string text;
  const int code = harness::RunProgram({{"/bin/sh", "-c", "cd '" + folder + "' && " + command}, {}, {}}, text,
                                       std::chrono::seconds(120));
  if (output != nullptr) *output = text;
  return code;
}

inline void MustSh(const std::string& folder, const std::string& command) {
  std::string output;
  if (Sh(folder, command, &output) != 0) throw std::runtime_error(command + " failed: " + output);
}

inline std::string FixtureScript() {
  const char* source = std::getenv("AM_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("AM_SOURCE_DIR is not set");
  return std::string(source) + "/mimeletter/tests/archive_fixtures.py";
}

// Writes `out` (in `folder`) with archive_fixtures.py KIND [ARGS].
inline void Fixture(const std::string& folder, const std::string& kind, const std::string& out,
                    const std::string& args = "") {
  MustSh(folder, "/usr/bin/python3 '" + FixtureScript() + "' " + kind + " '" + out + "' " + args);
}

// Name -> bytes of every entry of a folder; `others` counts what is not a regular file (links included).
inline std::map<std::string, std::string> FolderFiles(const std::string& folder, int* others = nullptr) {
  std::map<std::string, std::string> files;
  if (others != nullptr) *others = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (others != nullptr) ++*others;
      continue;
    }
    files[name] = harness::ReadTextFile(path);
  }
  ::closedir(dir);
  return files;
}

// Every path below `root` (links not followed) with its size, except below `skip`.
inline std::set<std::string> Tree(const std::string& root, const std::string& skip) {
  std::set<std::string> paths;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      if (path == skip) continue;
      struct stat st{};
      ::lstat(path.c_str(), &st);
      paths.insert(path + " " + std::to_string(st.st_size));
      if (S_ISDIR(st.st_mode)) pending.push_back(path);
    }
    ::closedir(dir);
  }
  return paths;
}

}  // namespace archivetest
