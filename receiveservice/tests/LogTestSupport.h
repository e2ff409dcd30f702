// What the log tests share: the receive service's message table installed under the test's installation
// root, and the text of the log files a log object wrote.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/InstallRoot.h"

namespace logtest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The receive service's message table, copied into the test's installation root.
inline void InstallMessageBundle() {
  const char* sourceDir = std::getenv("AM_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr);
  const std::string source = std::string(sourceDir) + "/resources/ORDARCV_res/messages.txt";
  const std::string texts = ReadAll(source);
  ASSERT_FALSE(texts.empty()) << source;
  const std::string folder = amwin::RootFolder("resources") + "/ORDARCV_res";
  ::mkdir(amwin::RootFolder("resources").c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/messages.txt", std::ios::binary) << texts;
}

// Every log file of the object named `base`, read, or removed with `remove`.
inline std::string LogText(const std::string& base, bool remove = false) {
  std::string text;
  const std::string folder = amwin::RootFolder("log");
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(base + "-", 0) != 0) continue;
      if (remove) {
        ::unlink((folder + "/" + name).c_str());
      } else if (name.size() > 4 && name.substr(name.size() - 4) == ".log") {
        text += ReadAll(folder + "/" + name);
      }
    }
    closedir(dir);
  }
  return text;
}

// How often `needle` occurs in `text`.
inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

}  // namespace logtest
